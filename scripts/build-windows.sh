#!/bin/sh
# Builds tonvex for 64-bit Windows with Debian's MinGW-w64: build-windows/tonvex-VERSION-win64/
# (the four programs, tonvex.dll with its import library and .def, the header, the README for
# Windows with the guides it names, the licence, the banks' notice and the list of changes) and
# its zip beside it. The libraries it links are
# cross-built first from Debian's source packages (scripts/build-windows-libraries.sh), once.
# Usage: sh scripts/build-windows.sh [BUILD_FOLDER]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${TONVEX_JOBS:-$(nproc)}
export TONVEX_JOBS=$jobs

sh "$root/scripts/build-windows-libraries.sh" "$build"
sh "$root/platform/dos/runtime/math/extract-glibc-math.sh" "$build/glibc-math" e_pow.c e_pow_log_data.c
adplug=$(find "$build/sources" -mindepth 1 -maxdepth 1 -type d -name 'adplug-*' | head -n 1)/src

cmake -S "$root/platform/windows" -B "$build/programs" -DCMAKE_TOOLCHAIN_FILE="$root/platform/windows/mingw-w64.cmake" \
    -DTONVEX_WINDOWS_PREFIX="$build/prefix" -DCMAKE_PREFIX_PATH="$build/prefix" -DTONVEX_GLIBC_MATH="$build/glibc-math" \
    -DADPLUG_SOURCE_DIR="$adplug" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
# The Linux build's optimisation (-O2), with its debugging information stripped from the zip.
cmake --build "$build/programs" -j"$jobs"

version=$(sed -n 's/^project(tonvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=tonvex-$version-win64
package=$build/$name
rm -rf "$package" "$package.zip"
mkdir -p "$package/include/tonvex" "$package/lib"
for program in tonvex tonvex-render tonvex-synth tonvex-banks; do
    cp "$build/programs/$program.exe" "$package/"
done
cp "$build/programs/tonvex.dll" "$package/"
cp "$build/programs/libtonvex.dll.a" "$build/programs/tonvex.def" "$package/lib/"
cp "$root/include/tonvex/tonvex.h" "$package/include/tonvex/"
# Text files as Windows's editors expect them; the guides the README names beside it in doc/.
mkdir -p "$package/doc"
for text in "doc/windows.md:README.txt" "COPYING:COPYING.txt" "NEWS.md:NEWS.txt" "fm/banks/NOTICE:NOTICE.txt" \
    doc/playing.md doc/rendering.md doc/synth.md doc/banks.md doc/library.md; do
    case $text in
    *:*) from=${text%%:*} to=${text#*:} ;;
    *) from=$text to=$text ;;
    esac
    sed 's/$/\r/' "$root/$from" >"$package/$to"
done
x86_64-w64-mingw32-strip "$package"/*.exe "$package"/tonvex.dll
(cd "$build" && python3 -c 'import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1] + ".zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, _, files in sorted(os.walk(sys.argv[1])):
        for f in sorted(files):
            z.write(os.path.join(folder, f))' "$name")
echo "build-windows: $package.zip ($(wc -c <"$package.zip") bytes)"
