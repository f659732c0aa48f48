"""Parameter sets drawn from a seed, for data sets that can be made again."""

import math
import random
import struct
import warnings

# Beyond this the list alone would not fit in memory: refused before drawing, not after hours.
_MOST_DRAWS = 100_000_000


class Draws(list):
    """The drawn sets, a dict of parameter to value each; `ranges` gives
    each parameter's (minimum, maximum), the range its values were drawn in."""

    def __init__(self, sets, ranges):
        super().__init__(sets)
        self.ranges = ranges


def _single(value):
    # The value as the plug-in will hold it (32 bits), so what comes back is what played.
    return struct.unpack("f", struct.pack("f", value))[0]


def _keys(parameters):
    # The format's unique name where it has one, as hosts key saved sessions on it.
    names = [p.name for p in parameters]
    return [p.symbol or (p.name if names.count(p.name) == 1 else str(p.index)) for p in parameters]


def _ranges(parameters):
    """(key, (minimum, maximum)) for each parameter: a Plugin's or a list of
    Parameters in their own ranges, names and indices in 0..1."""
    if hasattr(parameters, "parameters"):
        parameters = parameters.parameters
    parameters = list(parameters)
    if all(hasattr(p, "minimum") and hasattr(p, "maximum") for p in parameters):
        return list(zip(_keys(parameters), ((p.minimum, p.maximum) for p in parameters)))
    keys = []
    for key in parameters:
        if isinstance(key, int) and not isinstance(key, bool):
            key = str(key)
        if not isinstance(key, str):
            raise TypeError(f"a parameter is named by its name (str) or index (int), not {key!r}")
        keys.append((key, (0.0, 1.0)))
    return keys


def draw_parameters(parameters, count, seed, *, choices=None):
    """Returns `count` dicts of parameter to value, as a list whose `ranges`
    gives the range each parameter's values were drawn in.

    parameters: a Plugin or a list of its Parameters (each drawn uniformly
    in its own range, keyed by its symbol where the format has one, else by
    name, or by index as text where names repeat), or a list of names and indices (drawn in 0..1). A parameter
    without a finite range is left out, with a warning, unless choices gives
    its values. choices: lists of values to draw from, by parameter (it may
    name more parameters). Draw i depends only on seed and i: the same seed
    gives the same sets, and a larger count the same sets first.
    """
    if isinstance(count, bool) or not isinstance(count, int):
        raise TypeError(f"count must be an int, not {type(count).__name__}")
    if not 0 <= count <= _MOST_DRAWS:
        raise ValueError(f"count must be a whole number from 0 to {_MOST_DRAWS}, not {count}")
    if isinstance(seed, bool) or not isinstance(seed, int):
        raise TypeError(f"seed must be an int, not {type(seed).__name__}")
    given = {str(key): values for key, values in dict(choices or {}).items()}
    ranges = dict(_ranges(parameters))
    for key in given:
        ranges.setdefault(key, (0.0, 1.0))
    unbounded = [key for key, (low, high) in ranges.items()
                 if key not in given and not (math.isfinite(low) and math.isfinite(high))]
    if unbounded:
        warnings.warn(f"left out of the draws, having no finite range: {', '.join(unbounded)} "
                      "(choices may give their values)", stacklevel=2)
    for key in unbounded:
        del ranges[key]
    for key, values in given.items():
        low, high = ranges[key]
        if not isinstance(values, (list, tuple)) or not values:
            raise ValueError(f"choices for {key!r} must be a non-empty list of values")
        for value in values:
            if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
                raise ValueError(f"choices for {key!r} hold {value!r}; its values lie from {low:g} to {high:g}")
    draws = []
    for i in range(count):
        rng = random.Random(f"quorvel:{seed}:{i}")
        draws.append({key: _single(rng.choice(given[key]) if key in given else low + rng.random() * (high - low))
                      for key, (low, high) in ranges.items()})
    return Draws(draws, ranges)
