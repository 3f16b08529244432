#!/usr/bin/env python3
"""Freedoom's music as MIDI files, for the parallel render benchmark.

    python3 bench/freedoom-songs.py OUT_DIR [WAD]     (default /usr/share/games/doom/freedoom2.wad)

Writes every music lump of the WAD that is a Standard MIDI File (Freedoom's are) as
OUT_DIR/<lump>.mid and prints the paths of the songs of the first eight maps, one a line: eight
songs of uneven length (Freedoom's Phase 2, or episode 1 of freedoom1.wad, whose E1M2 is the
FluidSynth comparison's song).
"""
import os
import struct
import sys

# The music lumps of maps 1 to 8, in the order of the maps: a Doom II WAD's, and a Doom WAD's
# first episode.
FIRST_MAPS = ["D_RUNNIN", "D_STALKS", "D_COUNTD", "D_BETWEE", "D_DOOM", "D_THE_DA", "D_SHAWN", "D_DDTBLU"]
FIRST_EPISODE = ["D_E1M%d" % number for number in range(1, 9)]


def music_lumps(wad):
    """(name, bytes) of every lump whose name starts with D_ and whose data is a MIDI file."""
    if len(wad) < 12 or wad[:4] not in (b"IWAD", b"PWAD"):
        raise ValueError("not a WAD file")
    count, directory = struct.unpack_from("<ii", wad, 4)
    for i in range(count):
        at = directory + 16 * i
        if at < 0 or at + 16 > len(wad):
            raise ValueError("the directory runs past the end of the file")
        position, size, raw = struct.unpack_from("<ii8s", wad, at)
        name = raw.rstrip(b"\0").decode("ascii", "replace")
        data = wad[position:position + size] if 0 <= position and 0 <= size else b""
        if name.startswith("D_") and len(data) == size and data[:4] == b"MThd":
            yield name, data


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    path = sys.argv[2] if len(sys.argv) == 3 else "/usr/share/games/doom/freedoom2.wad"
    with open(path, "rb") as f:
        wad = f.read()
    os.makedirs(out, exist_ok=True)
    written = {}
    for name, data in music_lumps(wad):
        target = os.path.join(out, name.lower() + ".mid")
        with open(target, "wb") as f:
            f.write(data)
        written[name] = target
    maps = FIRST_EPISODE if FIRST_EPISODE[0] in written else FIRST_MAPS
    missing = [name for name in maps if name not in written]
    if missing:
        print("freedoom-songs.py: %s has no %s" % (path, ", ".join(missing)), file=sys.stderr)
        return 1
    for name in maps:
        print(written[name])
    return 0


if __name__ == "__main__":
    sys.exit(main())
