#!/usr/bin/python3
"""A corpus rendered as a Slurm job array on a throwaway one-node cluster of the test's own.

usage: slurm-array-test.py BUILD_DIR SOURCE_DIR

The corpus (real songs and generated ones in nested folders) is rendered by
examples/slurm/render-corpus.sh as an array of 4 tasks; the union of the outputs must be every
input once, byte for byte what one tonvex-render on this machine writes. Then one task is
rendered again and killed part-way (SIGKILL, so that its temporary file stays), and run once
more: it completes the set, skips the files it had finished and removes the temporary file.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from slurm_cluster import Cluster, Failure, check  # noqa: E402
from smf import header, meta, note, track  # noqa: E402

TASKS = 4
OPTIONS = ["--emulator=fast", "--rate=22050"]
REAL_SONGS = ["coconut_run2.mid", "5432gone_redfarn.mid", "ultimate_run.mid", "train_filled_with_cash.mid"]
OPENMSX = "/usr/share/games/openttd/baseset/openmsx"


# --- the corpus ---------------------------------------------------------------------------

def generated_song(seconds, program, seed):
    """A melody of eighth notes at 120 beats a minute on one program, `seconds` long."""
    events = [(0, meta(0x51, b"\x07\xa1\x20")), (0, bytes([0xC0, program]))]  # 500000 us a quarter note
    state = seed
    for number in range(int(seconds * 4)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        note(events, 0, number * 48, 48 + state % 24, 48)
    return header(1, 96) + track(events)


def make_corpus(folder, source_dir):
    """Writes the songs under `folder`, returns their paths relative to it."""
    songs = {"real/tonvex-demo.mid": open(os.path.join(source_dir, "examples/tonvex-demo.mid"), "rb").read()}
    for name in REAL_SONGS:
        with open(os.path.join(OPENMSX, name), "rb") as song:
            songs["real/openmsx/" + name] = song.read()
    lengths = [90, 75, 60, 5, 8, 12, 50, 3, 40, 30, 20, 15, 70, 6, 10, 45, 25, 80, 4]
    folders = ["generated", "generated/long", "generated/a/b/c", "generated/with space", "généré"]
    for number, seconds in enumerate(lengths):
        path = "%s/song %02d.mid" % (folders[number % len(folders)], number)
        songs[path] = generated_song(seconds, (number * 7) % 128, number + 1)
    for path, data in songs.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "wb") as song:
            song.write(data)
    return sorted(songs)


def tree(folder):
    """Every file under `folder`: its relative path and bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, folder)] = data.read()
    return files


