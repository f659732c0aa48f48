#!/usr/bin/env python3
"""The Python module's costs, beside the command line's:

- renders per second of a short note through quorvel.Plugin.render and
  through quorvel-render (a process per render, as a shell loop runs it);
- renders per second on two threads against one (each thread its own plug-in),
  beside two processes against one: what the machine itself allows;
- the process's resident memory after 10,000 short renders against after 100.

Usage: PYTHONPATH=build/native/out/python python3 bench/python-render.py [OUT]
where OUT holds the plug-ins and quorvel-render (default build/native/out).
"""

import multiprocessing
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import quorvel

ROOT = Path(__file__).resolve().parents[1]
OUT = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "native" / "out")
POLY = str(OUT / "QuorvelPoly.so")
SHORT = [(0.0, 60, 100, 0.1)]  # a tenth of a second, and its release
SHORT_TAIL = 0.2


def resident_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def short_midi(folder):
    """SHORT as a file for the command line: 480 ticks a quarter at 120 bpm."""
    def track(events):
        body = b"".join(events) + b"\x00\xff\x2f\x00"
        return b"MTrk" + len(body).to_bytes(4, "big") + body
    ticks = round(0.1 * 960)
    events = [b"\x00\x90\x3c\x64", bytes([0x80 | ticks >> 7, ticks & 0x7F]) + b"\x80\x3c\x00"]
    path = Path(folder) / "short.mid"
    path.write_bytes(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                     + (480).to_bytes(2, "big") + track(events))
    return path


def per_second(count, work):
    started = time.perf_counter()
    for _ in range(count):
        work()
    return count / (time.perf_counter() - started)


def overhead():
    synth = quorvel.Plugin(POLY)
    python = per_second(2000, lambda: synth.render(SHORT, tail=SHORT_TAIL))
    with tempfile.TemporaryDirectory() as folder:
        midi, wav = short_midi(folder), Path(folder) / "short.wav"
        command = [str(OUT / "quorvel-render"), POLY, str(midi), "-o", str(wav), "--bits", "32f", "--no-picture",
                   "--tail", str(SHORT_TAIL)]
        cli = per_second(200, lambda: subprocess.run(command, check=True, stdout=subprocess.DEVNULL))
    print(f"short note, renders per second: Python {python:.0f} ({1000 / python:.2f} ms each), "
          f"quorvel-render {cli:.0f} ({1000 / cli:.2f} ms each): {python / cli:.1f}x")


SONG = ROOT / "demo" / "chords.mid"
RENDERS = 40


def render_song(synth):
    for _ in range(RENDERS):
        synth.render(SONG)


def render_in_process(_):
    render_song(quorvel.Plugin(POLY))


def scaling(kind, kinds, start):
    def run(count):
        started = time.perf_counter()
        start(count)
        return count * RENDERS / (time.perf_counter() - started)

    run(1)  # caches and clocks warmed
    # The best of three: a machine shared with others is slower at times, never faster.
    one, two = max(run(1) for _ in range(3)), max(run(2) for _ in range(3))
    print(f"chords.mid, renders per second: one {kind} {one:.1f}, two {kinds} {two:.1f}: {two / one:.2f}x")


def on_threads(count):
    synths = [quorvel.Plugin(POLY) for _ in range(count)]
    workers = [threading.Thread(target=render_song, args=(synth,)) for synth in synths]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()


def in_processes(count):
    with multiprocessing.get_context("fork").Pool(count) as pool:
        pool.map(render_in_process, range(count))


def threads():
    print(f"voice path {os.environ.get('QUORVEL_VOICE_PATH', 'the widest this processor runs')}, "
          f"{os.cpu_count()} cores")
    scaling("thread", "threads", on_threads)
    scaling("process", "processes", in_processes)


def memory():
    synth = quorvel.Plugin(POLY)
    for _ in range(100):
        synth.render(SHORT, tail=SHORT_TAIL)
    after_100 = resident_mb()
    for _ in range(9900):
        synth.render(SHORT, tail=SHORT_TAIL)
    after_10000 = resident_mb()
    print(f"resident memory: {after_100:.1f} MB after 100 renders, {after_10000:.1f} MB after 10,000: "
          f"{after_10000 - after_100:+.1f} MB")


if __name__ == "__main__":
    print(f"quorvel {quorvel.__version__}, plug-ins from {OUT}, load {os.getloadavg()[0]:.2f}")
    overhead()
    threads()
    memory()
