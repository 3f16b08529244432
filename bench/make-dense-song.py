#!/usr/bin/env python3
"""Writes the benchmarks' dense song: a format 1 file that keeps all 16 MIDI channels busy.

Fifteen melodic channels and the drums play at 150 beats per minute: sixteenth- and
thirty-second-note runs, four-note chords held under the sustain pedal, pads and leads with
the modulation wheel up (vibrato on every loop iteration), pitch-bend sweeps, expression swells,
pan moves, channel pressure and a lyric line per bar for the event log. Far more notes sound at
once than the chip has FM channels, so channels are shared and take turns. The stretch between
"loopStart" and "loopEnd" repeats until the player stops.

    python3 bench/make-dense-song.py OUT.mid       (the benchmark build writes build-bench/bench/dense-song.mid)
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from smf import meta, note, track, vlq  # noqa: E402,F401

DIVISION = 96  # ticks per quarter note
BAR = 4 * DIVISION
BARS = 16
SIXTEENTH = DIVISION // 4
THIRTY_SECOND = DIVISION // 8

rng = random.Random(1903)  # the same song on every run


def cc(channel, controller, value):
    return bytes([0xB0 | channel, controller, value])


def bend(channel, value):
    return bytes([0xE0 | channel, value & 0x7F, value >> 7])


def setup(channel, program, pan, name):
    return [
        (0, meta(3, name)),
        (0, bytes([0xC0 | channel, program])),
        (0, cc(channel, 7, 100)),
        (0, cc(channel, 10, pan)),
        (0, cc(channel, 11, 110)),
    ]


def vibrato(events, channel, tick, speed, depth):
    """NRPN vibrato speed (0x0108) and depth (0x0109)."""
    for parameter, value in ((0x08, speed), (0x09, depth)):
        events += [(tick, cc(channel, 99, 0x01)), (tick, cc(channel, 98, parameter)), (tick, cc(channel, 6, value))]


SCALE = [0, 2, 4, 5, 7, 9, 11]
CHORDS = [[0, 4, 7, 11], [5, 9, 12, 16], [7, 11, 14, 17], [9, 12, 16, 19]]


def scale_key(root, step):
    return root + 12 * (step // 7) + SCALE[step % 7]


conductor = [
    (0, meta(3, "tonvex dense benchmark")),
    (0, b"\xff\x51\x03" + struct.pack(">I", 400000)[1:]),  # 150 beats per minute
    (0, meta(6, "loopStart")),
    (BARS * BAR, meta(6, "loopEnd")),
]
for bar in range(BARS):
    conductor.append((bar * BAR, meta(5, "bar %d of %d" % (bar + 1, BARS))))

tracks = [conductor]

# 0: piano chords on eighths under the sustain pedal, lifted every bar.
piano = setup(0, 0, 64, "piano")
for bar in range(BARS):
    chord = CHORDS[bar % 4]
    piano.append((bar * BAR, cc(0, 64, 127)))
    piano.append((bar * BAR + BAR - 4, cc(0, 64, 0)))
    for step in range(8):
        for offset in chord:
            note(piano, 0, bar * BAR + step * 48, 48 + offset, 40, 70 + rng.randrange(40))
tracks.append(piano)

# 1, 2: pads of held three-note chords with vibrato and expression swells.
for channel, program, root in ((1, 48, 55), (2, 89, 67)):
    pad = setup(channel, program, 32 + 64 * (channel - 1), "pad %d" % channel)
    pad.append((0, cc(channel, 1, 80)))
    vibrato(pad, channel, 0, 40 + 30 * channel, 90)
    for bar in range(BARS):
        for offset in CHORDS[bar % 4][:3]:
            note(pad, channel, bar * BAR, root + offset, BAR - 6, 90)
        for step in range(0, BAR, 12):
            pad.append((bar * BAR + step, cc(channel, 11, 60 + (step * 67) // BAR)))
    tracks.append(pad)

# 3: lead in sixteenths with vibrato and bends that wiggle every 8 ticks.
lead = setup(3, 80, 80, "lead")
lead.append((0, cc(3, 1, 100)))
vibrato(lead, 3, 0, 64, 100)
for bar in range(BARS):
    for step in range(16):
        key = scale_key(72, rng.randrange(10))
        note(lead, 3, bar * BAR + step * SIXTEENTH, key, SIXTEENTH - 2, 100 + rng.randrange(27))
    for tick in range(0, BAR, 8):
        lead.append((bar * BAR + tick, bend(3, 8192 + ((tick * 97) % 3000) - 1500)))
tracks.append(lead)

# 4: bass in sixteenths with a bend up and back each beat.
bass = setup(4, 33, 64, "bass")
for bar in range(BARS):
    root = 36 + CHORDS[bar % 4][0]
    for step in range(16):
        note(bass, 4, bar * BAR + step * SIXTEENTH, root + (12 if step % 4 == 2 else 0), SIXTEENTH - 4, 110)
    for beat in range(4):
        base = bar * BAR + beat * DIVISION
        for k, value in enumerate((8192, 9000, 10000, 9000, 8192)):
            bass.append((base + 60 + 6 * k, bend(4, value)))
tracks.append(bass)

# 5-8: arpeggios in thirty-seconds, pan sweeping, one of them with channel pressure.
for channel, program, root in ((5, 11, 60), (6, 24, 64), (7, 46, 72), (8, 98, 79)):
    arp = setup(channel, program, 16 + 24 * (channel - 5), "arpeggio %d" % channel)
    for bar in range(BARS):
        chord = CHORDS[(bar + channel) % 4]
        for step in range(32):
            key = root + chord[step % 4] + 12 * ((step // 4) % 2)
            note(arp, channel, bar * BAR + step * THIRTY_SECOND, key, THIRTY_SECOND + 4, 80 + rng.randrange(40))
        for beat in range(4):
            arp.append((bar * BAR + beat * DIVISION, cc(channel, 10, (beat * 40 + channel * 8) % 128)))
            if channel == 8:
                arp.append((bar * BAR + beat * DIVISION + 24, bytes([0xD8, 60 + 16 * beat])))
    tracks.append(arp)

# 10-15: counter-melodies in eighths and sixteenths, some with vibrato, some bent.
for channel, program, root, length in ((10, 40, 60, 48), (11, 56, 55, 24), (12, 65, 67, 24),
                                       (13, 73, 79, 48), (14, 17, 48, 24), (15, 61, 60, 48)):
    line = setup(channel, program, rng.randrange(128), "line %d" % channel)
    if channel % 2 == 1:
        line.append((0, cc(channel, 1, 50 + 10 * (channel - 10))))
    for bar in range(BARS):
        for start in range(0, BAR, length):
            key = scale_key(root, rng.randrange(12))
            note(line, channel, bar * BAR + start, key, length - 3, 70 + rng.randrange(57))
        if channel % 3 == 0:
            for tick in range(0, BAR, 16):
                line.append((bar * BAR + tick, bend(channel, 8192 + ((tick * 53) % 2048) - 1024)))
    tracks.append(line)

# 9: drums in sixteenths: kick, snare, hats, toms and cymbals.
drums = [(0, meta(3, "drums"))]
for bar in range(BARS):
    base = bar * BAR
    for step in range(16):
        tick = base + step * SIXTEENTH
        note(drums, 9, tick, 42 if step % 2 else 44, 10, 60 + rng.randrange(30))
        if step % 4 == 0:
            note(drums, 9, tick, 36, 20, 120)
        if step % 8 == 4:
            note(drums, 9, tick, 38, 20, 115)
        if step >= 12 and bar % 2 == 1:
            note(drums, 9, tick, [50, 48, 47, 45][step - 12], 20, 100)
    note(drums, 9, base, 49 if bar % 4 == 0 else 51, 90, 100)
tracks.append(drums)

header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION)
song = header + b"".join(track(events) for events in tracks)
if len(sys.argv) != 2:
    sys.exit("usage: make-dense-song.py OUT.mid")
with open(sys.argv[1], "wb") as f:
    f.write(song)
