#!/bin/sh
# Builds the runtime's portable logic as 32-bit i486 code and runs RuntimeOnI486.cpp on Linux.
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builtins=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.builtins-i386.a | head -n 1)
g++ -m32 -march=i486 -O2 -std=c++20 -fno-pie -no-pie -Wall -Wextra -I"$root" \
    "$root/tests/dos_runtime/i486/RuntimeOnI486.cpp" "$root/platform/dos/runtime/BigNumber.cpp" \
    "$root/platform/dos/runtime/DecimalDigits.cpp" "$root/platform/dos/runtime/FormatOutput.cpp" \
    "$root/platform/dos/runtime/Heap.cpp" "$root/platform/dos/runtime/NumberParsing.cpp" \
    "$builtins" -o "$work/runtime-on-i486"
"$work/runtime-on-i486"
