"""quorvel.Plugin: the extension's plug-in, rendering in this process or,
with isolated=True, in a worker process of its own."""

import os
import tempfile

from ._quorvel import RenderError, _Plugin
from .batch import _run_batch

# A worker's render is stopped only by the caller (an interrupt), as one in this process would be.
_NO_TIMEOUT = 604800.0


class Plugin(_Plugin):
    """A VST 2 instrument (or an LV2 one on Linux), loaded into this process."""

    # max_length after the older options, so calls that give those by position mean what they did.
    def render(self, midi, rate=44100, block=512, tail=10.0, automate=None, preroll=0.0, allow_silence=False,
               allow_effect=False, max_length=3600.0, *, tempo=120.0, channels=None, tracks=None, gain=None,
               normalize=None, isolated=False):
        """Plays midi (a path, a MIDI file's bytes, or notes (start_seconds, key, velocity,
        length_seconds)) and returns float32 samples of shape (2, frames).

        tempo: beats per minute of a song that sets none, until its first change. channels,
        tracks: play only these (a list of numbers, or text such as "1-9,11"), as in
        render_many's jobs. gain: multiply every sample by this many dB (-96 to 48); or
        normalize: scale the finished render to this peak in dBFS (-60 to 0).

        isolated=True renders in a quorvel-render process of its own, with the state and values
        given here: a plug-in that exits, aborts or crashes raises RenderError instead of ending
        this interpreter, and every render is a fresh load.
        """
        options = dict(rate=rate, block=block, tail=tail, automate=automate, preroll=preroll,
                       max_length=max_length, tempo=tempo, channels=channels, tracks=tracks, gain=gain,
                       normalize=normalize, allow_silence=allow_silence, allow_effect=allow_effect)
        if not isolated:
            return self._render(midi, options)
        self._check(midi, options)
        return self._render_isolated(midi, options)

    def _render_isolated(self, midi, options):
        # The batch's keys are render's own names; what is data becomes files there.
        job = {key: value for key, value in options.items() if value is not None}
        job.update(plugin=self.path, midi=midi)
        preset, values = self._replay
        with tempfile.TemporaryDirectory(prefix="quorvel-isolated-") as folder:
            if preset is not None:
                job["load_fxp"] = os.path.join(folder, "state.fxp")
                with open(job["load_fxp"], "wb") as file:
                    file.write(preset)
            if values:
                job["set"] = {str(index): value for index, value in values}
            result = next(_run_batch([job], 0, 1, None, _NO_TIMEOUT))
        if not result.ok:
            raise RenderError(f"the isolated render of '{self.path}' failed: {result.error}")
        return result.audio
