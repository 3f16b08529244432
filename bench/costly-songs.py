#!/usr/bin/env python3
"""Plays each costly song for 10 s and prints its processor time and peak memory against the
budget: 0.5 s plus 4 us per byte of the file, in 128 MiB.

    python3 bench/costly-songs.py BUILD_DIR SONG_DIR [SONG.mid ...]

The program plays with `tonvex --fast --opl=none --seconds=10`; the library (BUILD_DIR/libtonvex.so,
when it is there) opens the song and seeks 10 s into it, which plays every event and register
write without making sound. Exits 1 when any file is over its budget."""
import ctypes
import os
import resource
import subprocess
import sys

SECONDS = 10
BASE_BUDGET_S = 0.5
PER_BYTE_S = 4e-6
MEMORY_BUDGET_KB = 128 * 1024


class Settings(ctypes.Structure):
    _fields_ = [("bank", ctypes.c_int), ("four_op_channels", ctypes.c_int), ("sample_rate", ctypes.c_uint),
                ("emulator", ctypes.c_int), ("loops", ctypes.c_int), ("register_callback", ctypes.c_void_p),
                ("register_user", ctypes.c_void_p)]


def play(tonvex, song):
    """Processor seconds and peak resident kilobytes, as GNU time measures the program alone."""
    with open(os.devnull, "wb") as null:
        run = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", tonvex, "--fast", "--opl=none",
                              f"--seconds={SECONDS}", song], stdin=subprocess.DEVNULL, stdout=null,
                             stderr=subprocess.PIPE, text=True)
    user, system, rss = run.stderr.strip().splitlines()[-1].split()
    return run.returncode, float(user) + float(system), int(rss)


def seek(library, song):
    player = ctypes.c_void_p()
    settings = Settings()
    library.tonvex_default_settings(ctypes.byref(settings))
    settings.loops = -1  # as the program plays: on and on, never ending at a loop's return
    before = resource.getrusage(resource.RUSAGE_SELF)
    status = library.tonvex_open_file(song.encode(), ctypes.byref(settings), ctypes.byref(player))
    if status == 0:
        status = library.tonvex_seek(player, ctypes.c_double(SECONDS))
        library.tonvex_close(player)
    after = resource.getrusage(resource.RUSAGE_SELF)
    return status, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, folder = sys.argv[1], sys.argv[2]
    songs = sys.argv[3:] or sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".mid"))
    library = None
    if os.path.exists(os.path.join(build, "libtonvex.so")):
        library = ctypes.CDLL(os.path.join(build, "libtonvex.so"))
        library.tonvex_default_settings.argtypes = [ctypes.POINTER(Settings)]
        library.tonvex_open_file.argtypes = [ctypes.c_char_p, ctypes.POINTER(Settings), ctypes.POINTER(ctypes.c_void_p)]
        library.tonvex_seek.argtypes = [ctypes.c_void_p, ctypes.c_double]
        library.tonvex_close.argtypes = [ctypes.c_void_p]
    print(f"{'file':<32} {'bytes':>10} {'budget':>8} {'program':>8} {'peak RSS':>9} {'library':>8}  verdict")
    failed = 0
    for song in songs:
        size = os.path.getsize(song)
        budget = BASE_BUDGET_S + PER_BYTE_S * size
        status, cpu, rss = play(os.path.join(build, "tonvex"), song)
        ok = status == 0 and cpu <= budget and rss <= MEMORY_BUDGET_KB
        line = f"{os.path.basename(song):<32} {size:>10,} {budget:>7.2f}s {cpu:>7.2f}s {rss / 1024:>7.1f}MB"
        if library:
            lib_status, lib_cpu = seek(library, song)
            ok = ok and lib_status == 0 and lib_cpu <= budget
            line += f" {lib_cpu:>7.2f}s"
        failed += not ok
        print(f"{line}  {'within' if ok else 'OVER'}", flush=True)
    # The library's peak memory is this process's, with every song above loaded in turn.
    if library:
        print(f"peak resident size of the library runs: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