def read_report(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as report:
        return [json.loads(line) for line in report if line.endswith("\n")]


# --- the test -----------------------------------------------------------------------------

def freeze(pids, stop_or_continue):
    """Stops or continues the processes, and with SIGSTOP waits until each has stopped."""
    for pid in pids:
        try:
            os.kill(pid, stop_or_continue)
        except ProcessLookupError:
            pass  # it ended since it was listed
    while stop_or_continue == signal.SIGSTOP and not all(process_state(pid) in "TtZ" for pid in pids):
        time.sleep(0.001)


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "T"


def children_first(pids):
    """The processes ordered so that each comes before its parent."""
    def parent(pid):
        try:
            with open("/proc/%d/stat" % pid) as stat:
                return int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return 0

    parents = {pid: parent(pid) for pid in pids}

    def depth(pid):
        level = 0
        while parents.get(pid) in parents and level < len(parents):
            pid = parents[pid]
            level += 1
        return level

    return sorted(pids, key=depth, reverse=True)


def outputs_of(report):
    return {entry["input"]: entry for entry in report}


def main(build_dir, source_dir):
    build_dir = os.path.abspath(build_dir)
    source_dir = os.path.abspath(source_dir)
    render = os.path.join(build_dir, "render", "tonvex-render")
    merge = os.path.join(source_dir, "tools", "tonvex-render-merge")
    script = os.path.join(source_dir, "examples", "slurm", "render-corpus.sh")
    work = tempfile.mkdtemp(prefix="tonvex-slurm-")
    cluster = None

    def merge_reports():
        reports = ["reports/shard-%d-of-%d.jsonl" % (task, TASKS) for task in range(TASKS)]
        return subprocess.run([merge, "list"] + reports, capture_output=True, text=True)

    try:
        cluster = Cluster(os.path.join(work, "cluster"))
        os.chdir(work)
        inputs = make_corpus(work + "/corpus", source_dir)
        with open("list", "w", encoding="utf-8") as listing:
            listing.write("".join("corpus/%s\n" % path for path in inputs))
        listed = ["corpus/" + path for path in inputs]
        check(len(listed) == 24, "the corpus has %d songs" % len(listed))

        single = subprocess.run([render, "--from=list", "--out=single", "--jobs=%d" % TASKS] + OPTIONS,
                                capture_output=True, text=True, timeout=600)
        check(single.returncode == 0, "the one-machine run: " + single.stderr)
        expected = tree("single")
        check(len(expected) == len(listed), "the one-machine run wrote %d files" % len(expected))

        cluster.start()
        tools = {"TONVEX_RENDER": render, "REPORTS": work + "/reports"}
        cluster.submit_and_wait(["--cpus-per-task=1", "--output=%s/task-%%a.log" % work, "--array=0-%d" % (TASKS - 1),
                                 script, "list", "array"] + OPTIONS, extra=tools)

        # Every input exactly once over the tasks' reports, and the outputs as one machine writes them.
        reports = [read_report("reports/shard-%d-of-%d.jsonl" % (task, TASKS)) for task in range(TASKS)]
        reported = [entry["input"] for report in reports for entry in report]
        check(sorted(reported) == sorted(listed), "the tasks reported %s" % sorted(reported))
        check(all(entry["status"] == "rendered" for report in reports for entry in report), "a file did not render")
        check(all(len(report) > 0 for report in reports), "a task had no share")
        check(tree("array") == expected, "the array's outputs differ from the one-machine run's")
        merged = merge_reports()
        check(merged.returncode == 0 and "24 listed: 24 rendered, 0 skipped, 0 failed, 0 missing" in merged.stdout,
              "merge: " + merged.stdout + merged.stderr)

        # A task renders its share again and is killed once it has finished a file and has
        # another one under way: the task whose second longest song is the longest, since the
        # longest songs are rendered first.
        def second_longest(t):
            return sorted(entry["frames"] for entry in reports[t])[-2] if len(reports[t]) > 1 else 0
        task = max(range(TASKS), key=second_longest)
        share = outputs_of(reports[task])
        check(len(share) >= 3, "task %d has %d files" % (task, len(share)))
        for entry in share.values():
            os.remove(entry["output"])
        report_path = "reports/shard-%d-of-%d.jsonl" % (task, TASKS)
        os.remove(report_path)
        resubmit = ["--cpus-per-task=1", "--output=%s/rerun-%%a.log" % work, "--array=%d" % task, script, "list",
                    "array"] + OPTIONS
        tools["SHARDS"] = str(TASKS)
        job = cluster.run(["sbatch", "--parsable"] + resubmit, extra=tools).stdout.strip().split(";")[0]
        # As a crash or the kernel's OOM killer would: all of the task's processes at once (a
        # cancel through Slurm sends SIGTERM first, on which tonvex-render cleans up itself).
        # They are stopped while the test looks, so that what it sees is what the kill leaves.
        deadline = time.monotonic() + 300
        while True:
            check(time.monotonic() < deadline, "task %d never had a file done and another under way" % task)
            finished = read_report(report_path)
            check(len(finished) < len(share), "task %d finished before it could be killed" % task)
            if finished:
                # Listed afresh each time: a worker started since the last look must be stopped and
                # killed too, or its parent's death makes it clean up as a stop would.
                task_processes = cluster.processes_of_the_cluster(job)
                check(task_processes, "the task has no processes")
                freeze(task_processes, signal.SIGSTOP)
                while True:  # and one forked while the others were being stopped
                    started = [pid for pid in cluster.processes_of_the_cluster(job) if pid not in task_processes]
                    if not started:
                        break
                    freeze(started, signal.SIGSTOP)
                    task_processes += started
                parts = [name for entry in share.values() for name in os.listdir(os.path.dirname(entry["output"]))
                         if ".part-" in name]
                if parts and len(read_report(report_path)) < len(share):
                    break
                freeze(task_processes, signal.SIGCONT)
            time.sleep(0.005)
        # Workers before the step's own process: once that one is gone, Slurm wakes what is left
        # of the step and ends it with SIGTERM, on which a worker cleans up as on a stop.
        for pid in children_first(task_processes):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        while cluster.job_running(job):
            time.sleep(0.1)
        finished = outputs_of(read_report(report_path))
        check(0 < len(finished) < len(share), "the killed task had finished %d of %d" % (len(finished), len(share)))
        check(all(entry["status"] == "rendered" for entry in finished.values()), "the killed task's report")
        left = [os.path.join(root, name) for root, _, names in os.walk("array") for name in names if ".part-" in name]
        check(left, "the killed task left no temporary file")
        stamps = {path: os.stat(entry["output"]).st_mtime_ns for path, entry in finished.items()}
        merged = merge_reports()
        check(merged.returncode == 1 and "%d missing" % (len(share) - len(finished)) in merged.stdout,
              "merge after the kill: " + merged.stdout)

        # Run again: the finished files are skipped as they are, the others rendered, the
        # temporary file removed, and the set is whole.
        cluster.submit_and_wait(resubmit, extra=tools)
        rerun = outputs_of(read_report(report_path))
        check(set(rerun) == set(share), "the rerun reported %s" % sorted(rerun))
        skipped = {path for path, entry in rerun.items() if entry["status"] == "skipped"}
        rendered = {path for path, entry in rerun.items() if entry["status"] == "rendered"}
        check(skipped == set(finished), "the rerun skipped %s, not %s" % (sorted(skipped), sorted(finished)))
        check(rendered == set(share) - set(finished), "the rerun rendered %s" % sorted(rendered))
        check(all(os.stat(finished[path]["output"]).st_mtime_ns == stamp for path, stamp in stamps.items()),
              "a finished file was written again")
        check(not any(os.path.exists(path) for path in left), "the temporary file stayed")
        check(tree("array") == expected, "the completed outputs differ from the one-machine run's")
        merged = merge_reports()
        check(merged.returncode == 0, "merge after the rerun: " + merged.stdout)
    finally:
        if cluster:
            cluster.stop()
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)
    left = cluster.processes_of_the_cluster()
    check(not left, "processes of the cluster still run: %s" % left)


def stop_on_signal(number, frame):
    raise KeyboardInterrupt("signal %d" % number)


if __name__ == "__main__":
    for caught in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(caught, stop_on_signal)
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt as interrupted:
        print("stopped by %s; the cluster is stopped" % interrupted, file=sys.stderr)
        sys.exit(1)
    print("the array of %d tasks rendered the corpus as one machine does, and a killed task completed it" % TASKS)
