#!/usr/bin/python3
"""tonvex-render-merge on reports written by hand: what it says, its status, its merged report.

usage: merge-test.py SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile


def line(path, status, error=None, frames=44100):
    return json.dumps({"input": path, "output": "out/" + path, "status": status,
                       "seconds": None if status == "failed" else frames / 44100,
                       "frames": None if status == "failed" else frames, "peak_dbfs": None, "error": error}) + "\n"


def main(source_dir):
    merge = os.path.join(source_dir, "tools", "tonvex-render-merge")
    failures = []
    with tempfile.TemporaryDirectory(prefix="tonvex-merge-") as folder:
        def write(name, text):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(text if isinstance(text, bytes) else text.encode())
            return os.path.join(folder, name)

        def run(*arguments):
            result = subprocess.run([sys.executable, merge] + list(arguments), capture_output=True)
            return result.returncode, result.stdout.decode("utf-8", "surrogateescape"), result.stderr.decode()

        # A list as tonvex-render reads it (a carriage return, an empty line, a repeated path,
        # a name that is not UTF-8); a failed try then a good one in another report; a report
        # cut off in the middle of its last line; an entry that is not in the list.
        listing = write("list", b"a.mid\r\n\nb/c.mid\na.mid\nd.mid\ncaf\xe9.mid\nlost.mid\nbroken.mid\n")
        first = write("shard-0", line("a.mid", "rendered") + line("d.mid", "failed", "its worker process ended"))
        second = write("shard-1", line("b/c.mid", "skipped") + line("d.mid", "rendered") +
                       line("caf\udce9.mid", "rendered") + line("elsewhere.mid", "rendered") +
                       line("broken.mid", "failed", "not a Standard MIDI File") + '{"input": "lo')
        status, out, err = run("--merged=" + os.path.join(folder, "merged"), listing, first, second)
        expected = ("%s:6: not a report line, left out\n" % second +
                    "missing: lost.mid\n"
                    "failed: broken.mid: not a Standard MIDI File\n"
                    "not in the list: elsewhere.mid\n"
                    "6 listed: 3 rendered, 1 skipped, 1 failed, 1 missing\n")
        if (status, out) != (1, expected):
            failures.append("a merge with gaps: status %d, said:\n%s%s" % (status, out, err))
        with open(os.path.join(folder, "merged"), encoding="utf-8") as merged:
            entries = [json.loads(text) for text in merged]
        order = [(entry["input"], entry["status"]) for entry in entries]
        if order != [("a.mid", "rendered"), ("b/c.mid", "skipped"), ("d.mid", "rendered"),
                     ("caf\udce9.mid", "rendered"), ("lost.mid", "missing"), ("broken.mid", "failed")]:
            failures.append("the merged report: %s" % order)

        # Every listed file done: status 0.
        done = write("list-done", "a.mid\nb/c.mid\n")
        status, out, err = run(done, first, second)
        if status != 0 or not out.endswith("2 listed: 1 rendered, 1 skipped, 0 failed, 0 missing\n"):
            failures.append("a complete merge: status %d, said:\n%s%s" % (status, out, err))

        # What it cannot work with.
        for arguments in ([listing], [os.path.join(folder, "no-list"), first], [listing, os.path.join(folder, "none")],
                          ["--colour", listing, first], ["--merged=", listing, first]):
            status, out, err = run(*arguments)
            if status != 2 or not err:
                failures.append("%s: status %d, said %r" % (arguments, status, err))
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
