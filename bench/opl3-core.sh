#!/bin/sh
# The exact OPL3 core alone against Debian's Nuked OPL3 (the reference it reproduces) and the fast
# DOSBox-derived core, on the register streams of real songs and of the dense stress song.
#
#   sh bench/opl3-core.sh [BUILD_DIR] [SONG.mid ...]
#
# For each song: captures its writes with `tonvex --fast --once --opl=none --opl-log`, takes the
# frames of the program's own render of it (--once --wav), then replays the writes into each core
# with tonvex-opl-replay at the same sample times (processor time of the emulation alone, the
# best of REPEATS runs), checks that the core's WAV is the reference's byte for byte, and counts
# the instructions of the emulation (callgrind, inside the replay only) over IR_SECONDS of song.
# Default songs: Freedoom's E1M2, E1M1 and E2M4 (Debian's freedoom package), the demo song, three
# OpenTTD songs and the dense song (build with -DTONVEX_BENCH=ON).
# Environment: REPEATS (default 3), RATE (44100), IR_SECONDS (20; 0 skips the counts).
set -e
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-bench}"
[ $# -gt 0 ] && shift
repeats="${REPEATS:-3}"
rate="${RATE:-44100}"
ir_seconds="${IR_SECONDS:-20}"
tonvex="$build/tonvex"
replay="$build/bench/tonvex-opl-replay"
for tool in "$tonvex" "$replay"; do
    if [ ! -x "$tool" ]; then
        echo "opl3-core.sh: $tool is missing (build with -DTONVEX_BENCH=ON)" >&2
        exit 1
    fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvex-opl3.XXXXXX")"
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    if [ -f /usr/share/games/doom/freedoom1.wad ]; then
        python3 "$here/freedoom-songs.py" "$work/freedoom" /usr/share/games/doom/freedoom1.wad >/dev/null 2>&1 || true
        for lump in d_e1m2 d_e1m1 d_e2m4; do
            [ -f "$work/freedoom/$lump.mid" ] && set -- "$@" "$work/freedoom/$lump.mid"
        done
    fi
    set -- "$@" "$here/../examples/tonvex-demo.mid"
    for song in chemistry_lab busy_schedule city_blues_redfarn; do
        [ -f "/usr/share/games/openttd/baseset/openmsx/$song.mid" ] && set -- "$@" "/usr/share/games/openttd/baseset/openmsx/$song.mid"
    done
    [ -f "$build/bench/dense-song.mid" ] && set -- "$@" "$build/bench/dense-song.mid"
fi

# best CORE LOG FRAMES: the least emulation time of the core's replays (the replay prints "render <s> s").
best() {
    i=0
    while [ "$i" -lt "$repeats" ]; do
        "$replay" "$2" "$3" --emulator="$1" --rate="$rate" | sed -n 's/.*render \([0-9.]*\) s.*/\1/p'
        i=$((i + 1))
    done | sort -n | head -n 1
}

instructions() {
    valgrind --tool=callgrind --toggle-collect='*replay(*' --callgrind-out-file="$work/callgrind.out" "$@" \
        >/dev/null 2>"$work/valgrind" </dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind"
}

echo "The cores alone at $rate Hz: processor seconds (best of $repeats) and instructions (callgrind, $ir_seconds s of song)"
printf '%-20s %7s %9s %9s %9s %6s %6s %14s %14s %14s %6s %6s\n' song seconds reference exact fast ref/ex fast/ex \
    ir-reference ir-exact ir-fast ref/ex fast/ex
for song in "$@"; do
    name="$(basename "$song" .mid)"
    "$tonvex" --fast --once --opl=none --opl-log="$work/$name.log" "$song" >/dev/null 2>&1 </dev/null
    "$tonvex" --fast --once --rate="$rate" --wav="$work/$name.wav" "$song" >/dev/null 2>&1 </dev/null
    frames=$(( ($(wc -c <"$work/$name.wav") - 44) / 4 ))
    "$replay" "$work/$name.log" "$frames" --emulator=nuked --rate="$rate" --wav="$work/exact.wav" >/dev/null
    "$replay" "$work/$name.log" "$frames" --emulator=nuked-reference --rate="$rate" --wav="$work/reference.wav" >/dev/null
    if ! cmp -s "$work/exact.wav" "$work/reference.wav"; then
        echo "opl3-core.sh: the exact core's WAV of $name is not the reference's" >&2
        exit 1
    fi
    reference="$(best nuked-reference "$work/$name.log" "$frames")"
    exact="$(best nuked "$work/$name.log" "$frames")"
    fast="$(best fast "$work/$name.log" "$frames")"
    irr=0 ire=0 irf=0
    if [ "$ir_seconds" != 0 ] && command -v valgrind >/dev/null 2>&1; then
        irFrames=$(( ir_seconds * rate < frames ? ir_seconds * rate : frames ))
        irr="$(instructions "$replay" "$work/$name.log" "$irFrames" --emulator=nuked-reference --rate="$rate")"
        ire="$(instructions "$replay" "$work/$name.log" "$irFrames" --emulator=nuked --rate="$rate")"
        irf="$(instructions "$replay" "$work/$name.log" "$irFrames" --emulator=fast --rate="$rate")"
    fi
    awk -v n="$name" -v f="$frames" -v rate="$rate" -v r="$reference" -v e="$exact" -v q="$fast" \
        -v ir="$irr" -v ie="$ire" -v iq="$irf" 'BEGIN {
        printf "%-20s %6.1fs %8.3fs %8.3fs %8.3fs %6.2f %6.2f %14.0f %14.0f %14.0f %6.2f %6.2f\n", n, f / rate, r, e, q,
            (e > 0 ? r / e : 0), (e > 0 ? q / e : 0), ir, ie, iq, (ie > 0 ? ir / ie : 0), (ie > 0 ? iq / ie : 0)
    }'
done
echo "seconds = the song's length; reference = Debian's Nuked OPL3, exact = the project's core (the"
echo "same WAV, checked), fast = the DOSBox-derived core; ref/ex and fast/ex: how many times faster the exact core is."
