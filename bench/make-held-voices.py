#!/usr/bin/env python3
"""Writes 18 held notes, one per FM channel of bank 0, as raw MIDI bytes and as a MIDI file that
holds them for SECONDS: the same sound for tonvex-synth and for tonvex.

    python3 bench/make-held-voices.py OUT.raw OUT.mid SECONDS
"""
import struct
import sys

raw_path, mid_path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
channels = [c for c in range(16) if c != 9]  # 15 melodic channels
notes = []
for voice in range(18):
    channel = channels[voice % len(channels)]
    notes.append((channel, 40 + 3 * voice))
events = []
for channel in channels:
    events.append(bytes([0xC0 | channel, (channel * 7) % 100]))  # a program of its own
for channel, note in notes:
    events.append(bytes([0x90 | channel, note, 90]))
with open(raw_path, "wb") as out:
    out.write(b"".join(events))


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


division = 480  # ticks per beat at the default 120 bpm: 960 ticks a second
track = b"".join(varlen(0) + e for e in events)
end_ticks = int((seconds + 1) * 960)
first = True
for channel, note in notes:
    track += varlen(end_ticks if first else 0) + bytes([0x80 | channel, note, 0])
    first = False
track += varlen(0) + b"\xff\x2f\x00"
with open(mid_path, "wb") as out:
    out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
    out.write(b"MTrk" + struct.pack(">I", len(track)) + track)
