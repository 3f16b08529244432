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
ctest --test-dir build --output-on-failure -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
