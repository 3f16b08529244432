"""The Python module's costs: tonvex.render of a song against the library's own render of it
(tonvex-render's job on the same song, and tonvex-library-render's bare loop over the same
frames), then 4 threads of tonvex.render against one, for each core. Run by bench/python.sh in a
virtual environment that has the module.
    python bench/python-render.py BUILD_DIR SONG.mid ...      (REPEATS, default 3: best wall times;
                                                               EMULATORS, default all three cores)"""
import os
import subprocess
import sys
import tempfile
import threading
import time

import tonvex

build, songs = sys.argv[1], sys.argv[2:]
repeats = int(os.environ.get("REPEATS", "3"))
cores = os.environ.get("EMULATORS", "nuked nuked-reference fast").split()


def best(run):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def in_threads(count, run):
    threads = [threading.Thread(target=run) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


print(f"Python module, best of {repeats} wall times, {os.cpu_count()} threads, load "
      + " ".join(open("/proc/loadavg").read().split()[:3]))
print(f"{'song':<12} {'core':<15} {'audio':>7} {'python':>8} {'tonvex-render':>14} {'library loop':>13} "
      f"{'python/render':>14} {'python/loop':>12}")
for song in songs:
    name = os.path.basename(song).rsplit(".", 1)[0]
    for core in cores:
        frames = len(tonvex.render(song, emulator=core))
        python = best(lambda: tonvex.render(song, emulator=core))
        with tempfile.TemporaryDirectory() as out:
            program = best(lambda: subprocess.run(
                [f"{build}/render/tonvex-render", "--format=wav", "--jobs=1", "--force", f"--emulator={core}",
                 f"--out={out}", song], check=True, capture_output=True))
        loop = best(lambda: subprocess.run(
            [f"{build}/bench/tonvex-library-render", song, str(frames), f"--emulator={core}"],
            check=True, capture_output=True))
        print(f"{name:<12} {core:<15} {frames / 44100:6.1f}s {python:7.3f}s {program:13.3f}s {loop:12.3f}s "
              f"{python / program:14.2f} {python / loop:12.2f}")
print("python = tonvex.render(song): the length measured, the song with its fade or ring-out, an array;")
print("tonvex-render = the program's one job on the same song to WAV (process start and file included);")
print("library loop = tonvex-library-render: the library's render of as many frames, nothing else.")
print()
print(f"{'song':<12} {'core':<15} {'one':>8} {'4 in turn':>10} {'4 threads':>10} {'ratio':>7}")
for song in songs:
    name = os.path.basename(song).rsplit(".", 1)[0]
    for core in cores:
        one = best(lambda: tonvex.render(song, emulator=core))
        turn = best(lambda: [tonvex.render(song, emulator=core) for _ in range(4)])
        together = best(lambda: in_threads(4, lambda: tonvex.render(song, emulator=core)))
        print(f"{name:<12} {core:<15} {one:7.3f}s {turn:9.3f}s {together:9.3f}s {together / turn:7.2f}")
print("one = one render; 4 in turn = four renders one after the other in one thread; 4 threads = the")
print("four at once in four Python threads; ratio = 4 threads / in turn (0.25: four times as fast).")
