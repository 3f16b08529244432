#!/bin/sh
# Fuzzes the MIDI loader and the whole playback path with libFuzzer (clang, ASan + UBSan).
#   sh scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
# FUZZ_TARGET picks the target: fuzz_midi_playback (default: any bytes and settings through the
# library's C interface), fuzz_display_playback (the program's way of playing, with the display
# and the game), fuzz_synth_messages (live MIDI bytes at any frames into a synth) or
# fuzz_opl3_differential (register writes between blocks of sound into the exact OPL3 core and
# Debian's Nuked OPL3, every sample compared); each runs in a folder of its own,
# build-fuzz/TARGET/, with its corpus and logs.
# The seed corpus is fuzz/seeds (plain, RIFF, every event kind, loop markers), the OPL3 target's
# fuzz/opl3-seeds (the chip's corners, fuzz/make-opl3-seeds.py); new inputs that libFuzzer finds go
# to its corpus. A crash, hang or leak leaves its input there as crash-* / timeout-* / leak-* /
# slow-unit-* (an input that took over a second): keep it as a regression fixture in
# fuzz/regressions/ (the OPL3 target's in fuzz/opl3-regressions/).
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVEX_FUZZ=ON -DTONVEX_TESTS=OFF >/dev/null
target="${FUZZ_TARGET:-fuzz_midi_playback}"
seeds=seeds
regressions=regressions
if [ "$target" = fuzz_opl3_differential ]; then
    seeds=opl3-seeds
    regressions=opl3-regressions
fi
cmake --build build-fuzz -j"$(nproc)" --target "$target"
mkdir -p "build-fuzz/$target/corpus" "fuzz/$regressions"
cd "build-fuzz/$target"
"../fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -report_slow_units=1 -print_final_stats=1 "$@" corpus "../../fuzz/$seeds" "../../fuzz/$regressions"
