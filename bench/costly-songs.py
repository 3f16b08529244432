#!/usr/bin/env python3
"""Plays each costly song for 10 s with `tonvex --fast --opl=none` and prints its processor time
and peak memory against the budget: 0.5 s plus 4 us per byte of the file, in 128 MiB.

    python3 bench/costly-songs.py TONVEX SONG_DIR [SONG.mid ...]"""
import os
import resource
import subprocess
import sys
import time

SECONDS = 10
BASE_BUDGET_S = 0.5
PER_BYTE_S = 4e-6
MEMORY_BUDGET_KB = 128 * 1024


def play(tonvex, song):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        status = subprocess.call([tonvex, "--fast", "--opl=none", f"--seconds={SECONDS}", song],
                                 stdin=subprocess.DEVNULL, stdout=null, stderr=null)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return status, cpu, wall, after.ru_maxrss


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tonvex, folder = sys.argv[1], sys.argv[2]
    songs = sys.argv[3:] or sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".mid"))
    print(f"{'file':<32} {'bytes':>10} {'time':>8} {'budget':>8} {'peak RSS':>10}  verdict")
    failed = 0
    for song in songs:
        size = os.path.getsize(song)
        budget = BASE_BUDGET_S + PER_BYTE_S * size
        status, cpu, _, rss = play(tonvex, song)
        ok = cpu <= budget and rss <= MEMORY_BUDGET_KB and status == 0
        failed += not ok
        name = os.path.basename(song)
        print(f"{name:<32} {size:>10,} {cpu:>7.2f}s {budget:>7.2f}s {rss / 1024:>8.1f}MB  "
              f"{'within' if ok else 'OVER'}{'' if status == 0 else f' (status {status})'}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
