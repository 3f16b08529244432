#!/bin/sh
# Builds tonvex twice, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer, and runs
# every test in both builds.
set -e
cd "$(dirname "$0")/.."
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTONVEX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
# A short fuzzing run of the loader and the whole playback path.
sh scripts/fuzz.sh 60 >build/fuzz-short.log 2>&1 || { tail -40 build/fuzz-short.log; exit 1; }
grep -E '^Done [0-9]+ runs' build/fuzz-short.log
ctest --test-dir build --output-on-failure -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
