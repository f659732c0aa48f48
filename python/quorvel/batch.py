"""Many renders, each in a worker process: on this machine through
quorvel-render's batch, or on a Dask cluster."""

import dataclasses
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from ._quorvel import RenderError, read_audio

# Keys naming files the job reads, taken from the current folder unless absolute.
_INPUT_KEYS = ("plugin", "midi", "load_fxp", "load-fxp", "preset")
_URI = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]+:")


@dataclasses.dataclass
class Result:
    """One job's outcome, in the order of the jobs."""

    index: int
    job: dict
    audio: object  # numpy.float32 array of shape (2, frames); None when the job failed
    summary: dict  # the batch report's line: status, frames, peak, clipped, rms, sha256, time...
    error: str = None

    @property
    def ok(self):
        return self.error is None


def _render_program():
    given = os.environ.get("QUORVEL_RENDER")
    if given:
        return given
    # The build tree's out/, or the out/ folder scripts/build.sh gathers.
    for beside in (Path(__file__).resolve().parents[2] / "quorvel-render",
                   Path(__file__).resolve().parents[2] / "bin" / "quorvel-render"):
        if beside.is_file():
            return str(beside)
    found = shutil.which("quorvel-render")
    if found is None:
        raise RenderError("quorvel-render is not installed or on the PATH (QUORVEL_RENDER may name it)")
    return found


def _absolute(value):
    if not isinstance(value, str) or os.path.isabs(value):
        return value
    if _URI.match(value) and not os.path.exists(value):
        return value  # an LV2 plug-in's URI
    return os.path.abspath(value)


def _number_list(given, key):
    # Text as the command line takes it ("1-9,11"), or numbers.
    if isinstance(given, str):
        return given
    if isinstance(given, (list, tuple, set, frozenset)) and all(
            isinstance(n, int) and not isinstance(n, bool) for n in given):
        return ",".join(str(number) for number in sorted(set(given)))
    raise TypeError(f"{key} must be a list of ints or text such as \"1-9,11\", not {given!r}")


class _Files:
    """Where a job's values that are data (a song's bytes, automation points)
    become files for the batch; None while jobs are only being checked."""

    def __init__(self, folder, index):
        self.folder, self.index, self.count = folder, index, 0

    def written(self, suffix, data):
        self.count += 1
        name = f"job-{self.index:06d}-{self.count}{suffix}"
        if self.folder is None:
            return name
        path = os.path.join(self.folder, name)
        with open(path, "wb") as file:
            file.write(data)
        return path


def _song(value, files):
    """The batch's key and value for a song: a MIDI file's path or bytes, or notes."""
    if isinstance(value, (bytes, bytearray, memoryview)):
        return "midi", files.written(".mid", bytes(value))
    if isinstance(value, (list, tuple)):
        lines = []
        for number, note in enumerate(value, 1):
            if isinstance(note, (str, bytes)) or not isinstance(note, (list, tuple)) or len(note) != 4:
                raise TypeError(f"note {number} must be (start_seconds, key, velocity, length_seconds)")
            start, key, velocity, length = note
            for whole in (key, velocity):
                if isinstance(whole, bool) or not isinstance(whole, int):
                    raise TypeError(f"note {number}'s key and velocity must be ints")
            lines.append(f"{float(start)!r},{key},{velocity},{float(length)!r}\n")
        return "notes", files.written(".csv", "".join(lines).encode())
    return "midi", _absolute(os.fspath(value) if hasattr(value, "__fspath__") else value)


def _curve(key, value, files):
    if isinstance(value, str) or hasattr(value, "__fspath__"):
        return _absolute(os.fspath(value))
    if not isinstance(value, (list, tuple)):
        raise TypeError(f"automation of {key!r} must be a file's path or a list of (seconds, value) points")
    lines = []
    for point in value:
        if isinstance(point, (str, bytes)) or not isinstance(point, (list, tuple)) or len(point) != 2:
            raise TypeError(f"automation of {key!r} must be a list of (seconds, value) points")
        lines.append(",".join(repr(float(number)) for number in point) + "\n")
    return files.written(".csv", "".join(lines).encode())


def _batch_line(job, index, keep, folder=None):
    """A job as a line of the batch file: the same keys and values render takes,
    data written into folder as the files the batch reads."""
    if not isinstance(job, dict):
        raise TypeError(f"job {index} must be a dict of the batch file's keys, not {type(job).__name__}")
    files = _Files(folder, index)
    line = {}
    for key, value in job.items():
        if not isinstance(key, str):
            raise TypeError(f"job {index} has a key that is not text: {key!r}")
        try:
            if key == "midi":
                key, value = _song(value, files)
            elif key in _INPUT_KEYS:
                value = _absolute(os.fspath(value) if hasattr(value, "__fspath__") else value)
            elif key == "automate" and isinstance(value, dict):
                value = {str(name): _curve(name, curve, files) for name, curve in value.items()}
            elif key in ("channels", "tracks"):
                value = _number_list(value, key)
        except (TypeError, ValueError) as error:
            raise type(error)(f"job {index}: {error}") from None
        line[key] = value
    if "output" not in line:
        line["output"] = f"job-{index:06d}.wav"
        if not keep:
            line.setdefault("bits", "32f")
    try:
        return json.dumps(line, allow_nan=False)
    except ValueError as error:
        raise ValueError(f"job {index} holds a value JSON cannot carry: {error}") from None
    except TypeError as error:
        raise TypeError(f"job {index}: {error}") from None


