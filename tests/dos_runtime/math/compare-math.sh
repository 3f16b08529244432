#!/bin/sh
# Measures glibc's generic exp, log and sin, built as the DOS program builds them (32-bit i486 code,
# the x87 at 53-bit precision), against this machine's glibc on the player's arguments.
# Then the same code built for x86-64 without contraction against the i486 build.
# Usage: sh tests/dos_runtime/math/compare-math.sh [RANDOM_SAMPLES]
# Exit status: 1 if the i486 build differs from the system's glibc, 2 if from its own x86-64 build.
set -e
status=0
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$root/platform/dos/runtime/math/extract-glibc-math.sh" "$work/glibc"
for f in "$work"/glibc/*.c; do
    gcc -m32 -march=i486 -O2 -fno-pic -fno-pie -fcf-protection=none -ffp-contract=off -w \
        $(cat "$root/platform/dos/runtime/math/glibc-defines.txt") \
        -I"$root/platform/dos/runtime/math/glibc" -I"$work/glibc" -c "$f" -o "$f.o"
done
gcc -O2 -DREFERENCE "$root/tests/dos_runtime/math/MathCompare.c" -o "$work/reference" -lm
gcc -m32 -march=i486 -O2 -fno-pie -no-pie "$root/tests/dos_runtime/math/MathCompare.c" "$work"/glibc/*.o \
    -o "$work/candidate"
"$work/reference" "${1:-20000000}" | "$work/candidate" || status=1
echo "The same code built for x86-64 (SSE2, no contraction) as the reference:"
for f in "$work"/glibc/*.c; do
    gcc -O2 -ffp-contract=off -w $(cat "$root/platform/dos/runtime/math/glibc-defines.txt") \
        -I"$root/platform/dos/runtime/math/glibc" -I"$work/glibc" -c "$f" -o "$f.64.o"
done
gcc -O2 -DREFERENCE -DGENERIC_REFERENCE "$root/tests/dos_runtime/math/MathCompare.c" "$work"/glibc/*.64.o \
    -o "$work/generic-reference"
"$work/generic-reference" "${1:-20000000}" | "$work/candidate" || status=2
exit ${status:-0}
