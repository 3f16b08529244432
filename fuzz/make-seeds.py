#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus (fuzz/seeds/*.mid): small files that reach every event kind."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from smf import vlq  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def mtrk(body, end=True):
    if end:
        body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, division=96, fmt=1):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def riff(midi):
    return b"RIFF" + struct.pack("<I", len(midi) + 12) + b"RMID" + b"data" + struct.pack("<I", len(midi)) + midi


def meta(kind, data):
    return b"\x00\xff" + bytes([kind]) + vlq(len(data)) + data


seeds = {}
notes = b"\x00\x90\x3c\x64\x60\x80\x3c\x40\x00\x90\x40\x64\x30\x40\x00"
seeds["plain"] = smf([mtrk(notes)], fmt=0)
seeds["riff"] = riff(seeds["plain"])
controllers = b"".join(b"\x00\xb0" + bytes([c, v]) for c, v in [
    (0, 1), (32, 2), (1, 64), (5, 3), (37, 4), (7, 90), (10, 20), (10, 60), (10, 100), (11, 80),
    (64, 127), (65, 1), (91, 10), (120, 0), (123, 0), (121, 0), (64, 0), (127, 5)])
params = b"".join(b"\x00\xb0" + bytes([c, v]) for c, v in [
    (101, 0), (100, 0), (6, 12), (38, 1), (99, 1), (98, 8), (6, 30), (99, 1), (98, 9), (6, 70),
    (99, 1), (98, 10), (6, 64), (99, 2), (98, 0), (6, 5)])
every = (b"\x00\xc0\x10\x00\x90\x3c\x64\x00\xa0\x3c\x30\x00\xd0\x20\x00\xe0\x00\x60\x00\x3e\x50"
         + controllers + params
         + b"\x00\xf0\x03\x01\x02\xf7\x00\xf7\x01\x00\x00\xf3\x01\x00\xf2\x01\x02\x00\xf8\x00\xf1"
         + meta(1, b"text") + meta(2, b"(c)") + meta(3, b"name") + meta(4, b"inst") + meta(5, b"la")
         + meta(0x51, b"\x07\xa1\x20") + meta(0x7f, b"seq") + meta(6, b"cue")
         + b"\x00\x99\x24\x70\x10\x89\x24\x00\x00\x90\x3c\x00")
seeds["every-event"] = smf([mtrk(every)])
loop = (meta(6, b"loopStart") + b"\x00\x90\x3c\x64\x60\x80\x3c\x00" + meta(6, b"loopEnd"))
seeds["loop-markers"] = smf([mtrk(b"\x00\x90\x30\x50" + loop), mtrk(b"\x00\x91\x34\x50\x83\x00\x81\x34\x00")])
seeds["same-tick"] = smf([mtrk(b"\x00\x90\x3c\x64\x00\x90\x3e\x64"), mtrk(b"\x00\x91\x40\x64\x00\x91\x43\x64")])
seeds["no-end-of-track"] = smf([mtrk(b"\x00\x90\x3c\x64\x60\x80\x3c\x40", end=False)])
seeds["tempo-zero"] = smf([mtrk(meta(0x51, b"\x00\x00\x00") + notes)])
seeds["division-zero"] = smf([mtrk(notes)], division=0)
seeds["zero-tracks"] = smf([])
seeds["four-op-bank"] = smf([mtrk(notes)]) + b"\x06\x08"  # trailing bytes pick bank 8, 6 four-ops

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name + ".mid"), "wb") as f:
        f.write(data)
