"""quorvel.Plugin: the command line's bits, parameters, state, and refusals."""

import math
import os
import threading

import numpy as np
import pytest

import quorvel
from conftest import DEMO, OUT, cli_render, plugin, same_bits

CUT_POINTS = [(0.0, 0.2), (0.7, 0.9), (1.9, 0.35)]


def write_curve(tmp_path):
    curve = tmp_path / "cut.csv"
    curve.write_text("".join(f"{t!r},{v!r}\n" for t, v in CUT_POINTS))
    return curve


def cases(golden, tmp_path):
    """(product, song, module options, command-line options)."""
    curve = write_curve(tmp_path)
    return [
        ("QuorvelMono", DEMO / "bassline.mid", {}, []),
        ("QuorvelPoly", DEMO / "chords.mid", {"tail": 2.5, "preroll": 0.25}, ["--tail", "2.5", "--preroll", "0.25"]),
        ("QuorvelMono", golden["mono"], {"block": 64, "automate": {"Cut": CUT_POINTS}},
         ["--block", "64", "--automate", f"Cut={curve}"]),
        ("QuorvelPoly", golden["poly"], {"rate": 48000, "block": 333, "automate": {"Cut": CUT_POINTS}},
         ["--rate", "48000", "--block", "333", "--automate", f"Cut={curve}"]),
        ("QuorvelPoly", DEMO / "chords.mid", {"channels": [2], "tempo": 150.0, "gain": -6.0},
         ["--channels", "2", "--tempo", "150", "--gain", "-6"]),
        ("QuorvelPoly", golden["poly"], {"tracks": "1", "tempo": 75.5, "normalize": -1.0},
         ["--tracks", "1", "--tempo", "75.5", "--normalize", "-1"]),
    ]


def test_renders_the_command_lines_bits(golden, tmp_path):
    for product, song, options, arguments in cases(golden, tmp_path):
        synth = quorvel.Plugin(plugin(product))
        synth["Cut"] = 0.6
        ours = synth.render(song, **options)
        theirs = cli_render(tmp_path, plugin(product), song, "--set", "Cut=0.6", *arguments)
        assert np.abs(ours).max() > 0.01, song
        assert same_bits(ours, theirs), (product, song, options)
        # The file's bytes and the path play the same song.
        data = song.read_bytes()
        for given in (data, bytearray(data), memoryview(data)):
            assert same_bits(synth.render(given, **options), ours)


def test_notes_play_like_the_same_song_from_a_file():
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    notes = [(0.0, 60, 100, 0.5), (0.5, 64, 90, 0.5), (0.5, 60, 100, 0.25)]
    audio = synth.render(notes, tail=1.0)
    assert audio.shape[0] == 2 and audio.dtype == np.float32
    # A repeated key at the end of its own note sounds again: the note-off comes first.
    assert np.abs(audio[:, 22050:22050 + 2048]).max() > 0.01
    assert same_bits(synth.render(list(reversed(notes)), tail=1.0)[:, :22000], audio[:, :22000])


def test_parameters_by_name_and_index():
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    assert synth.name == "QuorvelPoly" and synth.vendor
    parameters = synth.parameters
    assert [p.index for p in parameters] == list(range(len(parameters)))
    cut = next(p for p in parameters if p.name == "Cut")
    synth[cut.index] = 0.25
    assert synth["Cut"] == np.float32(0.25) and synth[cut.index] == np.float32(0.25)
    synth["Cut"] = 0.75
    assert synth.parameters[cut.index].value == np.float32(0.75)
    by_name = synth.render([(0, 48, 100, 0.3)], tail=0.5)
    other = quorvel.Plugin(plugin("QuorvelPoly"))
    other[cut.index] = 0.75
    assert same_bits(other.render([(0, 48, 100, 0.3)], tail=0.5), by_name)


def test_state_round_trip_and_presets(tmp_path):
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    synth["Cut"] = 0.3
    synth[0] = 0.125
    state = synth.state
    fresh = quorvel.Plugin(plugin("QuorvelMono"))
    fresh.state = state
    assert [p.value for p in fresh.parameters] == [p.value for p in synth.parameters]
    assert fresh.state == state
    fresh.state = memoryview(bytearray(state))
    assert fresh.state == state
    notes = [(0, 45, 100, 0.4)]
    assert same_bits(fresh.render(notes, tail=0.5), synth.render(notes, tail=0.5))
    # A preset saved here is the one the command line loads.
    preset = tmp_path / "patch.fxp"
    synth.save_preset(preset)
    assert preset.read_bytes() == state
    song = DEMO / "bassline.mid"
    assert same_bits(synth.render(song), cli_render(tmp_path, plugin("QuorvelMono"), song, "--load-fxp", str(preset)))
    loaded = quorvel.Plugin(plugin("QuorvelMono"))
    loaded.load_preset(preset)
    assert loaded.state == state


