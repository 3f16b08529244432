#!/bin/sh
# Fuzzes the MIDI loader and the whole playback path with libFuzzer (clang, ASan + UBSan).
#   sh scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
# The seed corpus is fuzz/seeds (plain, RIFF, every event kind, loop markers); new inputs that
# libFuzzer finds go to build-fuzz/corpus. A crash, hang or leak leaves its input as
# build-fuzz/crash-* / timeout-* / leak-* / slow-unit-* (an input that took over a second): keep it
# as a regression fixture in fuzz/regressions/.
set -e
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVEX_FUZZ=ON -DTONVEX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_midi_playback
mkdir -p build-fuzz/corpus fuzz/regressions
cd build-fuzz
./fuzz/fuzz_midi_playback -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -report_slow_units=1 -print_final_stats=1 "$@" corpus ../fuzz/seeds ../fuzz/regressions
