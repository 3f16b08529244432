#!/bin/sh
# The Windows build's figures (after sh scripts/build.sh and sh scripts/build-windows.sh): the
# zip's size, and render speed under Wine against the same render on Linux, the wall time of the
# best of REPEATS runs (default 3) of each, one job each:
#   render   tonvex-render --format=wav --loops=LOOPS (default 20) of the demo song, nuked and fast
#   player   tonvex --fast --wav for PLAY_SECONDS (default 300) of it
# Wine starts its server before the first run and keeps it until the end.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(tonvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package=$root/build-windows/tonvex-$version-win64
repeats=${REPEATS:-3}
loops=${LOOPS:-20}
seconds=${PLAY_SECONDS:-300}
work=$(mktemp -d)
export WINEPREFIX="$root/build-windows/wine-bench-prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml=d"
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/examples/tonvex-demo.mid" "$work/demo.mid"
wineserver -p 2>/dev/null || true
wine "$package/tonvex.exe" --version >/dev/null

best() {
    best=""
    for _ in $(seq "$repeats"); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
    done
    printf '%.2f' "$best"
}

echo "zip: $(wc -c <"$package.zip") bytes ($(du -sb "$package" | cut -f1) unpacked)"
cd "$work"
for emulator in nuked fast; do
    linux=$(best "$root/build/render/tonvex-render" --format=wav --loops="$loops" --jobs=1 --force \
        --emulator=$emulator --out=l demo.mid)
    windows=$(best wine "$package/tonvex-render.exe" --format=wav --loops="$loops" --jobs=1 --force \
        --emulator=$emulator --out=w demo.mid)
    audio=$(/usr/bin/python3 -c "import soundfile; print('%.0f' % soundfile.info('l/demo.wav').duration)")
    echo "render $emulator, $audio s of audio: Linux $linux s, Wine $windows s"
done
linux=$(best "$root/build/tonvex" --fast --seconds="$seconds" --wav=l.wav demo.mid 0)
windows=$(best wine "$package/tonvex.exe" --fast --seconds="$seconds" --wav=w.wav demo.mid 0)
echo "player --fast --wav, $seconds s: Linux $linux s, Wine $windows s"
