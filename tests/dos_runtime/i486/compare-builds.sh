#!/bin/sh
# Runs the stand-in main (platform/dos/runtime/linkcheck/) built twice: for DOS (the i486 core and
# runtime, here under Linux through LinuxDosStart.cpp) and for Linux (x86-64 with glibc, from the
# main build's libraries), on the start-up's cases and on songs with their register writes, and
# compares standard output, standard error and the exit status.
# Usage: sh tests/dos_runtime/i486/compare-builds.sh MAIN_BUILD_FOLDER [SECONDS]
# Exit status: 0 when every run is the same, 1 when one differs, 2 when a build fails.
set -u
if [ "${1:-}" = --one ]; then
    # One case: --one WORK ARGUMENTS...
    work=$2
    shift 2
    run=$(mktemp -d "$work/run.XXXXXX")
    (cd "$run" && "$work/linux" "$@" >"$run/linux.out" 2>"$run/linux.err" </dev/null); linuxStatus=$?
    (cd "$run" && "$work/dos/tonvex-dos-linux" "$@" >"$run/dos.out" 2>"$run/dos.err" </dev/null); dosStatus=$?
    if [ $linuxStatus -ne $dosStatus ] || ! cmp -s "$run/linux.out" "$run/dos.out" ||
        ! cmp -s "$run/linux.err" "$run/dos.err"; then
        echo "DIFFERS: $* (status $linuxStatus, $dosStatus): $(cmp "$run/linux.out" "$run/dos.out" 2>&1 | head -n 1)" \
            "$(cmp "$run/linux.err" "$run/dos.err" 2>&1 | head -n 1)"
    else
        echo "same: $*"
    fi
    rm -rf "$run"
    exit 0
fi
root=$(cd "$(dirname "$0")/../../.." && pwd)
main=$1
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$root/scripts/build-dos.sh" "$work/dos" -DTONVEX_DOS_LINUX_RUN=ON >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 2; }
flags=""
nm "$main/libtonvex.a" 2>/dev/null | grep -q __asan_ && flags="-fsanitize=address,undefined"
g++ -O2 -std=c++20 $flags -I"$root" -I"$root/include" "$root/platform/dos/runtime/linkcheck/LinkCheckMain.cpp" \
    "$main/libtonvex_program.a" "$main/libtonvex.a" -o "$work/linux" || exit 2

{
    echo ""
    echo "MISSING.MID"
    echo "MISSING.MID 8"
    echo "$root/examples/tonvex-demo.mid 999"
    songs="$root/examples/*.mid $root/fuzz/seeds/* $root/fuzz/regressions/*"
    # Real songs where Debian's openttd-openmsx is installed (scripts/install-deps.sh installs it).
    for song in $(ls /usr/share/games/openttd/baseset/openmsx/*.mid 2>/dev/null | head -n 4); do
        songs="$songs $song"
    done
    for song in $songs; do
        [ -f "$song" ] || continue
        echo "--registers=$seconds $song 0"
        echo "--registers=$seconds $song 8"
        echo "--registers=$seconds $song 5 1 2"
    done
} > "$work/cases"
# (No trailing blank: xargs -L would join the next line to it.)
while read -r line; do
    echo "--one $work${line:+ $line}"
done < "$work/cases" | xargs -P "$(nproc)" -L 1 sh "$0" > "$work/results"
grep DIFFERS "$work/results"
runs=$(wc -l < "$work/results")
differing=$(grep -c DIFFERS "$work/results")
echo "the i486 build and the x86-64 build: $((runs - differing)) of $runs runs the same"
[ "$runs" -eq "$(wc -l < "$work/cases")" ] && [ "$differing" -eq 0 ]
