"""quorvel.Plugin: the extension's plug-in, rendering in this process or,
with isolated=True, in a worker process of its own."""

import os
import tempfile

from ._quorvel import RenderError, _Plugin
from .batch import _batch_line, _run_batch

# A worker's render is stopped only by the caller (an interrupt), as one in this process would be.
_NO_TIMEOUT = 604800.0


class Plugin(_Plugin):
    """A VST 2 instrument (or an LV2 one on Linux), loaded into this process."""

    # max_length after the older options, so calls that give those by position mean what they did.
    def render(self, midi, rate=44100, block=512, tail=10.0, automate=None, preroll=0.0, allow_silence=False,
               allow_effect=False, max_length=3600.0, *, isolated=False):
        """Plays midi (a path, a MIDI file's bytes, or notes (start_seconds, key, velocity,
        length_seconds)) and returns float32 samples of shape (2, frames).

        isolated=True renders in a quorvel-render process of its own, with the state and values
        given here: a plug-in that exits, aborts or crashes raises RenderError instead of ending
        this interpreter, and every render is a fresh load. It plays a MIDI file's path or bytes.
        """
        options = dict(rate=rate, block=block, tail=tail, automate=automate, preroll=preroll,
                       max_length=max_length, allow_silence=allow_silence, allow_effect=allow_effect)
        if not isolated:
            return self._render(midi, **options)
        self._check(midi, **options)
        return self._render_isolated(midi, options)

    def _render_isolated(self, midi, options):
        if isinstance(midi, (list, tuple)):
            raise ValueError("isolated=True plays a MIDI file's path or bytes; notes render in this process only")
        preset, values = self._replay
        with tempfile.TemporaryDirectory(prefix="quorvel-isolated-") as folder:
            def written(name, data):
                path = os.path.join(folder, name)
                with open(path, "wb") as file:
                    file.write(data)
                return path

            job = {"plugin": self.path,
                   "midi": os.fspath(midi) if isinstance(midi, str) or hasattr(midi, "__fspath__")
                   else written("song.mid", bytes(midi)),
                   "rate": repr(float(options["rate"])), "block": str(options["block"]),
                   "tail": repr(float(options["tail"])), "preroll": repr(float(options["preroll"])),
                   "max_length": repr(float(options["max_length"])),
                   "allow_silence": bool(options["allow_silence"]), "allow_effect": bool(options["allow_effect"])}
            if preset is not None:
                job["load_fxp"] = written("state.fxp", preset)
            if values:
                job["set"] = {str(index): value for index, value in values}
            if options["automate"]:
                job["automate"] = {
                    str(key): written(f"automate-{number}.csv",
                                      "".join(f"{float(t)!r},{float(v)!r}\n" for t, v in points).encode())
                    for number, (key, points) in enumerate(options["automate"].items())}
            result = next(_run_batch([_batch_line(job, 0, False)], 0, [job], 1, None, _NO_TIMEOUT))
        if not result.ok:
            raise RenderError(f"the isolated render of '{self.path}' failed: {result.error}")
        return result.audio
