#!/usr/bin/env python3
"""Renders every MIDI file under a folder to FLAC (WAV without python3-soundfile), keeping the
folders: python3 render-folder.py MIDI_FOLDER OUT_FOLDER [BANK]"""
import pathlib
import sys
import wave

import tonvex

try:
    import soundfile
except ImportError:
    soundfile = None

source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
bank = int(sys.argv[3]) if len(sys.argv) > 3 else 0
failed = 0
for song in sorted(source.rglob("*")):
    if song.suffix.lower() not in (".mid", ".midi"):
        continue
    target = out / song.relative_to(source).with_suffix(".flac" if soundfile else ".wav")
    try:
        frames = tonvex.render(song, bank=bank)  # (frames, 2) int16 at 44100 Hz
    except tonvex.Error as error:
        print(f"{song}: {error}", file=sys.stderr)
        failed += 1
        continue
    target.parent.mkdir(parents=True, exist_ok=True)
    if soundfile:
        soundfile.write(target, frames, 44100, subtype="PCM_16")
    else:
        with wave.open(str(target), "wb") as file:
            file.setnchannels(2)
            file.setsampwidth(2)
            file.setframerate(44100)
            file.writeframes(frames.tobytes())
    print(f"{song} -> {target} ({len(frames) / 44100:.1f} s)")
sys.exit(1 if failed else 0)
