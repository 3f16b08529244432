#!/bin/sh
# tonvex-render against FluidSynth on the same songs, one job each: what rendering a corpus costs
# with each core of tonvex and with what a corpus renderer would otherwise pick, FluidSynth with
# Debian's OPL3 SoundFont (opl3-soundfont).
#
#   sh bench/fluidsynth.sh [BUILD_DIR] [SONG.mid ...]      (default build-bench)
#
# Without songs: Freedoom's E1M2 (D_E1M2 of freedoom1.wad, by bench/freedoom-songs.py), the demo
# song, the dense song and an OpenTTD song. For each song and each tool, the median of REPEATS (5)
# runs, one after the other, of
#   tonvex-render --format=wav --jobs=1 --emulator=CORE     for each core of EMULATORS
#   fluidsynth -ni -q -F OUT.wav -r 44100 OPL-3_FM_128M.sf2 SONG.mid
# in wall time and in processor time (user + system, GNU time), with the length of the audio
# each wrote (tonvex plays a looping song's loop once more and fades it; FluidSynth plays the
# file once) and the speed in seconds of audio per second of wall time.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
[ $# -gt 0 ] && shift
repeats="${REPEATS:-5}"
emulators="${EMULATORS:-nuked nuked-reference fast}"
soundfont="${SOUNDFONT:-/usr/share/sounds/sf2/OPL-3_FM_128M.sf2}"
render="$build/render/tonvex-render"
for tool in "$render" /usr/bin/time; do
    [ -x "$tool" ] || { echo "fluidsynth.sh: $tool is missing (GNU time is Debian's 'time' package)" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "fluidsynth.sh: no fluidsynth (Debian's fluidsynth)" >&2; exit 1; }
[ -f "$soundfont" ] || { echo "fluidsynth.sh: no $soundfont (Debian's opl3-soundfont)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvex-fluidsynth.XXXXXX")"
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    python3 "$here/freedoom-songs.py" "$work/freedoom" /usr/share/games/doom/freedoom1.wad >/dev/null
    python3 "$here/make-dense-song.py" "$work/dense-song.mid"
    set -- "$work/freedoom/d_e1m2.mid" "$here/../examples/tonvex-demo.mid" "$work/dense-song.mid" \
        /usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid
fi

# median FILE: the middle line of a file of numbers, sorted.
median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# measure LABEL OUT.wav COMMAND...: REPEATS runs; prints "LABEL wall cpu audio".
measure() {
    label="$1"
    wav="$2"
    shift 2
    : >"$work/wall"
    : >"$work/cpu"
    i=0
    while [ "$i" -lt "$repeats" ]; do
        rm -f "$wav"
        /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" </dev/null || {
            echo "fluidsynth.sh: failed: $*" >&2
            cat "$work/stderr" >&2
            exit 1
        }
        tail -n 1 "$work/time" | awk '{ print $1 }' >>"$work/wall"
        tail -n 1 "$work/time" | awk '{ printf "%.2f\n", $2 + $3 }' >>"$work/cpu"
        i=$((i + 1))
    done
    audio=$(python3 -c "import sys, wave; w = wave.open(sys.argv[1]); print('%.1f' % (w.getnframes() / w.getframerate()))" "$wav")
    wall=$(median "$work/wall")
    printf '%-28s %-29s %7ss %7ss %7ss %7sx\n' "$name" "$label" "$wall" "$(median "$work/cpu")" "$audio" \
        "$(awk -v a="$audio" -v w="$wall" 'BEGIN { printf "%.1f", (w > 0 ? a / w : 0) }')"
}

echo "tonvex-render against FluidSynth, one job each, median of $repeats runs; $(nproc) threads, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%-28s %-29s %8s %8s %8s %8s\n' song tool wall cpu audio speed
for song in "$@"; do
    name=$(basename "$song" .mid)
    for core in $emulators; do
        measure "tonvex-render $core" "$work/out/$name.wav" \
            "$render" --format=wav --jobs=1 --force --emulator="$core" --out="$work/out" "$song"
    done
    measure "fluidsynth" "$work/fluidsynth.wav" fluidsynth -ni -q -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$song"
done
echo "wall and cpu: seconds for the whole run (process start, the SoundFont's loading, the file); audio: seconds"
echo "of sound written; speed: audio / wall."
