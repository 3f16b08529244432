#!/bin/sh
# Builds tonvex twice, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer, and runs
# every test in both builds, then the Python module's tests.
set -e
cd "$(dirname "$0")/.."
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTONVEX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
# Short fuzzing runs: the library's interface, the program's playback with its display, the synth,
# the exact OPL3 core against its reference.
for target in fuzz_midi_playback fuzz_display_playback fuzz_synth_messages fuzz_opl3_differential; do
    FUZZ_TARGET=$target sh scripts/fuzz.sh 45 >build/fuzz-short.log 2>&1 || { tail -40 build/fuzz-short.log; exit 1; }
    echo "$target: $(grep -E '^Done [0-9]+ runs' build/fuzz-short.log)"
done
ctest --test-dir build --output-on-failure -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
# The Python module, installed by pip into a virtual environment as its users install it, built
# plainly and with the sanitizers.
sh python/tests/run.sh build
sh python/tests/run.sh build --sanitize
