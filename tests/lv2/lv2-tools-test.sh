#!/bin/sh
# The installed bundle as the LV2 command-line tools see it: lv2ls lists the plugin, lv2info
# shows its ports and the 52 banks named as `tonvex` lists them, the Turtle gives the release's
# version and the licence, lv2_validate finds no error.
#   lv2-tools-test.sh BUILD_DIR CMAKE
set -eu
build=$1 cmake=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-lv2-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "lv2 tools test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" --component lv2 >/dev/null
bundle="$work/prefix/lib/lv2/tonvex.lv2"
for f in manifest.ttl tonvex.ttl tonvex.so; do
    [ -f "$bundle/$f" ] || fail "$bundle/$f is not installed"
done
export LV2_PATH="$work/prefix/lib/lv2"

[ "$(lv2ls)" = "urn:tonvex:synth" ] || fail "lv2ls lists '$(lv2ls)'"

lv2info urn:tonvex:synth >"$work/info" || fail "lv2info failed"
for symbol in midi_in out_left out_right bank four_op emulator gain; do
    grep -q "^[[:space:]]*Symbol:[[:space:]]*$symbol\$" "$work/info" || fail "lv2info shows no port $symbol"
done
grep -q "Bundle:.*$bundle/" "$work/info" || fail "lv2info did not find the installed bundle"
# The program's bank list ("   5 = DMX (Doom ...)") against the scale points ('5 = "DMX (Doom ..."').
"$build/tonvex" 2>&1 | sed -n 's/^ *\(Banks: \)\{0,1\}\([0-9][0-9]*\) = \(.*\)$/\2 = "\3"/p' >"$work/banks"
[ "$(wc -l <"$work/banks")" -eq 52 ] || fail "the program lists $(wc -l <"$work/banks") banks"
# The bank port's block: from its "Port 3:" line to the next port.
awk '/^[[:space:]]*Port [0-9]+:/ { inBank = ($2 == "3:") } inBank' "$work/info" |
    sed -n 's/^[[:space:]]*\([0-9][0-9]*\) = \(".*"\)$/\1 = \2/p' | sort -n >"$work/points"
sort -n "$work/banks" >"$work/banks.sorted"
cmp -s "$work/points" "$work/banks.sorted" || { diff "$work/banks.sorted" "$work/points" >&2; fail "the scale points are not the banks"; }

# The plugin's version is the release's (an even minor and micro: no development version, and minor
# 0 would mark the plugin experimental) and it names its licence, as the Turtle's triples say.
sordi "file://$bundle/tonvex.ttl" >"$work/triples" 2>/dev/null || fail "sordi cannot read tonvex.ttl"
triple() { sed -n "s|^<urn:tonvex:synth> <$1> \(.*\) \.\$|\1|p" "$work/triples"; }
version=$("$build/tonvex" --version) minor=${version#tonvex *.} micro=${minor#*.} minor=${minor%%.*}
integer='^^<http://www.w3.org/2001/XMLSchema#integer>'
[ "$(triple http://lv2plug.in/ns/lv2core#minorVersion)" = "\"$minor\"$integer" ] &&
    [ "$(triple http://lv2plug.in/ns/lv2core#microVersion)" = "\"$micro\"$integer" ] ||
    fail "the plugin's version is not $version: $(grep Version "$work/triples")"
[ "$minor" -ne 0 ] && [ $((minor % 2)) -eq 0 ] && [ $((micro % 2)) -eq 0 ] || fail "$version is no release for LV2"
[ "$(triple http://usefulinc.com/ns/doap#license)" = "<http://spdx.org/licenses/LGPL-2.1-or-later>" ] ||
    fail "the plugin names no licence"

lv2_validate "$bundle/manifest.ttl" "$bundle/tonvex.ttl" >"$work/validate" 2>&1 || fail "lv2_validate failed: $(cat "$work/validate")"
grep -q "Found 0 errors" "$work/validate" || fail "lv2_validate: $(cat "$work/validate")"
echo "lv2 tools test: lv2ls, lv2info (7 ports, 52 banks), version $minor.$micro, licence and lv2_validate all good"
