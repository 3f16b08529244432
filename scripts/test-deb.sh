#!/bin/sh
# The Debian packages as a user has them: builds them (scripts/build-deb.sh, lintian included),
# installs them with apt, and runs from where they were installed every program, the library (its
# example built with pkg-config, and with CMake against the shared and the static library), the
# plugin (lv2ls, lv2info, a short take of jalv on a JACK server of its own), the module (Debian's
# python3) and the manual pages (man); then purges them and checks that nothing they installed is
# left. Replaces an installation of these packages that was there before. As root (as CI runs
# it) or through sudo.
#   sh scripts/test-deb.sh
set -eu
if [ "$(id -u)" -ne 0 ]; then
    exec sudo sh "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH" DEBIAN_FRONTEND=noninteractive
packages="tonvex libtonvex1 libtonvex-dev tonvex-lv2 python3-tonvex tonvex-dos"
version=$(sed -n 's/^project(tonvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-deb.XXXXXX")
pids=""
cleanup() {
    exec 3>&-
    # The newest first: jalv and the sequencer before their JACK server.
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # shellcheck disable=SC2086
    apt-get purge -y $packages >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "deb test: $*" >&2; exit 1; }
started=$(date +%s)

sh "$root/scripts/build-deb.sh" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log"; fail "the packages did not build"; }
built=$(date +%s)
# Every package built, as the guide installs them: the six and their debugging symbols.
debs=$(ls "$root"/build-deb/*.deb)
built_packages=$(for deb in $debs; do dpkg-deb -f "$deb" Package; done)
for package in $packages; do
    echo "$built_packages" | grep -qx "$package" || fail "$package was not built"
done
# shellcheck disable=SC2086
apt-get install -y $debs >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
for package in $built_packages; do
    dpkg-query -L "$package" >>"$work/installed"
done
cd "$work"

# The largest sample of a 16-bit WAV file; an emulated chip that plays nothing gives 0.
peak() {
    python3 -c 'import sys, wave, numpy
with wave.open(sys.argv[1]) as w: print(int(numpy.abs(numpy.frombuffer(w.readframes(w.getnframes()), "<i2").astype(int)).max()))' "$1"
}
audible() { [ "$(peak "$1")" -gt 100 ] || fail "$2 is silent"; }

# The programs, found on the PATH.
for program in tonvex tonvex-render tonvex-synth tonvex-banks tonvex-render-merge; do
    [ "$(command -v $program)" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
[ "$(tonvex --version)" = "tonvex $version" ] || fail "tonvex --version says '$(tonvex --version)'"
[ "$(tonvex-render --version)" = "tonvex-render $version" ] || fail "tonvex-render --version says '$(tonvex-render --version)'"
examples=/usr/share/doc/tonvex/examples
mkdir songs && cp "$examples/tonvex-demo.mid" songs/demo.mid
tonvex --fast --once --wav=program.wav songs/demo.mid 8 >tonvex.out 2>&1 </dev/null || { cat tonvex.out; fail "tonvex failed"; }
audible program.wav "tonvex --wav"
echo songs/demo.mid >corpus.list
tonvex-render --from=corpus.list --out=rendered --format=wav --report=report.jsonl >render.out 2>&1 ||
    { cat render.out; fail "tonvex-render failed"; }
audible rendered/songs/demo.wav "tonvex-render's WAV"
[ "$(tonvex-render-merge corpus.list report.jsonl)" = "1 listed: 1 rendered, 0 skipped, 0 failed, 0 missing" ] ||
    fail "tonvex-render-merge says '$(tonvex-render-merge corpus.list report.jsonl)'"
# Two notes as raw MIDI bytes: the synth plays them and rings out at the end of the file.
printf '\220\074\144\220\100\144' >notes.raw
tonvex-synth --input=notes.raw --output=none --wav=synth.wav >synth.out 2>&1 </dev/null || { cat synth.out; fail "tonvex-synth failed"; }
audible synth.wav "tonvex-synth's WAV"
[ "$(tonvex-banks --text | grep -c .)" -gt 52 ] || fail "tonvex-banks --text printed $(tonvex-banks --text | grep -c .) lines"

# The library: the example with pkg-config and with find_package(tonvex), shared and static, gives
# the program's WAV.
cc -std=c99 -Wall -Wextra -Werror "$examples/render-wav.c" $(pkg-config --cflags --libs tonvex) -o render-pkg-config
mkdir static && cat >static/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(tonvex_static_example LANGUAGES C CXX)
find_package(tonvex REQUIRED)
add_executable(render-wav $examples/render-wav.c)
target_link_libraries(render-wav PRIVATE tonvex::tonvex_static)
CMAKE
for example in shared:"$examples" static:static; do
    cmake -S "${example#*:}" -B "build-${example%%:*}" >cmake.out 2>&1 && cmake --build "build-${example%%:*}" >>cmake.out 2>&1 ||
        { cat cmake.out; fail "the ${example%%:*} CMake example did not build"; }
done
ldd build-static/render-wav | grep -q libtonvex && fail "the static example links libtonvex.so"
for example in ./render-pkg-config build-shared/render-wav build-static/render-wav; do
    "$example" songs/demo.mid example.wav 8 >example.out || fail "$example failed"
    cmp -s program.wav example.wav || fail "$example's WAV differs from the program's"
done

# The plugin: the LV2 tools find it where hosts look, and jalv plays notes on it.
[ "$(env -u LV2_PATH lv2ls)" = "urn:tonvex:synth" ] || fail "lv2ls lists '$(env -u LV2_PATH lv2ls)'"
env -u LV2_PATH lv2info urn:tonvex:synth | grep -q "Bundle: *file:///usr/lib/lv2/tonvex.lv2/" ||
    fail "lv2info does not find the bundle in /usr/lib/lv2"
export JACK_DEFAULT_SERVER="tonvex-deb-$$" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >jackd.log 2>&1 &
pids="$! $pids"
# Each step waits for the one before it: the server, jalv's ports, the sequencer's connection.
wait_for() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -lt 100 ] || { cat jackd.log jalv.log 2>/dev/null; fail "no $*"; }
        sleep 0.2
    done
}
has_port() { jack_lsp "$1" 2>/dev/null | grep -qx "$1"; }
wait_for jack_lsp
mkfifo jalv.in
env -u LV2_PATH jalv -x -n tvx urn:tonvex:synth <jalv.in >jalv.log 2>&1 &
pids="$! $pids"
exec 3>jalv.in  # jalv quits at the end of its input: held open until the test ends
wait_for has_port tvx:out_left
jack_midiseq seq 22050 0 60 11025 >midiseq.log 2>&1 3>&- &
pids="$! $pids"
wait_for jack_connect seq:out tvx:midi_in
jack_rec -f jalv.wav -d 2 tvx:out_left >rec.log 2>&1 || { cat rec.log; fail "jack_rec failed"; }
audible jalv.wav "jalv's take of the plugin"
exec 3>&-

# The module, in Debian's python3, renders tonvex-render's frames.
/usr/bin/python3 - rendered/songs/demo.wav <<'PY' || fail "the module's frames are not tonvex-render's"
import sys, wave
import tonvex
assert tonvex.__file__.startswith("/usr/lib/python3/dist-packages/"), tonvex.__file__
with wave.open(sys.argv[1]) as w:
    expected = w.readframes(w.getnframes())
assert tonvex.render("songs/demo.mid").tobytes() == expected
PY

# The manual pages, through man.
for page in tonvex tonvex-render tonvex-synth tonvex-banks tonvex-render-merge; do
    # tonvex-render-merge's page is a link to tonvex-render's, which man -w names.
    case $(man -w "$page" 2>&1) in
        /usr/share/man/man1/tonvex*.1.gz) ;;
        *) fail "man finds '$(man -w "$page" 2>&1)' for $page" ;;
    esac
    MANWIDTH=200 man -P cat "$page" 2>/dev/null | sed -n '/^NAME/{n;s/ - .*//;s/[ ,]\{1,\}/\n/g;p;q}' | grep -qx "$page" ||
        fail "man $page shows a page whose NAME does not name $page"
done
[ -f /usr/share/tonvex/dos/TONVEX.EXE ] && head -c 2 /usr/share/tonvex/dos/TONVEX.EXE | grep -q MZ ||
    fail "TONVEX.EXE is not in /usr/share/tonvex/dos"

# Purged, the packages leave nothing: no file, and no folder that no other package owns.
# shellcheck disable=SC2086
apt-get purge -y $packages >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge failed"; }
# shellcheck disable=SC2086
left=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' $built_packages 2>/dev/null | grep -v '^un ' || true)
[ -z "$left" ] || fail "dpkg still knows: $left"
grep -v '^/\.$' "$work/installed" | sort -u | while read -r path; do
    if [ -L "$path" ] || [ -f "$path" ]; then
        echo "$path"
    elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        echo "$path/"
    fi
done >"$work/left"
[ ! -s "$work/left" ] || { cat "$work/left"; fail "the purge left what the packages installed"; }
echo "deb test: $(echo $built_packages | wc -w) packages built ($((built - started)) s, lintian clean), installed, run and purged in $(($(date +%s) - started)) s"
