#!/usr/bin/env python3
"""Writes small MIDI files that are cheap to store and costly to play, one per way of making a
player work hard: ghost tracks, thousands of waiting tracks, short cycles dense with events,
ticks far shorter than a timer period, notes piled up under vibrato, loop markers in bulk.

    python3 bench/make-costly-songs.py OUT_DIR

bench/costly-songs.sh plays each for 10 s and prints its cost against its budget."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from smf import header, meta, vlq  # noqa: E402

END = b"\x00\xff\x2f\x00"


def mtrk(body, end=True):
    if end:
        body += END
    return b"MTrk" + struct.pack(">I", len(body)) + body


def tempo(microseconds):
    return meta(0x51, struct.pack(">I", microseconds)[1:])


def at(delta, event):
    return vlq(delta) + event


def notes_at_once(count, channels=range(16), key_base=24):
    """count note-ons with their note-offs, all at one tick, spread over the channels."""
    body = bytearray()
    for i in range(count):
        ch = channels[i % len(channels)]
        key = key_base + (i // len(channels)) % 96
        body += b"\x00" + bytes([0x90 | ch, key, 100]) + b"\x00" + bytes([0x80 | ch, key, 64])
    return bytes(body)


songs = {}

# A header that announces 65,535 tracks, one track present that plays a note every tick (0.6 ms
# at division 1666), the rest of the file one long text event.
ghost = bytearray()
for i in range(200):
    ghost += b"\x01" + bytes([0x90, 40 + i % 40, 90]) + b"\x01" + bytes([0x80, 40 + i % 40, 0])
songs["ghost-tracks"] = header(65535, 1666) + mtrk(bytes(ghost) + at(0, meta(0x01, b"x" * (512 * 1024))))

# Thousands of tracks that wait a long time, beside one track that plays all along.
busy = bytearray()
for i in range(4000):
    busy += b"\x01" + bytes([0x90, 40 + i % 40, 90]) + b"\x01" + bytes([0x80, 40 + i % 40, 0])
waiting = [mtrk(vlq(200000 + t) + b"\x90\x50\x40" + b"\x10\x80\x50\x00") for t in range(20000)]
songs["waiting-tracks"] = header(1 + len(waiting), 960) + mtrk(bytes(busy)) + b"".join(waiting)

# A whole cycle of 50,000 notes lasting a little longer than one timer period (1/1903 s): division
# 1666 without a tempo event makes one tick 0.6 ms.
cycle = notes_at_once(50000)
songs["short-cycle-one-track"] = header(1, 1666) + mtrk(cycle + b"\x01\xff\x01\x01c")
songs["short-cycle-sixteen-tracks"] = header(16, 1666) + b"".join(
    mtrk(notes_at_once(50000 // 16, channels=[t]) + b"\x01\xff\x01\x01c") for t in range(16))

# Ticks far shorter than a timer period: a tempo of 1 us per quarter at division 65535, one note
# per tick, so a whole song of 100,000 events passes in one iteration.
tiny = bytearray(at(0, tempo(1)))
for i in range(50000):
    tiny += b"\x01" + bytes([0x90, 30 + i % 60, 100]) + b"\x01" + bytes([0x80, 30 + i % 60, 0])
songs["tiny-ticks"] = header(1, 65535) + mtrk(bytes(tiny))

# Every note of every channel held at once under full modulation, then a long wait.
pile = bytearray()
for ch in range(16):
    pile += b"\x00" + bytes([0xB0 | ch, 1, 127]) + b"\x00" + bytes([0xB0 | ch, 64, 127])
for ch in range(16):
    for key in range(128):
        pile += b"\x00" + bytes([0x90 | ch, key, 100])
songs["pile-up-vibrato"] = header(1, 96) + mtrk(bytes(pile) + vlq(96 * 30) + b"\xff\x01\x01z")

# Many tracks, and one track that asks for a new loop start in every pass: each request saves
# the whole position, and loop ends return to it.
markers = bytearray(b"\x00\x90\x3c\x64")
for i in range(20000):
    markers += at(0, meta(0x06, b"loopStart"))
    if i % 2:
        markers += b"\x01" + bytes([0x90, 40 + i % 40, 90])
marker_tracks = [mtrk(vlq(100000 + t) + b"\x90\x50\x40") for t in range(10000)]
songs["loop-markers"] = header(1 + len(marker_tracks), 96) + mtrk(bytes(markers)) + b"".join(marker_tracks)
ends = b"\x00\x90\x3c\x64" + at(0, meta(0x06, b"loopStart")) + b"\x01\x80\x3c\x00" + at(0, meta(0x06, b"loopEnd"))
songs["loop-end-every-tick"] = header(1 + len(marker_tracks), 1666) + mtrk(ends) + b"".join(marker_tracks)

# Every track of the most a file can announce starts a note at the same tick: one pass plays them all.
chord_tracks = [mtrk(bytes([0x00, 0x90 | t % 16, t // 16 % 128, 100]) + vlq(1000) + b"\x80\x3c\x00")
                for t in range(65535)]
songs["one-pass-of-every-track"] = header(65535, 96) + b"".join(chord_tracks)

# The largest file the budget speaks of: 16 MiB of notes, all due at one tick, again and again.
largest = notes_at_once((16 * 1024 * 1024 - 64) // 8)
songs["sixteen-mebibytes"] = header(1, 1666) + mtrk(largest + b"\x01\xff\x01\x01c")

# A song that never sounds a note: no time can pass in it.
songs["no-note-ever"] = header(1, 96) + mtrk(b"".join(b"\x00\xb0\x07" + bytes([i % 128]) for i in range(100000)))

out = sys.argv[1] if len(sys.argv) > 1 else "."
os.makedirs(out, exist_ok=True)
for name, data in songs.items():
    with open(os.path.join(out, name + ".mid"), "wb") as f:
        f.write(data)
