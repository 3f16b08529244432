#!/usr/bin/env python3
"""Writes the seed corpus of the OPL3 differential fuzzer (fuzz/opl3-seeds/*.bin): the chip's corners.

    python3 fuzz/make-opl3-seeds.py                      the synthetic seeds
    python3 fuzz/make-opl3-seeds.py LOG NAME [SECONDS]   a seed from a `tonvex --opl-log` capture

An input is a rate byte (an index into the fuzzer's rates: 0 the chip's own, 4 44,100 Hz), then
ops: a write is (bank, register low byte, value), a block is 0xC0 | frames >> 8, frames & 0xFF.
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "opl3-seeds")
RATE_NATIVE, RATE_44100, RATE_ODD = 0, 4, 9


class Seed:
    def __init__(self, rate):
        self.data = bytearray([rate])

    def w(self, reg, value):
        self.data += bytes([reg >> 8 & 1, reg & 0xFF, value & 0xFF])
        return self

    def gen(self, frames):
        while frames > 0:
            n = min(frames, 0x3FFF)
            self.data += bytes([0xC0 | n >> 8, n & 0xFF])
            frames -= n
        return self

    def voice(self, channel, mod, car, fbcon=0x30, fnum=0x244, block=4, key=True):
        """An instrument (20, 40, 60, 80, E0 for modulator and carrier) on a channel, then its note."""
        bank, c = divmod(channel, 9)
        base = 0x100 * bank
        s0 = [0, 1, 2, 8, 9, 10, 16, 17, 18][c]
        for op, regs in ((s0, mod), (s0 + 3, car)):
            for group, value in zip((0x20, 0x40, 0x60, 0x80, 0xE0), regs):
                self.w(base + group + op, value)
        self.w(base + 0xC0 + c, fbcon)
        self.w(base + 0xA0 + c, fnum & 0xFF)
        self.w(base + 0xB0 + c, (0x20 if key else 0) | block << 2 | fnum >> 8)
        return self


ORGAN = ((0x21, 0x10, 0xF4, 0x56, 0), (0x21, 0x00, 0xF4, 0x56, 0))
PLUCK = ((0x01, 0x1A, 0xF2, 0x35, 0), (0x01, 0x00, 0xF5, 0x46, 0))
SLOW = ((0x22, 0x12, 0x31, 0x23, 0), (0xA1, 0x00, 0x41, 0x24, 0))


def synthetic():
    seeds = {}
    # A note's whole life: attack, decay, sustain, release, and a new key-on halfway through release.
    s = Seed(RATE_44100).voice(0, *PLUCK).gen(3000).w(0xB0, 0x11).gen(500).w(0xB0, 0x31).gen(3000)
    s.w(0xB0, 0x11).gen(6000)
    seeds["note-life"] = s
    # Feedback 0-7 and both connections on all nine channels of each bank, at the chip's own rate.
    s = Seed(RATE_NATIVE).w(0x105, 1)
    for ch in range(18):
        s.voice(ch, *ORGAN, fbcon=0x30 | (ch % 8) << 1 | (ch // 8) & 1, fnum=0x100 + 37 * ch, block=ch % 8)
    s.gen(4000)
    seeds["feedback-all-channels"] = s
    # Every waveform, first without the OPL3 bit (only 0-3 take), then with it.
    s = Seed(RATE_44100).voice(0, *ORGAN).voice(1, *SLOW)
    for wf in range(8):
        s.w(0xE0, wf).w(0xE3, wf).w(0xE4, 7 - wf).gen(300)
    s.w(0x105, 1)
    for wf in range(8):
        s.w(0xE0, wf).w(0xE3, wf).w(0xE4, 7 - wf).gen(300)
    s.w(0x105, 0).gen(300)
    seeds["waveforms"] = s
    # Four-operator pairs in every connection, then unpaired again while they sound.
    s = Seed(RATE_44100).w(0x105, 1).w(0x104, 0x3F)
    for ch in (0, 1, 2, 9, 10, 11):
        s.voice(ch + 3, *ORGAN, key=False).voice(ch, *PLUCK)
    for con in range(4):
        for ch in (0, 1, 2, 9, 10, 11):
            s.w(0x100 * (ch // 9) + 0xC0 + ch % 9, 0x30 | con >> 1).w(0x100 * (ch // 9) + 0xC3 + ch % 9, 0x30 | con & 1)
        s.gen(1500)
    s.w(0x104, 0x15).gen(800).w(0xC0, 0x31).gen(800).w(0x105, 0).gen(800)
    seeds["four-op"] = s
    # Rhythm mode: every drum alone and together, with the melodic key bits on its channels too.
    s = Seed(RATE_NATIVE).voice(6, *PLUCK, key=False).voice(7, *ORGAN, key=False).voice(8, *PLUCK, key=False)
    for bits in (0x30, 0x28, 0x24, 0x22, 0x21, 0x3F, 0x20, 0x3F):
        s.w(0xBD, bits).gen(900)
    s.w(0xB7, 0x31).gen(500).w(0xBD, 0x00).gen(900)
    seeds["rhythm"] = s
    # Tremolo and vibrato at both depths, with the note-select and CSM bits of register 0x08.
    s = Seed(RATE_ODD)
    s.voice(0, (0xF1, 0x10, 0xF0, 0x0F, 0), (0xE1, 0x00, 0xF0, 0x0F, 0), fnum=0x3FF, block=7)
    s.voice(1, (0xD3, 0x80, 0xF0, 0x0F, 0), (0x53, 0x40, 0xF0, 0x0F, 0), fnum=0x155, block=2)
    for bd, nts in ((0x00, 0x00), (0x80, 0x40), (0x40, 0x80), (0xC0, 0xC0)):
        s.w(0xBD, bd).w(0x08, nts).w(0xA0, 0xFF).w(0xA1, 0x55).gen(9000)
    seeds["tremolo-vibrato"] = s
    # Envelope rates at their ends: 0 (frozen), 15 (instant), with and without key scaling.
    s = Seed(RATE_44100)
    s.voice(0, (0x10, 0x00, 0xF0, 0x0F, 0), (0x10, 0x00, 0xFF, 0xFF, 0), block=7)
    s.voice(1, (0x00, 0x00, 0x0F, 0xF0, 0), (0x30, 0x00, 0x10, 0x01, 0), block=0)
    s.gen(4000).w(0xB0, 0x1D).w(0xB1, 0x01).gen(4000)
    seeds["envelope-ends"] = s
    return seeds


def from_log(path, seconds):
    """A capture's writes at their frames of 44,100 Hz, as the player's --fast clock places them."""
    s = Seed(RATE_44100)
    frame = 0
    with open(path) as log:
        for line in log:
            tick, reg, value = line.split()
            at = round(int(tick) * 627 / 1193182 * 44100)
            if at > seconds * 44100:
                break
            s.gen(at - frame)
            frame = at
            s.w(int(reg, 16), int(value, 16))
    return s


def main():
    os.makedirs(OUT, exist_ok=True)
    if len(sys.argv) > 2:
        seeds = {sys.argv[2]: from_log(sys.argv[1], float(sys.argv[3]) if len(sys.argv) > 3 else 4)}
    else:
        seeds = synthetic()
    for name, seed in seeds.items():
        with open(os.path.join(OUT, name + ".bin"), "wb") as f:
            f.write(seed.data)


if __name__ == "__main__":
    main()
