#!/bin/sh
# Installs the build into a scratch prefix, builds the example against it with pkg-config and with
# find_package(tonvex), runs both and compares their WAV files with the program's.
#   install-test.sh BUILD_DIR SOURCE_DIR C_COMPILER [EXTRA_C_FLAGS]
set -eu
build=$1 source=$2 cc=$3 extra=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name tonvex.pc)")/..
for f in "$libdir/libtonvex.so" "$libdir/libtonvex.a" "$libdir/pkgconfig/tonvex.pc" \
         "$libdir/cmake/tonvex/tonvexConfig.cmake" "$prefix/include/tonvex/tonvex.h" \
         "$prefix/bin/tonvex" "$prefix/bin/tonvex-banks" "$prefix/bin/tonvex-render" \
         "$prefix/bin/tonvex-render-merge" "$prefix/share/man/man1/tonvex.1" "$prefix/share/man/man1/tonvex-banks.1" \
         "$prefix/share/man/man1/tonvex-render.1" "$prefix/share/man/man1/tonvex-render-merge.1" \
         "$prefix/share/doc/tonvex/NEWS.md" "$prefix/share/doc/tonvex/NOTICE" "$prefix/share/doc/tonvex/examples/render-wav.c" \
         "$prefix/share/doc/tonvex/examples/tonvex-demo.mid" "$prefix/share/doc/tonvex/examples/slurm/render-corpus.sh"; do
    [ -e "$f" ] || fail "$f is not installed"
done
cmp -s "$prefix/share/doc/tonvex/COPYING" "$source/COPYING" || fail "the licence is not installed"
version=$("$prefix/bin/tonvex" --version)
[ "$version" = "tonvex $(sed -n 's/^Version: //p' "$libdir/pkgconfig/tonvex.pc")" ] || fail "--version says '$version'"
# The renderer finds the installed shared library by itself.
[ "$(env -u LD_LIBRARY_PATH "$prefix/bin/tonvex-render" --version)" = "tonvex-render ${version#tonvex }" ] ||
    fail "the installed tonvex-render does not run"

# The header alone, as C99 and as C++.
printf '#include <tonvex/tonvex.h>\nint main(void) { return tonvex_bank_count() == 52 ? 0 : 1; }\n' >"$work/h.c"
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic -I"$prefix/include" -c "$work/h.c" -o "$work/h.o"
c++ -std=c++11 -Wall -Wextra -Werror -x c++ -I"$prefix/include" -c "$work/h.c" -o "$work/hpp.o"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $extra "$source/examples/render-wav.c" \
    $(pkg-config --cflags --libs tonvex) -o "$work/render-pkg-config"
cmake -S "$source/examples" -B "$work/example-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" >/dev/null
cmake --build "$work/example-build" >/dev/null

export LD_LIBRARY_PATH="$libdir"
for case in "examples/tonvex-demo.mid 0" "examples/tonvex-demo.mid 8" "fuzz/seeds/loop-markers.mid 51"; do
    set -- $case
    "$build/tonvex" --fast --once --wav="$work/program.wav" "$source/$1" "$2" >/dev/null 2>&1 </dev/null
    for example in "$work/render-pkg-config" "$work/example-build/render-wav"; do
        "$example" "$source/$1" "$work/example.wav" "$2" >"$work/example.out" || fail "$example $1 $2 failed"
        cmp -s "$work/program.wav" "$work/example.wav" || fail "$example: $1 bank $2 differs from the program's WAV"
    done
done
[ -s "$work/example.out" ] || fail "the example printed no summary"
echo "install test: installed files, header, pkg-config and find_package builds and their WAVs all good"
