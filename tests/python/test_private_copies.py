"""Private copies of plug-ins: those a killed interpreter left are removed by
the next, nothing else is; one that cannot be unloaded is not copied again
for every render."""

import os
import re
import signal
import subprocess
import sys
import warnings

import pytest

import quorvel
from conftest import DEMO, plugin, same_bits

SONG = DEMO / "bassline.mid"


def python(tmp_dir, code, **options):
    """A new interpreter with its temporary folder in tmp_dir."""
    environment = dict(os.environ, TMPDIR=str(tmp_dir))
    return subprocess.Popen([sys.executable, "-c", "import quorvel, sys\n" + code], env=environment, text=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, **options)


def dead_pid():
    gone = subprocess.Popen(["true"])
    gone.wait()
    return gone.pid


def holding_a_copy(tmp_dir):
    """An interpreter holding a Plugin, so a private copy, until its input closes."""
    holder = python(tmp_dir, f"synth = quorvel.Plugin({plugin('QuorvelMono')!r})\nprint('ready', flush=True)\n"
                             "sys.stdin.read()")
    assert holder.stdout.readline() == "ready\n"
    return holder


def copies(tmp_dir):
    return sorted(name for name in os.listdir(tmp_dir) if name.startswith("quorvel-plugin-"))


def test_the_next_interpreter_removes_only_the_copies_of_ended_ones(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    dead = dead_pid()
    killed = holding_a_copy(temporary)
    killed.send_signal(signal.SIGKILL)
    killed.wait()
    killed_copy = copies(temporary)
    assert len(killed_copy) == 1 and killed_copy[0].startswith(f"quorvel-plugin-{killed.pid}-")
    for folder in (f"quorvel-plugin-{dead}-aB3dE6", f"quorvel-plugin-{dead}-nolock"):
        (temporary / folder).mkdir()
        (temporary / folder / "QuorvelMono.so").write_bytes(b"copy")
    (temporary / f"quorvel-plugin-{dead}-aB3dE6" / ".owner-lock").write_bytes(b"")
    victim = tmp_path / "victim"
    victim.mkdir()
    (victim / "keep").write_text("not ours")
    not_ours = [
        f"quorvel-plugin-{dead}-short", f"quorvel-plugin-{dead}-aB3dE6.bak", "quorvel-plugin-Xy12ab",
        f"quorvel-plugin-{dead}x-aB3dE6", f"quorvel-plugin-{os.getpid()}-alive1", f"other-{dead}-aB3dE6"]
    for folder in not_ours:
        (temporary / folder).mkdir()
        (temporary / folder / "keep").write_text("not ours")
    (temporary / f"quorvel-plugin-{dead}-file00").write_text("a file, not a folder")
    (temporary / f"quorvel-plugin-{dead}-link00").symlink_to(victim)
    not_ours += [f"quorvel-plugin-{dead}-file00", f"quorvel-plugin-{dead}-link00"]
    alive = holding_a_copy(temporary)
    try:
        live_copy = [name for name in copies(temporary) if name.startswith(f"quorvel-plugin-{alive.pid}-")]
        assert len(live_copy) == 1
        sweeper = python(temporary, f"quorvel.Plugin({plugin('QuorvelMono')!r})")
        sweeper.communicate()
        assert sweeper.returncode == 0
        left = copies(temporary)
        assert killed_copy[0] not in left
        assert f"quorvel-plugin-{dead}-aB3dE6" not in left and f"quorvel-plugin-{dead}-nolock" not in left
        assert live_copy[0] in left and (temporary / live_copy[0] / "QuorvelMono.so").is_file()
        for name in not_ours:
            assert name in left or (temporary / name).exists(), name
        assert (victim / "keep").read_text() == "not ours"
        assert all((temporary / name / "keep").is_file() for name in not_ours if (temporary / name).is_dir()
                   and not (temporary / name).is_symlink())
    finally:
        alive.communicate()


def mapped_copies():
    """The copies' folders this process maps, removed ones too."""
    with open("/proc/self/maps") as maps:
        found = (re.search(r"/(quorvel-plugin-[^/]*)/PythonNodelete\.so", line) for line in maps)
        return {match.group(1) for match in found if match}


def test_a_library_that_cannot_unload_is_copied_once_not_per_render():
    synth = quorvel.Plugin(plugin("PythonNodelete"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        renders = [synth.render(SONG, tail=0.0) for _ in range(20)]
    assert len(mapped_copies()) == 1
    assert [str(w.message) for w in caught if "cannot be unloaded" in str(w.message)] == [
        f"'{plugin('PythonNodelete')}' cannot be unloaded: its renders from now on share one load and what one "
        "leaves in the library changes the next (isolated=True renders it fresh)"]
    assert all(same_bits(audio, renders[0]) for audio in renders)
    assert same_bits(synth.render(SONG, tail=0.0, isolated=True), renders[0])
