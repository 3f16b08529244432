#!/usr/bin/env python3
"""Writes examples/tonvex-demo.mid, the project's own short General MIDI piece.

Four tracks of a format 1 file: a conductor track (tempo, markers), melody on a piano that turns
into a vibraphone, a bass line with a bend, and drums. The stretch between the "loopStart" and
"loopEnd" markers repeats until the player is stopped.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from smf import header as smf_header, meta, note, track  # noqa: E402

DIVISION = 96  # ticks per quarter note
BAR = 4 * DIVISION


conductor = [
    (0, meta(3, "tonvex demo")),
    (0, b"\xff\x51\x03" + struct.pack(">I", 500000)[1:]),  # 120 beats per minute
    (2 * BAR, meta(6, "loopStart")),
    (6 * BAR, meta(6, "loopEnd")),
]

# Melody: piano, then vibraphone from bar 4 on.
melody = [(0, meta(3, "melody")), (0, b"\xc0\x00"), (0, b"\xb0\x07\x64"), (0, b"\xb0\x0a\x30")]
tune = [60, 64, 67, 72, 71, 67, 64, 62, 60, 62, 64, 65, 67, 69, 71, 72]
for bar in range(6):
    if bar == 4:
        melody.append((bar * BAR, b"\xc0\x0b"))
    for step in range(4):
        key = tune[(bar * 4 + step) % len(tune)]
        note(melody, 0, bar * BAR + step * DIVISION, key, DIVISION - 8, 96 + step * 8)

# Bass with a pitch bend up and back at the end of each loop bar.
bass = [(0, meta(3, "bass")), (0, b"\xc1\x21"), (0, b"\xb1\x0a\x50")]
roots = [36, 41, 43, 36, 45, 41]
for bar, root in enumerate(roots):
    for beat in range(4):
        note(bass, 1, bar * BAR + beat * DIVISION, root + (7 if beat == 2 else 0), DIVISION // 2, 110)
    bass.append((bar * BAR + 3 * DIVISION, b"\xe1\x00\x50"))
    bass.append((bar * BAR + 3 * DIVISION + 48, b"\xe1\x00\x40"))

# Drums: kick, snare, closed hi-hat, a crash at the loop start.
drums = [(0, meta(3, "drums"))]
for bar in range(6):
    base = bar * BAR
    for beat in range(4):
        note(drums, 9, base + beat * DIVISION, 36 if beat % 2 == 0 else 38, 40, 110)
        note(drums, 9, base + beat * DIVISION + 48, 42, 20, 70)
    if bar == 2:
        note(drums, 9, base, 49, 90, 100)

song = smf_header(4, DIVISION) + track(conductor) + track(melody) + track(bass) + track(drums)
out = sys.argv[1] if len(sys.argv) > 1 else "examples/tonvex-demo.mid"
with open(out, "wb") as f:
    f.write(song)
