#!/bin/sh
# Builds the DOS program, build-dos/TONVEX.EXE, with LOOPTIME.EXE (the same program that reports its
# loop's timing, for the benchmark) and PROBE.EXE (the start-up under a test program of its own).
# Needs what scripts/install-deps.sh installs.
# Usage: sh scripts/build-dos.sh [BUILD_FOLDER [CMAKE_OPTIONS...]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-dos}
[ $# -gt 0 ] && shift
upstream=$build/upstream
mkdir -p "$upstream"

# The few files compiled out of Debian's gcc and glibc sources, unpacked once.
if [ ! -f "$upstream/libstdc++/.complete" ]; then
    archive=$(ls /usr/src/gcc-12/gcc-12*.tar.xz 2>/dev/null | head -n 1)
    if [ -z "$archive" ]; then
        echo "gcc-12-source is missing (/usr/src/gcc-12): sh scripts/install-deps.sh" >&2
        exit 1
    fi
    mkdir -p "$upstream/libstdc++"
    tar -xJf "$archive" -C "$upstream/libstdc++" --strip-components=4 --wildcards '*/libstdc++-v3/src/c++98/tree.cc'
    touch "$upstream/libstdc++/.complete"
fi
sh "$root/platform/dos/runtime/math/extract-glibc-math.sh" "$upstream/glibc"

cmake -S "$root/platform/dos" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/platform/dos/i486-dos.cmake" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "built $build/TONVEX.EXE ($(wc -c < "$build/TONVEX.EXE") bytes)"
