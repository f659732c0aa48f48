"""render(..., isolated=True): the in-process render's bits from a worker
process, and a plug-in that ends its process fails the render, not Python."""

import os
import subprocess
import sys

import numpy as np
import pytest

import quorvel
from conftest import DEMO, plugin, same_bits
from test_render import CUT_POINTS, cases


def test_isolated_renders_are_the_in_process_bits(golden, tmp_path):
    for product, song, options, _ in cases(golden, tmp_path):
        synth = quorvel.Plugin(plugin(product))
        synth["Cut"] = 0.6
        ours = synth.render(song, **options)
        assert same_bits(synth.render(song, isolated=True, **options), ours), (product, song, options)
        assert same_bits(synth.render(song.read_bytes(), isolated=True, **options), ours)


def test_notes_render_isolated_as_in_process():
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    notes = [(0.0, 60, 100, 0.5), (0.5, 64, 90, 0.5), (0.5, 60, 100, 0.25), (1.0 / 3.0, 48, 127, 0.1)]
    assert same_bits(synth.render(notes, tail=1.0, isolated=True), synth.render(notes, tail=1.0))


def test_isolated_renders_carry_the_state_and_values_given_since(tmp_path):
    source = quorvel.Plugin(plugin("QuorvelMono"))
    source["Cut"] = 0.3
    source[0] = 0.125
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    synth["Cut"] = 0.9
    synth.state = source.state
    synth["Volume"] = 0.5
    song = DEMO / "bassline.mid"
    options = {"tail": 1.5, "automate": {"Cut": CUT_POINTS}}
    ours = synth.render(song, **options)
    assert not same_bits(ours, source.render(song, **options))
    assert same_bits(synth.render(song, isolated=True, **options), ours)


@pytest.mark.parametrize("product, words", [
    ("PythonExits", r"the plug-in ended the process \(exit status 0\) before the render finished"),
    ("PythonQuickExits", r"the plug-in ended the process \(exit status 0\) before the render finished"),
    ("CrashingSynth", "crashed"),
])
def test_a_plugin_that_ends_its_process_fails_the_isolated_render_only(product, words):
    synth = quorvel.Plugin(plugin(product))
    with pytest.raises(quorvel.RenderError, match=words):
        synth.render(DEMO / "bassline.mid", isolated=True)
    assert synth.path == plugin(product)  # this interpreter goes on


@pytest.mark.parametrize("product, status, said", [
    ("PythonExits", 70, "a plug-in ended the process in the middle of a render"),
    ("QuorvelMono", 0, ""),
])
def test_exit_in_a_render_in_process_does_not_look_like_success(product, status, said):
    code = f"import quorvel\nquorvel.Plugin({plugin(product)!r}).render({str(DEMO / 'bassline.mid')!r})\n"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert run.returncode == status and said in run.stderr, run.stderr


@pytest.mark.parametrize("call, error, words", [
    (lambda s: s.render(DEMO / "chords.mid", max_length=5.0, isolated=True), ValueError, r"\(max_length\)"),
    (lambda s: s.render(DEMO / "chords.mid", automate={"Nope": [(0.0, 0.5)]}, isolated=True), ValueError,
     "unknown parameter 'Nope'"),
    (lambda s: s.render(DEMO / "chords.mid", rate="44100", isolated=True), TypeError, "rate must be a number"),
    (lambda s: s.render(b"not midi", isolated=True), ValueError, "byte 0"),
    (lambda s: s.render(DEMO / "chords.mid", gain=-6, normalize=-1, isolated=True), ValueError,
     "gain and normalize exclude each other"),
    (lambda s: s.render(DEMO / "chords.mid", gain=60, isolated=True), ValueError, "gain: 60 lies outside -96 to 48"),
    (lambda s: s.render(DEMO / "chords.mid", channels=[17], isolated=True), ValueError, "channel 17 is out of range"),
    (lambda s: s.render(DEMO / "chords.mid", channels="0-3", isolated=True), ValueError, "^channels"),
    (lambda s: s.render(DEMO / "chords.mid", tracks=["1"], isolated=True), TypeError, "tracks must hold ints"),
    (lambda s: s.render(DEMO / "chords.mid", tracks=[4], isolated=True), ValueError,
     "^tracks: MIDI file '.*' has no track 4, only 1 to 3$"),
])
def test_isolated_renders_refuse_what_in_process_ones_do(call, error, words):
    with pytest.raises(error, match=words):
        call(quorvel.Plugin(plugin("QuorvelPoly")))


def test_max_length_limits_a_render_as_the_command_line_does():
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    song = DEMO / "chords.mid"  # 6.7 seconds
    with pytest.raises(ValueError, match="longer than the limit of 5"):
        synth.render(song, max_length=5.0)
    with pytest.raises(ValueError, match="longer than the limit of 60"):
        synth.render([(0.0, 60, 100, 100.0)], max_length=60.0)
    assert same_bits(synth.render(song, max_length=7.0), synth.render(song))


PEAK = """
import resource, quorvel
synth = quorvel.Plugin({path!r})
synth.render([(0.0, 60, 100, 0.1)], tail=0.0)  # loaded and warm: what follows is the render's own
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
audio = synth.render({notes!r}, tail=0.0)
print(audio.nbytes, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024)
"""


def test_a_long_render_takes_about_one_copy_of_its_audio():
    # Five minutes at a steady level: 106 MB of samples.
    notes = [(0.0, 60, 100, 300.0)]
    code = PEAK.format(path=plugin("PythonNodelete"), notes=notes)
    run = subprocess.run([sys.executable, "-W", "ignore", "-c", code], capture_output=True, text=True,
                         env=dict(os.environ))
    assert run.returncode == 0, run.stderr
    audio_bytes, growth = map(int, run.stdout.split())
    assert audio_bytes > 100_000_000
    assert growth < 1.3 * audio_bytes, (growth, audio_bytes)


def test_read_audio_gives_the_samples_written(tmp_path):
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    audio = synth.render(DEMO / "bassline.mid")
    kept = list(quorvel.render_many([{"plugin": plugin("QuorvelMono"), "midi": str(DEMO / "bassline.mid"),
                                      "output": "bass.wav", "bits": "32f"}], out_dir=tmp_path))
    assert same_bits(quorvel.read_audio(tmp_path / "bass.wav"), audio) and kept[0].ok
    assert np.abs(audio).max() > 0.01


def test_options_given_by_position_keep_their_places():
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    synth["Volume"] = 0.0
    silent = synth.render([(0.0, 60, 100, 0.2)], 44100, 512, 0.0, None, 0.0, True)
    assert not silent.any()


def test_an_lv2_bundle_renders_isolated_with_its_values():
    synth = quorvel.Plugin(plugin("QuorvelPoly").replace(".so", ".lv2"))
    synth["Cut"] = 0.6
    synth[0] = 0.3
    options = {"automate": {"Cut": CUT_POINTS}}
    assert same_bits(synth.render(DEMO / "chords.mid", isolated=True, **options),
                     synth.render(DEMO / "chords.mid", **options))
