#!/usr/bin/python3
"""Files and seconds of audio a second that tonvex-render gets through a corpus: one process with
one job, one process with 4 jobs, and a Slurm array of 4 one-CPU tasks (examples/slurm/
render-corpus.sh) on a throwaway one-node cluster, timed from submission to the array's end;
then each task's share of the last array, and the array's own cost (the same array on an empty
list).

usage: python3 bench/corpus-slurm.py BUILD_DIR [SONG.mid ...]

Without songs it takes the OpenTTD soundtrack of Debian's openttd-openmsx (31 songs, 68 minutes).
EMULATORS (default "nuked fast") and REPEATS (default 1; the best wall time counts) as in
bench/render-parallel.sh.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "corpus"))
from slurm_cluster import Cluster  # noqa: E402

TASKS = 4


def audio_seconds(reports):
    total = 0.0
    for path in reports:
        with open(path) as report:
            total += sum(json.loads(line)["seconds"] or 0.0 for line in report)
    return total


def file_count(report):
    with open(report) as lines:
        return sum(1 for _ in lines)


def main(build_dir, songs):
    render = os.path.join(os.path.abspath(build_dir), "render", "tonvex-render")
    script = os.path.join(SOURCE, "examples", "slurm", "render-corpus.sh")
    songs = [os.path.abspath(song) for song in songs] or sorted(glob.glob("/usr/share/games/openttd/baseset/openmsx/*.mid"))
    if not songs:
        sys.exit("no songs: give some, or install Debian's openttd-openmsx")
    emulators = os.environ.get("EMULATORS", "nuked fast").split()
    repeats = int(os.environ.get("REPEATS", "1"))
    work = tempfile.mkdtemp(prefix="tonvex-corpus-bench-")
    cluster = Cluster(os.path.join(work, "cluster"))
    try:
        os.chdir(work)
        with open("list", "w") as listing:
            for number, song in enumerate(songs):
                path = "corpus/set%d/%s" % (number % 4, os.path.basename(song))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.copy(song, path)
                listing.write(path + "\n")
        cluster.start()
        print("%d files; load average %.1f at the start" % (len(songs), os.getloadavg()[0]))
        print("| emulator | run | wall time | files/s | audio s/s |")
        print("|---|---|---|---|---|")
        for emulator in emulators:
            runs = {
                "one process, 1 job": lambda out: subprocess.run(
                    [render, "--from=list", "--out=" + out, "--jobs=1", "--emulator=" + emulator,
                     "--report=" + out + ".jsonl"], check=True, capture_output=True),
                "one process, %d jobs" % TASKS: lambda out: subprocess.run(
                    [render, "--from=list", "--out=" + out, "--jobs=%d" % TASKS, "--emulator=" + emulator,
                     "--report=" + out + ".jsonl"], check=True, capture_output=True),
                "Slurm array of %d one-CPU tasks" % TASKS: lambda out: cluster.submit_and_wait(
                    ["--cpus-per-task=1", "--output=/dev/null", "--array=0-%d" % (TASKS - 1), script, "list", out,
                     "--emulator=" + emulator],
                    extra={"TONVEX_RENDER": render, "REPORTS": out + ".reports"}),
            }
            for name, run in runs.items():
                best = None
                for _ in range(repeats):
                    out = os.path.join(work, "out")
                    for old in glob.glob(out + "*"):
                        shutil.rmtree(old) if os.path.isdir(old) else os.remove(old)
                    started = time.monotonic()
                    run(out)
                    wall = time.monotonic() - started
                    reports = glob.glob(out + ".jsonl") + glob.glob(out + ".reports/*.jsonl")
                    audio = audio_seconds(reports)
                    if best is None or wall < best[0]:
                        best = (wall, audio)
                wall, audio = best
                print("| %s | %s | %.1f s | %.2f | %.0f |" % (emulator, name, wall, len(songs) / wall, audio / wall))
            shares = sorted(glob.glob(os.path.join(work, "out.reports", "*.jsonl")))
            print("%s: the tasks' shares: %s" % (emulator, ", ".join(
                "%d files, %.0f s" % (file_count(share), audio_seconds([share])) for share in shares)))
        open("empty.list", "w").close()
        started = time.monotonic()
        cluster.submit_and_wait(["--cpus-per-task=1", "--output=/dev/null", "--array=0-%d" % (TASKS - 1), script,
                                 "empty.list", "empty"], extra={"TONVEX_RENDER": render, "REPORTS": "empty.reports"})
        print("the array of %d tasks on an empty list: %.1f s from submission to its end" % (TASKS, time.monotonic() - started))
    finally:
        cluster.stop()
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
