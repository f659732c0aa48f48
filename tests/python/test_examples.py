"""The README's data-set example, run as a script, here and on a Dask cluster."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import quorvel
from conftest import DEMO, plugin, read_float_wav, same_bits

SCRIPT = Path(__file__).resolve().parents[2] / "python" / "examples" / "render_dataset.py"


@pytest.mark.parametrize("cluster", [[], ["--dask"]], ids=["here", "dask"])
def test_the_data_set_script_renders_each_draw_into_its_folder(tmp_path, cluster):
    if cluster:
        pytest.importorskip("distributed")
    song = str(DEMO / "chords.mid")
    run = subprocess.run([sys.executable, str(SCRIPT), plugin("QuorvelPoly"), song, str(tmp_path), "--count", "3",
                          *cluster], capture_output=True, text=True, timeout=600, env=dict(os.environ))
    assert run.returncode == 0, run.stderr
    assert "3 rendered, 0 failed" in run.stdout
    lines = [json.loads(line) for line in (tmp_path / "renders.jsonl").read_text().splitlines()]
    assert sorted(line["output"] for line in lines) == ["000000.wav", "000001.wav", "000002.wav"]
    first = next(line for line in lines if line["output"] == "000000.wav")
    synth = quorvel.Plugin(plugin("QuorvelPoly"))
    for key, value in first["set"].items():
        synth[key] = value
    assert same_bits(read_float_wav(tmp_path / "000000.wav"), synth.render(song))
