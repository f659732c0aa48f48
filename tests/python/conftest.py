"""What the Python tests share: the build's programs and plug-ins, a render
through quorvel-render, and a WAV reader of their own."""

import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
OUT = Path(os.environ.get("QUORVEL_TEST_OUT", ROOT / "build" / "native" / "out"))
DEMO = Path(os.environ.get("QUORVEL_DEMO_DIR", ROOT / "demo"))


def plugin(name):
    return str(OUT / f"{name}.so")


def read_float_wav(path):
    """A 32-bit float stereo WAV file, read without the module: (2, frames)."""
    data = Path(path).read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HH", body[:4])
        elif kind == b"data":
            samples = np.frombuffer(body, dtype="<f4")
        at += 8 + size + (size & 1)
    assert fmt == (3, 2), f"not stereo float samples: {fmt}"
    return samples.reshape(-1, 2).T.copy()


def cli_render(tmp_path, plugin_path, midi, *options):
    output = tmp_path / f"cli-{len(list(tmp_path.iterdir()))}.wav"
    command = [str(OUT / "quorvel-render"), plugin_path, str(midi), "-o", str(output), "--bits", "32f",
               "--no-picture", *options]
    run = subprocess.run(command, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return read_float_wav(output)


def same_bits(a, b):
    return a.dtype == b.dtype == np.float32 and a.shape == b.shape and np.array_equal(a.view(np.uint32),
                                                                                       b.view(np.uint32))


@pytest.fixture(scope="session")
def golden(tmp_path_factory):
    """The golden scripts as MIDI files: {"mono": path, "poly": path}."""
    folder = tmp_path_factory.mktemp("golden")
    subprocess.run([str(OUT / "golden_midi"), str(folder)], check=True)
    return {"mono": folder / "golden-mono.mid", "poly": folder / "golden-poly.mid"}