def _run_batch(jobs, first_index, workers, out_dir, job_timeout, keep_audio=True, ordered=True):
    """Yields a Result per job from one quorvel-render batch, in the jobs' order or as they finish."""
    keep = out_dir is not None
    scratch = tempfile.mkdtemp(prefix="quorvel-")
    try:
        folder = os.path.abspath(out_dir) if keep else os.path.join(scratch, "out")
        lines = [_batch_line(job, first_index + number, keep, scratch) for number, job in enumerate(jobs)]
        jobs_path = os.path.join(scratch, "jobs.jsonl")
        with open(jobs_path, "w", encoding="utf-8") as file:
            file.write("".join(line + "\n" for line in lines))
        errors = open(os.path.join(scratch, "stderr"), "w+b")
        # The whole batch here: a Slurm array's variables must not pick a share of it.
        command = [_render_program(), "batch", jobs_path, "--out-dir", folder, "-j", str(workers),
                   "--job-timeout", str(job_timeout), "--shard", "0/1", "--report", "/dev/stdout"]
        batch = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL)
        try:
            done = {}  # finished before a job ahead of them, when the order is kept
            reported = set()
            waiting = 0
            for raw in batch.stdout:
                report = json.loads(raw)
                number = report["line"] - 1
                reported.add(number)
                result = _result(first_index + number, jobs[number], report, folder, keep, keep_audio)
                if not ordered:
                    yield result
                    continue
                done[number] = result
                while waiting in done:
                    yield done.pop(waiting)
                    waiting += 1
            batch.wait()
            errors.seek(0)
            why = errors.read().decode("utf-8", "replace").strip().splitlines()
            ended = "the batch ended before this job: " + (why[-1] if why else f"exit status {batch.returncode}")
            for number in range(waiting, len(lines)):
                if number in done:
                    yield done.pop(number)
                elif number not in reported:
                    yield Result(first_index + number, jobs[number], None, {}, ended)
        finally:
            if batch.poll() is None:
                batch.terminate()  # removes the partial files it was writing
                batch.wait()
            errors.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _result(index, job, report, folder, keep, keep_audio):
    if report.get("error") is not None:
        return Result(index, job, None, report, report["error"])
    path = os.path.join(folder, report["output"])
    if not keep_audio:
        return Result(index, job, None, report)
    audio = read_audio(path)
    if not keep:
        os.remove(path)
    return Result(index, job, audio, report)


def _one_job(index, job, out_dir, job_timeout, keep_audio):
    """A Dask task: one job in a worker process of its own, on the node that runs it."""
    try:
        return next(_run_batch([job], index, 1, out_dir, job_timeout, keep_audio))
    except Exception as error:  # the job fails, not the whole run
        return Result(index, job, None, {}, f"{type(error).__name__}: {error}")


def _from_cluster(futures, ordered):
    # Each future let go once read, so the cluster forgets its result.
    if ordered:
        for number in range(len(futures)):
            future, futures[number] = futures[number], None
            yield future.result()
        return
    from distributed import as_completed
    finishing = as_completed(futures)
    futures.clear()
    for future in finishing:
        yield future.result()


def _bar(finished, total):
    sys.stderr.write(f"\rquorvel: {finished} of {total} jobs done" + ("\n" if finished == total else ""))
    sys.stderr.flush()


def _told(results, total, progress):
    for finished, result in enumerate(results, 1):
        progress(finished, total)
        yield result


def render_many(jobs, workers=None, *, client=None, out_dir=None, job_timeout=1800.0, keep_audio=True,
                ordered=True, progress=None):
    """Renders jobs, each a dict with the batch file's keys ("plugin", "midi",
    "set", "rate", "bits"...), each in a worker process: a crash or hang fails
    its job only. Yields a Result per job, in the jobs' order, or as they
    finish with ordered=False.

    Without out_dir the audio lives only in the results; with it, outputs
    (named by "output", else job-NNNNNN.wav) stay there and a later run keeps
    those already finished, and keep_audio=False leaves the audio there:
    results then carry the report's figures only, so a run of any length
    holds no audio. Relative paths are taken from the current folder.
    workers: renders at once on this machine (default: its cores). client: a
    dask.distributed.Client; the jobs then run on its workers, where quorvel
    and quorvel-render must be installed and the paths valid.
    progress: called with (jobs done, jobs in all) as each result comes; True
    writes that on standard error.
    """
    jobs = list(jobs)
    if workers is None:
        workers = os.cpu_count() or 1
    if isinstance(workers, bool) or not isinstance(workers, int) or not 1 <= workers <= 1024:
        raise ValueError(f"workers must be a whole number from 1 to 1024, not {workers!r}")
    if isinstance(job_timeout, bool) or not isinstance(job_timeout, (int, float)) or not 1.0 <= job_timeout <= 604800.0:
        raise ValueError(f"job_timeout must be from 1 to 604800 seconds, not {job_timeout!r}")
    if not keep_audio and out_dir is None:
        raise ValueError("keep_audio=False needs out_dir, where the audio stays")
    if progress is True:
        progress = _bar
    elif progress is not None and not callable(progress):
        raise TypeError(f"progress must be a function of (done, total) or True, not {type(progress).__name__}")
    for index, job in enumerate(jobs):
        _batch_line(job, index, out_dir is not None)  # refused here, before anything runs
    if not jobs:
        results = iter(())
    elif client is None:
        results = _run_batch(jobs, 0, workers, out_dir, job_timeout, bool(keep_audio), bool(ordered))
    else:
        results = _from_cluster([client.submit(_one_job, index, job, out_dir, job_timeout, bool(keep_audio),
                                               pure=False)
                                 for index, job in enumerate(jobs)], bool(ordered))
    return _told(results, len(jobs), progress) if progress is not None else results
