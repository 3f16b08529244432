#!/bin/sh
# What library players in threads of one program cost each other: two players rendering the same
# song one after the other in one thread, then together in two threads, for each emulator core
# (tonvex-library-render, best of REPEATS wall times).
#   sh bench/library-threads.sh [BUILD_DIR] [SONG.mid ...]     (default build-bench; the demo song
#                                                                and the dense song)
# THREAD_SECONDS (60) of each song; EMULATORS ("nuked fast"), REPEATS (3) from the environment.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-bench}"
[ $# -gt 0 ] && shift
tool="$build/bench/tonvex-library-render"
[ -x "$tool" ] || { echo "library-threads.sh: $tool is missing (build with -DTONVEX_BENCH=ON)" >&2; exit 1; }
if [ $# -eq 0 ]; then
    set -- "$here/../examples/tonvex-demo.mid" "$build/bench/dense-song.mid"
fi
seconds=${THREAD_SECONDS:-60}
repeats=${REPEATS:-3}
emulators=${EMULATORS:-"nuked fast"}
frames=$((seconds * 44100))

best() {  # the best wall seconds of $repeats runs of the tool with these arguments
    bestTime=""
    for r in $(seq 1 "$repeats"); do
        t=$("$tool" "$@" | sed -n 's/.*wall \([0-9.]*\) s.*/\1/p')
        [ -n "$t" ] || { echo "library-threads.sh: failed: $tool $*" >&2; exit 1; }
        if [ -z "$bestTime" ] || [ "$(awk "BEGIN { print ($t < $bestTime) }")" = 1 ]; then bestTime=$t; fi
    done
    echo "$bestTime"
}

echo "Library players in threads: $seconds s of song each, best of $repeats wall times, $(nproc) threads, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%-12s %-6s %10s %12s %10s %9s\n' song core "one" "two in turn" "together" "ratio"
for song in "$@"; do
    name="$(basename "$song" .mid)"
    for core in $emulators; do
        one=$(best "$song" "$frames" --emulator="$core")
        turn=$(best "$song" "$frames" --emulator="$core" --players=2)
        together=$(best "$song" "$frames" --emulator="$core" --players=2 --together)
        awk -v n="$name" -v c="$core" -v o="$one" -v s="$turn" -v t="$together" \
            'BEGIN { printf "%-12s %-6s %9.2fs %11.2fs %9.2fs %9.2f\n", n, c, o, s, t, t / s }'
    done
done
echo "one = one player alone; two in turn = two players one after the other in one thread;"
echo "together = the two in two threads at once; ratio = together / in turn (1.00: the threads gain nothing)."
