"""render_many: jobs in worker processes, here and on a Dask cluster."""

import pytest

import quorvel
from conftest import DEMO, OUT, plugin, same_bits
from test_render import CUT_POINTS


def jobs():
    return [
        {"plugin": plugin("QuorvelMono"), "midi": str(DEMO / "bassline.mid"), "set": {"Cut": 0.6}},
        {"plugin": plugin("CrashingSynth"), "midi": str(DEMO / "bassline.mid")},
        {"plugin": plugin("QuorvelPoly"), "midi": str(DEMO / "chords.mid"), "rate": 48000, "block": 333},
        {"plugin": plugin("QuorvelPoly"), "midi": str(DEMO / "chords.mid"), "set": {"Nope": 0.5}},
    ]


def serial(job):
    synth = quorvel.Plugin(job["plugin"])
    for key, value in job.get("set", {}).items():
        synth[key] = value
    return synth.render(job["midi"], rate=job.get("rate", 44100), block=job.get("block", 512))


def check(results, given):
    assert [r.index for r in results] == list(range(len(given)))
    assert [r.job for r in results] == given
    good, crashed, _, unknown = results
    assert crashed.audio is None and "crash" in crashed.error
    assert "unknown parameter 'Nope'" in unknown.error
    for result in (good, results[2]):
        assert result.ok and same_bits(result.audio, serial(result.job))
        assert result.summary["frames"] == result.audio.shape[1] and len(result.summary["sha256"]) == 64
        assert result.summary["status"] == "rendered"


def test_a_crashing_plugin_fails_its_job_only():
    given = jobs()
    check(list(quorvel.render_many(given, workers=2)), given)


def test_outputs_kept_in_a_folder_are_kept_by_the_next_run(tmp_path):
    given = [dict(jobs()[0], output="bass.wav", bits="32f")]
    first = list(quorvel.render_many(given, out_dir=tmp_path))
    again = list(quorvel.render_many(given, out_dir=tmp_path))
    assert (tmp_path / "bass.wav").is_file()
    assert [first[0].summary["status"], again[0].summary["status"]] == ["rendered", "kept"]
    assert same_bits(again[0].audio, first[0].audio)


def test_results_stream_as_they_finish_with_the_audio_left_in_the_folder(tmp_path):
    given = [dict(job, bits="32f") for job in jobs()]
    told = []
    results = list(quorvel.render_many(given, workers=2, out_dir=tmp_path, keep_audio=False, ordered=False,
                                       progress=lambda done, total: told.append((done, total))))
    assert sorted(r.index for r in results) == list(range(len(given)))
    assert all(r.job == given[r.index] for r in results)
    assert told == [(done, len(given)) for done in range(1, len(given) + 1)]
    by_index = {r.index: r for r in results}
    assert all(r.audio is None for r in results)
    assert "crash" in by_index[1].error and by_index[0].ok and by_index[2].ok
    kept = quorvel.read_audio(tmp_path / by_index[0].summary["output"])
    assert same_bits(kept, serial(given[0])) and by_index[0].summary["frames"] == kept.shape[1]


def test_a_job_takes_what_render_takes_by_the_same_names():
    notes = [(0.0, 60, 100, 0.5), (0.25, 67, 90, 0.5), (0.5, 72, 80, 0.25)]
    chords = DEMO / "chords.mid"
    given = [
        (notes, {"tail": 1.0, "tempo": 100.0}),
        (chords.read_bytes(), {"channels": [2], "gain": -3.0}),
        (chords, {"automate": {"Cut": CUT_POINTS}, "tracks": "1-2", "normalize": -1.0}),
    ]
    jobs = [dict(plugin=plugin("QuorvelPoly"), midi=midi, **options) for midi, options in given]
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    for result, (midi, options) in zip(quorvel.render_many(jobs, workers=2), given):
        assert result.ok, result.error
        assert same_bits(result.audio, synth.render(midi, **options)), options


def test_a_jobs_faults_are_told_in_the_jobs_words():
    told = [
        ({"set": {"Decay": 0.5}}, 'name one by index, as in "set": {"2": 0.5}'),
        ({"set": {"Cut": 3}}, '"set": {"Cut": 3}: a parameter takes a value from 0 to 1'),
        ({"rate": 5}, "\"rate\": '5' lies outside 8000 to 384000"),
        ({"gain": -6, "normalize": -1}, '"gain" excludes "normalize"'),
        ({"max_length": 1.5}, 'longer than the limit of 1.5 ("max_length")'),
    ]
    jobs = [dict(plugin=plugin("QuorvelPoly"), midi=str(DEMO / "chords.mid"), **job) for job, _ in told]
    for result, (_, words) in zip(quorvel.render_many(jobs, workers=2), told):
        assert words in result.error and "--" not in result.error, result.error


@pytest.mark.parametrize("call, error", [
    (lambda: quorvel.render_many(["not a dict"]), TypeError),
    (lambda: quorvel.render_many([], workers=0), ValueError),
    (lambda: quorvel.render_many([{"plugin": "x", "rate": float("nan")}]), ValueError),
    (lambda: quorvel.render_many([{"plugin": "x"}], keep_audio=False), ValueError),
    (lambda: quorvel.render_many([{"plugin": "x"}], progress="yes"), TypeError),
    (lambda: quorvel.render_many([{"plugin": "x", "midi": [(0.0, 60.5, 100, 1.0)]}]), TypeError),
    (lambda: quorvel.render_many([{"plugin": "x", "midi": "a.mid", "channels": [1.5]}]), TypeError),
    (lambda: quorvel.render_many([{"plugin": "x", "midi": "a.mid", "automate": {"Cut": [(0.0,)]}}]), TypeError),
])
def test_bad_jobs_are_refused_before_anything_runs(call, error):
    with pytest.raises(error):
        call()


def test_a_dask_cluster_gives_the_serial_arrays():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            given = jobs()
            check(list(quorvel.render_many(given, client=client)), given)