def test_two_threads_render_what_one_does():
    song = DEMO / "chords.mid"
    serial = [quorvel.Plugin(plugin("QuorvelPoly")).render(song, rate=rate) for rate in (44100, 48000)]
    results = [None, None]

    def work(i, rate):
        results[i] = quorvel.Plugin(plugin("QuorvelPoly")).render(song, rate=rate)

    threads = [threading.Thread(target=work, args=(i, rate)) for i, rate in enumerate((44100, 48000))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(same_bits(a, b) for a, b in zip(results, serial))


NOTE = [(0.0, 60, 100, 0.2)]


@pytest.mark.parametrize("call, error, words", [
    (lambda s: s.render(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x10\x00"), ValueError, "byte 22: is truncated"),
    (lambda s: s.render(b"not midi"), ValueError, "byte 0"),
    (lambda s: s.render(NOTE, rate=0), ValueError, "rate: 0 lies outside 8000 to 384000"),
    (lambda s: s.render(NOTE, rate=math.nan), ValueError, "not a number"),
    (lambda s: s.render(NOTE, rate=44100.5), ValueError, "whole number"),
    (lambda s: s.render(NOTE, block=-512), ValueError, "block: -512 lies outside 1 to 65536"),
    (lambda s: s.render(NOTE, tail=-1.0), ValueError, "tail: -1 lies outside 0 to 600"),
    (lambda s: s.render(NOTE, preroll=math.inf), ValueError, "preroll: inf lies outside 0 to 600"),
    (lambda s: s.render(NOTE, rate="44100"), TypeError, "rate must be a number"),
    (lambda s: s.render(NOTE, block=512.0), TypeError, "block must be an int"),
    (lambda s: s.render(42), TypeError, "midi must be"),
    (lambda s: s.render([(0.0, 60, 0, 1.0)]), ValueError, "velocity 0"),
    (lambda s: s.render([(0.0, 128, 100, 1.0)]), ValueError, "key 128"),
    (lambda s: s.render([(-1.0, 60, 100, 1.0)]), ValueError, "note 1: the start"),
    (lambda s: s.render([NOTE[0], (0.0, 60, 100, math.nan)]), ValueError, "note 2: the length"),
    (lambda s: s.render([(0.0, 60, 100)]), TypeError, "note 1 must be"),
    (lambda s: s.render([(0.0, 60.5, 100, 1.0)]), TypeError, "key must be an int"),
    (lambda s: s.render(NOTE, automate={"Cut": [(0.0, 2.0)]}), ValueError, "the value 2 lies outside 0 to 1"),
    (lambda s: s.render(NOTE, automate={"Cut": [(1.0, 0.5), (0.5, 0.5)]}), ValueError, "point 2: the time goes back"),
    (lambda s: s.render(NOTE, automate={"Cut": [(0.0, math.nan)]}), ValueError, "not a number"),
    (lambda s: s.render(NOTE, automate={"Cut": []}), ValueError, "holds no points"),
    (lambda s: s.render(NOTE, automate={"Nope": [(0.0, 0.5)]}), ValueError, "unknown parameter 'Nope'"),
    (lambda s: s.render(NOTE, automate={"Cut": "0,1"}), TypeError, "(seconds, value) points"),
    (lambda s: s.render(NOTE, automate=[("Cut", 0.5)]), TypeError, "automate must be a dict"),
    (lambda s: s.__setitem__("Cut", 1.5), ValueError, "1.5 for 'Cut': a parameter takes a value from 0 to 1"),
    (lambda s: s.__setitem__("Cut", math.nan), ValueError, "nan for 'Cut': it is not a number"),
    (lambda s: s.__setitem__("Cut", "0.5"), TypeError, "must be a number"),
    (lambda s: s.__setitem__(999, 0.5), ValueError, "index 999 is out of range"),
    (lambda s: s.__setitem__(-1, 0.5), ValueError, "out of range"),
    (lambda s: s.__getitem__("Nope"), ValueError, "unknown parameter 'Nope' (Plugin.parameters lists them)"),
    (lambda s: s.__getitem__("Attack"), ValueError, "(indices 1, 8); name one by index, as in plugin[1]"),
    (lambda s: s.render(NOTE, automate={"Decay": [(0.0, 0.5)]}), ValueError, "as in automate={2: points}"),
    (lambda s: s.__getitem__(None), TypeError, "name (str) or index (int)"),
    (lambda s: setattr(s, "state", b"not a preset"), ValueError, "not a program preset"),
    (lambda s: setattr(s, "state", 5), TypeError, "state must be bytes"),
    (lambda s: s.render([(0.0, 60, 100, 1.0)], rate=8000, tail=0.0, automate={"Volume": [(0.0, 0.0)]}),
     quorvel.RenderError, "silent"),
])
def test_bad_input_raises_a_clear_exception(call, error, words):
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    with pytest.raises(error) as raised:
        call(synth)
    assert words in str(raised.value)


@pytest.mark.parametrize("path, error, words", [
    (str(OUT), quorvel.RenderError, "Is a directory"),
    (str(OUT / "missing.so"), quorvel.RenderError, "cannot read"),
    (str(OUT / "NotAPlugin.so"), quorvel.RenderError, "NotAPlugin.so"),
    (None, TypeError, ""),
])
def test_a_plugin_that_cannot_load_raises(path, error, words):
    with pytest.raises(error) as raised:
        quorvel.Plugin(path)
    assert words in str(raised.value)


def test_a_silent_render_is_returned_when_allowed():
    synth = quorvel.Plugin(plugin("QuorvelMono"))
    synth["Volume"] = 0.0
    audio = synth.render(NOTE, tail=0.0, allow_silence=True)
    assert audio.shape[0] == 2 and not audio.any()
    with pytest.raises(quorvel.RenderError):
        synth.render(NOTE, tail=0.0)


def test_drawn_parameter_sets_come_back_from_their_seed():
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    draws = quorvel.draw_parameters(synth, 20, seed=7, choices={"Cut": [0.25, 0.5]})
    assert draws == quorvel.draw_parameters(synth, 20, seed=7, choices={"Cut": [0.25, 0.5]})
    assert draws[:5] == quorvel.draw_parameters(synth, 5, seed=7, choices={"Cut": [0.25, 0.5]})
    assert draws != quorvel.draw_parameters(synth, 20, seed=8, choices={"Cut": [0.25, 0.5]})
    assert {d["Cut"] for d in draws} == {0.25, 0.5}
    assert all(0.0 <= v <= 1.0 for d in draws for v in d.values())
    # Names the plug-in repeats are keyed by index; every key sets its parameter.
    for key, value in draws[0].items():
        synth[key] = value
    assert [p.value for p in synth.parameters] == [draws[0][k] for k in draws[0]]
    subset = quorvel.draw_parameters(["Cut", 8], 3, seed=1)
    assert [sorted(d) for d in subset] == [["8", "Cut"]] * 3
    with pytest.raises(ValueError):
        quorvel.draw_parameters(["Cut"], 3, seed=1, choices={"Cut": [1.5]})


def test_parameters_are_drawn_in_their_own_ranges():
    probe = quorvel.Plugin(str(OUT / "test-lv2" / "Lv2Probe.lv2"))
    draws = quorvel.draw_parameters(probe, 50, seed=3)
    # Keyed by symbol: the third control is named as the first is keyed.
    assert draws.ranges == {"level": (0.0, 1.0), "cutoff": (20.0, 20000.0), "tone": (0.0, 1.0)}
    cutoffs = [d["cutoff"] for d in draws]
    assert all(20.0 <= c <= 20000.0 for c in cutoffs) and max(cutoffs) > 10000.0
    for key, value in draws[0].items():
        probe[key] = value
    assert [p.value for p in probe.parameters] == list(draws[0].values())
    with pytest.raises(ValueError, match="from 20 to 20000"):
        quorvel.draw_parameters(probe, 1, seed=3, choices={"cutoff": [5.0]})
    assert quorvel.draw_parameters(["Cut"], 2, seed=1).ranges == {"Cut": (0.0, 1.0)}
    # A CLAP file's repeated names are told apart by module.
    clap = quorvel.Plugin(str(OUT / "QuorvelPoly.clap"))
    drawn = quorvel.draw_parameters(clap, 1, seed=3)[0]
    assert {"Filter/Attack", "Amplifier/Attack"} <= set(drawn) and len(drawn) == len(clap.parameters)
    for key, value in drawn.items():
        clap[key] = value
    assert [p.value for p in clap.parameters] == list(drawn.values())


def test_an_lv2_bundle_renders_the_vst2_librarys_bits_every_time():
    song = DEMO / "chords.mid"
    vst2, lv2 = quorvel.Plugin(plugin("QuorvelPoly")), quorvel.Plugin(str(OUT / "QuorvelPoly.lv2"))
    assert lv2.name == "QuorvelPoly" and [p.name for p in lv2.parameters] == [p.name for p in vst2.parameters]
    vst2["Cut"] = lv2["Cut"] = 0.6
    first = vst2.render(song)
    assert same_bits(lv2.render(song), first) and same_bits(lv2.render(song), first)
    with pytest.raises(quorvel.RenderError, match="LV2 state is not supported"):
        lv2.state


def test_a_plugin_that_draws_from_the_c_librarys_generator_renders_as_a_new_process():
    kars = "/usr/lib/vst/Kars-vst.so"
    assert os.path.exists(kars), "the dpf-plugins-vst package is missing (scripts/setup.sh installs it)"
    song = DEMO / "bassline.mid"
    synth = quorvel.Plugin(kars)
    first = synth.render(song, tail=1.0)
    assert same_bits(synth.render(song, tail=1.0), first)
    assert same_bits(quorvel.Plugin(kars).render(song, tail=1.0), first)
    assert same_bits(synth.render(song, tail=1.0, isolated=True), first)
