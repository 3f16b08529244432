#!/usr/bin/env python3
"""The DOS program's figures, in DOSBox: the EXE's size against a 1.44 MB floppy, the conventional
memory it holds while it runs, a 1 MB song on a 4 MB PC, and how the real-time loop keeps up (iterations that outlast their 1/1903 s tick and the
largest lag) at cycles=fixed 25000 (about a 486) and 50000, on a real song and the dense song.

    python3 bench/dos-figures.py [SECONDS]      (after sh scripts/test-dos.sh, which also builds
                                                 PROBE.EXE and RESIDENT.COM; /usr/bin/python3)
"""
import concurrent.futures
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
import dosbox  # noqa: E402

BUILD = os.path.join(ROOT, "build-dos")
FLOPPY_BYTES = 1474560
REAL_SONG = "/usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid"


def loop_timing(song, cycles, seconds):
    with dosbox.DosRun({"cpu.cycles": "fixed %d" % cycles}) as run:
        run.put(os.path.join(BUILD, "LOOPTIME.EXE"), "LOOPTIME.EXE")
        run.put(song, "SONG.MID")
        run.command("LOOPTIME --seconds=%d SONG.MID 0 > OUT.TXT" % seconds)
        run.run(timeout=seconds * 4 + 60)
        text = dosbox.dos_text(run.file("OUT.TXT") or b"") if hasattr(dosbox, "dos_text") else run.file("OUT.TXT")
        match = re.search(rb"loop timing: (\d+) iterations, (\d+) late, largest lag (\d+) ticks", text or b"")
        return tuple(int(v) for v in match.groups()) if match else None


def conventional_memory(exe):
    """What DOS gives the program (its PSP, the load module, the extra paragraphs its header asks
    for), DOSBox's free memory before (MEM), the largest free block while the start-up holds its own
    (PROBE.EXE's report), and the least free memory the player starts in, found with RESIDENT.COM."""
    header = open(exe, "rb").read(32)
    last, pages = struct.unpack("<HH", header[2:6])
    header_paragraphs, extra = struct.unpack("<HH", header[8:12])
    load = ((pages - 1) * 512 + last if last else pages * 512) - header_paragraphs * 16
    block = 256 + load + extra * 16
    with dosbox.DosRun() as run:
        run.put(os.path.join(BUILD, "PROBE.EXE"), "PROBE.EXE")
        run.command("MEM > MEM.TXT")
        run.command("PROBE > PROBE.TXT")
        run.run()
        free = re.search(rb"(\d+) Kb free conventional", run.file("MEM.TXT") or b"")
        during = re.search(rb"largest free block below 1 MB: (\d+)", run.file("PROBE.TXT") or b"")

    def plays_in(kilobytes):
        with dosbox.DosRun() as run:
            run.put(exe, "TONVEX.EXE")
            run.put(os.path.join(BUILD, "RESIDENT.COM"), "RESIDENT.COM")
            run.put(os.path.join(ROOT, "examples", "tonvex-demo.mid"), "DEMO.MID")
            run.command("RESIDENT %d" % kilobytes)
            run.command("TONVEX --fast --seconds=1 --opl-log=L.LOG DEMO.MID 0 > NUL")
            run.run()
            return bool(run.file("L.LOG"))

    low, high = 1, 640
    while low < high:
        middle = (low + high) // 2
        if plays_in(middle):
            high = middle
        else:
            low = middle + 1
    print("conventional memory: DOS gives TONVEX.EXE %d bytes (PSP 256, start-up %d, buffer for DOS calls %d)"
          " and a copy of the environment" % (block, load, extra * 16))
    print("  DOSBox: %s KB free before (MEM); the largest free block while the start-up runs: %s bytes (PROBE.EXE)"
          % (free.group(1).decode() if free else "?", during.group(1).decode() if during else "?"))
    print("  the player starts with %d KB free (RESIDENT.COM %d), not with %d KB" % (low, low, low - 1))


def big_song(path, size):
    """A format 0 song of `size` bytes: one long track of notes on every channel."""
    events = bytearray()
    n = 0
    while len(events) < size - 40:
        channel = n % 16
        key = 36 + (n * 7) % 48
        events += bytes([0x00, 0x90 | channel, key, 100, 0x10, 0x80 | channel, key, 0])
        n += 1
    events += b"\x00\xff\x2f\x00"
    with open(path, "wb") as out:
        out.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big")
                  + (96).to_bytes(2, "big"))
        out.write(b"MTrk" + len(events).to_bytes(4, "big") + events)


def main():
    seconds = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    exe = os.path.join(BUILD, "TONVEX.EXE")
    print("TONVEX.EXE: %d bytes, %.0f %% of a 1.44 MB floppy" % (os.path.getsize(exe),
                                                              100.0 * os.path.getsize(exe) / FLOPPY_BYTES))
    conventional_memory(exe)
    with tempfile.TemporaryDirectory() as folder:
        song = os.path.join(folder, "big.mid")
        big_song(song, 1 << 20)
        with dosbox.DosRun({"dosbox.memsize": "4", "cpu.cycles": "fixed 200000"}) as run:
            run.put(exe, "TONVEX.EXE")
            run.put(song, "BIG.MID")
            index = run.command("TONVEX --fast --seconds=5 --opl-log=L.LOG BIG.MID 0 > NUL", status=True)
            run.run(timeout=300)
            log = run.file("L.LOG") or b""
            print("a song of %d bytes on a 4 MB PC: status %s, %d register writes in 5 s"
                  % (os.path.getsize(song), run.status(index), log.count(b"\n")))
        dense = os.path.join(folder, "dense.mid")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make-dense-song.py"), dense], check=True)
        songs = [("real song (OpenTTD's chemistry_lab)", REAL_SONG), ("dense song", dense)]
        jobs = [(name, path, cycles) for name, path in songs if os.path.exists(path) for cycles in (25000, 50000)]
        with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
            results = list(pool.map(lambda job: loop_timing(job[1], job[2], seconds), jobs))
    print("real time, %d s of each song (bank 0), LOOPTIME.EXE:" % seconds)
    print("| song | cycles | iterations | outlasted their tick | largest lag |")
    print("|---|---|---|---|---|")
    for (name, _, cycles), result in zip(jobs, results):
        if result is None:
            print("| %s | %d | (no report) | | |" % (name, cycles))
            continue
        halts, late, lag = result
        print("| %s | %d | %d | %d (%.2f %%) | %d ticks (%.1f ms) |"
              % (name, cycles, halts, late, 100.0 * late / max(1, halts), lag, lag * 1000.0 / 1903))


if __name__ == "__main__":
    main()
