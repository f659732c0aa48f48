"""Instruments rendered into numpy arrays.

    import quorvel
    synth = quorvel.Plugin("QuorvelPoly.so")
    synth["Cut"] = 0.6
    audio = synth.render("chords.mid")      # float32, shape (2, frames)

A plug-in runs in this process: one that exits or crashes takes the
interpreter with it, and nothing here can stop that. render(...,
isolated=True) renders in a worker process, and render_many runs jobs in
worker processes, where a crash fails only its job, on this machine or on a
Dask cluster.
"""

from ._quorvel import Parameter, RenderError, __version__, read_audio
from .batch import Result, render_many
from .draws import draw_parameters
from .plugin import Plugin

__all__ = ["Parameter", "Plugin", "RenderError", "Result", "draw_parameters", "read_audio", "render_many",
           "__version__"]
