"""Parameter sets drawn from a seed, for data sets that can be made again."""

import random
import struct

# Beyond this the list alone would not fit in memory: refused before drawing, not after hours.
_MOST_DRAWS = 100_000_000


def _single(value):
    # The value as the plug-in will hold it (32 bits), so what comes back is what played.
    return struct.unpack("f", struct.pack("f", value))[0]


def _keys(parameters):
    names = [p.name for p in parameters]
    return [p.name if names.count(p.name) == 1 else str(p.index) for p in parameters]


def draw_parameters(parameters, count, seed, *, choices=None):
    """Returns `count` dicts of parameter to value.

    parameters: a Plugin (all its parameters, by name, or by index as text
    where names repeat) or a list of names and indices. Each is drawn
    uniformly from 0..1, or from the list choices gives for it (choices may
    name more parameters). Draw i depends only on seed and i: the same seed
    gives the same sets, and a larger count the same sets first.
    """
    if isinstance(count, bool) or not isinstance(count, int):
        raise TypeError(f"count must be an int, not {type(count).__name__}")
    if not 0 <= count <= _MOST_DRAWS:
        raise ValueError(f"count must be a whole number from 0 to {_MOST_DRAWS}, not {count}")
    if isinstance(seed, bool) or not isinstance(seed, int):
        raise TypeError(f"seed must be an int, not {type(seed).__name__}")
    choices = dict(choices or {})
    if hasattr(parameters, "parameters"):
        keys = _keys(parameters.parameters)
    else:
        keys = [str(key) if isinstance(key, int) and not isinstance(key, bool) else key for key in parameters]
        for key in keys:
            if not isinstance(key, str):
                raise TypeError(f"a parameter is named by its name (str) or index (int), not {key!r}")
    for key, values in choices.items():
        if not isinstance(values, (list, tuple)) or not values:
            raise ValueError(f"choices for {key!r} must be a non-empty list of values")
        for value in values:
            if isinstance(value, bool) or not isinstance(value, (int, float)) or not 0.0 <= value <= 1.0:
                raise ValueError(f"choices for {key!r} hold {value!r}; a value lies between 0 and 1")
    order = keys + [str(key) for key in choices if str(key) not in keys]
    given = {str(key): values for key, values in choices.items()}
    draws = []
    for i in range(count):
        rng = random.Random(f"quorvel:{seed}:{i}")
        draws.append({key: _single(rng.choice(given[key]) if key in given else rng.random()) for key in order})
    return draws
