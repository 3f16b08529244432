#!/bin/sh
# End-to-end render: how much of `tonvex --fast --wav` and of the library's render is the player and
# how much the OPL3 emulator.
#
#   sh bench/render.sh [BUILD_DIR] [SONG.mid ...]
#
# For each song: captures its register writes with --opl-log, then times (processor time,
# user + system, the best of REPEATS runs, by GNU time):
#   render    tonvex --fast --wav=... --seconds=PLAY_SECONDS
#   library   tonvex-library-render: the same frames through tonvex_render (loops -1), the same WAV
#   emulator  tonvex-opl-replay: the same writes into the same emulator at the same sample
#             times, writing the same WAV (both checked byte for byte), less its log parsing
#   player    tonvex --fast --opl=none: the player without any emulator
# and prints the player's share of the render, (render - emulator) / render, the goal being
# under 5 %, with the peak resident size of the render run. Then the register-write budget
# of each capture (bench/opl-log-stats.py).
# When valgrind is installed, the same comparison follows in instructions executed (callgrind),
# which a busy machine does not disturb, over IR_SECONDS of song, for each core of IR_EMULATORS:
# the program's whole run and the library's render (opening the song to closing the player)
# against the replay's emulation alone (making the chip, the writes, the sound and the WAV; not
# reading its log), with the goals of 1.10 and 1.05 (INSTRUCTIONS=0 skips it).
# Environment: PLAY_SECONDS (default 120), REPEATS (3), EMULATOR (nuked or fast), RATE (44100),
# IR_SECONDS (10), IR_EMULATORS ("nuked fast").
set -e
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-bench}"
[ $# -gt 0 ] && shift
seconds="${PLAY_SECONDS:-120}"
ir_seconds="${IR_SECONDS:-10}"
repeats="${REPEATS:-3}"
emulator="${EMULATOR:-nuked}"
rate="${RATE:-44100}"
tonvex="$build/tonvex"
replay="$build/bench/tonvex-opl-replay"
library="$build/bench/tonvex-library-render"
if [ $# -eq 0 ]; then
    set -- "$here/../examples/tonvex-demo.mid" "$build/bench/dense-song.mid"
fi
for tool in "$tonvex" "$replay" "$library" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "render.sh: $tool is missing (build with -DTONVEX_BENCH=ON; GNU time is Debian's 'time' package)" >&2
        exit 1
    fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/tonvex-render.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# timed NAME COMMAND...: one run; appends "<user+system seconds> <resident KiB>" to $work/NAME.times.
timed() {
    label="$1"
    shift
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null || {
        echo "render.sh: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    tail -n 1 "$work/time" | awk '{ printf "%.3f %d\n", $1 + $2, $3 }' >>"$work/$label.times"
}

# instructions [--toggle-collect=FUNCTION] COMMAND...: the instructions it executes (inside FUNCTION
# when given), counted by callgrind.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>"$work/valgrind" </dev/null
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind"
}

# best LABEL: the least time and the largest resident size of the runs.
best() {
    awk 'NR == 1 || $1 < t { t = $1 } $2 > m { m = $2 } END { printf "%.3f %d\n", t, m }' "$work/$1.times"
}

echo "Render of $seconds s of song at $rate Hz, emulator $emulator, best of $repeats runs (processor seconds)"
printf '%-12s %8s %9s %9s %7s %7s %8s %7s %8s %11s %11s\n' \
    song render library emulator ratio lib-ratio player share alone render-RSS player-RSS
for song in "$@"; do
    name="$(basename "$song" .mid)"
    "$tonvex" --fast --opl=none --opl-log="$work/$name.log" --seconds="$seconds" "$song" \
        >/dev/null 2>"$work/stderr" </dev/null || { cat "$work/stderr" >&2; exit 1; }
    rm -f "$work/render.times" "$work/library.times" "$work/replay.times" "$work/parse.times" "$work/alone.times"

    # The three kinds of run take turns, so that a busy machine slows them alike.
    i=0
    while [ "$i" -lt "$repeats" ]; do
        timed render "$tonvex" --fast --emulator="$emulator" --rate="$rate" --wav="$work/$name.wav" \
            --seconds="$seconds" "$song"
        frames=$(( ($(wc -c <"$work/$name.wav") - 44) / 4 ))
        timed replay "$replay" "$work/$name.log" "$frames" --wav="$work/$name.replay.wav" \
            --emulator="$emulator" --rate="$rate"
        # The replay's own line ends "parse <s> s, render <s> s": reading the text log is not emulation.
        sed -n 's/.*parse \([0-9.]*\) s.*/\1 0/p' "$work/stdout" >>"$work/parse.times"
        if ! cmp -s "$work/$name.wav" "$work/$name.replay.wav"; then
            echo "render.sh: the replay of $name does not give the render's WAV; the comparison is void" >&2
            exit 1
        fi
        timed library "$library" "$song" "$frames" --wav="$work/$name.library.wav" --emulator="$emulator" --rate="$rate"
        if ! cmp -s "$work/$name.wav" "$work/$name.library.wav"; then
            echo "render.sh: the library's render of $name does not give the program's WAV; the comparison is void" >&2
            exit 1
        fi
        timed alone "$tonvex" --fast --opl=none --seconds="$seconds" "$song"
        i=$((i + 1))
    done
    cp "$work/$name.log" "$work/keep-$name.log"

    render="$(best render)"
    libraryTime="$(best library)"
    replayed="$(best replay)"
    parsed="$(best parse)"
    alone="$(best alone)"
    awk -v n="$name" -v r="${render% *}" -v rr="${render#* }" -v l="${libraryTime% *}" -v e="${replayed% *}" \
        -v p="${parsed% *}" -v a="${alone% *}" -v ar="${alone#* }" 'BEGIN {
        e -= p
        ratio = e > 0 ? r / e : 0
        libraryRatio = e > 0 ? l / e : 0
        share = r > 0 ? 100 * (r - e) / r : 0
        alone = r > 0 ? 100 * a / r : 0
        printf "%-12s %7.3fs %8.3fs %8.3fs %7.3f %7.3f %7.3fs %6.1f%% %6.1f%% %7d KiB %7d KiB\n", n, r, l, e, ratio, \
            libraryRatio, r - e, share, alone, rr, ar
    }'
done
echo "ratio = render / emulator; lib-ratio = library / emulator; player = render - emulator;"
echo "share = player / render (the goal: under 5 %);"
echo "alone = the --opl=none run (the player without an emulator) / render; RSS = peak resident size."

# Processor time on a shared machine wanders by a few per cent; instruction counts do not.
if [ "${INSTRUCTIONS:-1}" != 0 ] && command -v valgrind >/dev/null 2>&1; then
    echo
    echo "Instructions executed (valgrind callgrind), $ir_seconds s of song:"
    printf '%-12s %-6s %15s %15s %15s %9s %9s %7s\n' song core program library emulator program/e library/e alone
    for core in ${IR_EMULATORS:-nuked fast}; do
        for song in "$@"; do
            name="$(basename "$song" .mid)"
            "$tonvex" --fast --opl=none --opl-log="$work/ir.log" --seconds="$ir_seconds" "$song" >/dev/null 2>&1 </dev/null
            "$tonvex" --fast --emulator="$core" --rate="$rate" --wav="$work/ir.wav" --seconds="$ir_seconds" "$song" \
                >/dev/null 2>&1 </dev/null
            frames=$(( ($(wc -c <"$work/ir.wav") - 44) / 4 ))
            r="$(instructions "$tonvex" --fast --emulator="$core" --rate="$rate" --wav="$work/ir.wav" \
                --seconds="$ir_seconds" "$song")"
            l="$(instructions --toggle-collect='*renderWithLibrary*' "$library" "$song" "$frames" \
                --wav="$work/ir.library.wav" --emulator="$core" --rate="$rate")"
            e="$(instructions --toggle-collect='*replay(*' "$replay" "$work/ir.log" "$frames" --wav="$work/ir.replay.wav" \
                --emulator="$core" --rate="$rate")"
            if ! cmp -s "$work/ir.wav" "$work/ir.replay.wav" || ! cmp -s "$work/ir.wav" "$work/ir.library.wav"; then
                echo "render.sh: the three WAV files of $name ($core) differ; the comparison is void" >&2
                exit 1
            fi
            a="$(instructions "$tonvex" --fast --opl=none --seconds="$ir_seconds" "$song")"
            awk -v n="$name" -v c="$core" -v r="$r" -v l="$l" -v e="$e" -v a="$a" 'BEGIN {
                share = r > 0 ? 100 * a / r : 0
                printf "%-12s %-6s %15.0f %15.0f %15.0f %9.4f %9.4f %6.1f%%\n", n, c, r, l, e, r / e, l / e, share
            }'
        done
    done
    echo "program = tonvex --fast --wav, the whole run; library = opening, rendering and closing one player,"
    echo "writing the same WAV; emulator = the replay's emulation alone (its log is read before it counts);"
    echo "the goals: program/e at most 1.10, library/e at most 1.05; alone = tonvex --opl=none / program."
fi

echo
echo "Register-write budget of the real chip (43 us a write on the ISA bus), from the same captures:"
for log in "$work"/keep-*.log; do
    name="$(basename "$log" .log)"
    echo "${name#keep-}:"
    python3 "$here/opl-log-stats.py" "$log" "$seconds" | sed 's/^/    /'
done
