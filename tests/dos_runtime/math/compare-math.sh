#!/bin/sh
# Measures glibc's generic exp, log and sin, built as the DOS program builds them (32-bit i486 code,
# the x87 at 53-bit precision), against this machine's glibc on the player's arguments ("system"),
# and against the same code built for x86-64 without contraction ("generic"): the implementation
# both builds could share.
# Usage: sh tests/dos_runtime/math/compare-math.sh [RANDOM_SAMPLES] [system|generic|both]
# Exit status: 0 when every compared result is the same, 1 when one differs, 2 when a build fails.
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
samples=${1:-20000000}
which=${2:-both}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {
    sh "$root/platform/dos/runtime/math/extract-glibc-math.sh" "$work/glibc" &&
    for f in "$work"/glibc/*.c; do
        gcc -m32 -march=i486 -O2 -fno-pic -fno-pie -fcf-protection=none -ffp-contract=off -w \
            $(cat "$root/platform/dos/runtime/math/glibc-defines.txt") \
            -I"$root/platform/dos/runtime/math/glibc" -I"$work/glibc" -c "$f" -o "$f.o" &&
        gcc -O2 -ffp-contract=off -w $(cat "$root/platform/dos/runtime/math/glibc-defines.txt") \
            -I"$root/platform/dos/runtime/math/glibc" -I"$work/glibc" -c "$f" -o "$f.64.o" || return 1
    done &&
    gcc -m32 -march=i486 -O2 -fno-pie -no-pie "$root/tests/dos_runtime/math/MathCompare.c" "$work"/glibc/*.c.o \
        -o "$work/candidate" &&
    gcc -O2 -DREFERENCE "$root/tests/dos_runtime/math/MathCompare.c" -o "$work/system" -lm &&
    gcc -O2 -DREFERENCE -DGENERIC_REFERENCE "$root/tests/dos_runtime/math/MathCompare.c" "$work"/glibc/*.64.o \
        -o "$work/generic"
}
build || exit 2
status=0
if [ "$which" != generic ]; then
    echo "Against this machine's glibc:"
    "$work/system" "$samples" | "$work/candidate" || status=1
fi
if [ "$which" != system ]; then
    echo "Against the same code built for x86-64 (SSE2, no contraction):"
    "$work/generic" "$samples" | "$work/candidate" || status=1
fi
exit $status
