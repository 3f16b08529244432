#!/bin/sh
# Builds the web page into build-web/site/: the library compiled to WebAssembly with Debian's
# emscripten, tonvex's own exact OPL3 core with it, and the page's own files, with the licence,
# the banks' notice and the demo song, alone in that folder, which can be copied as it is to any
# static host. The build's own files stay beside it in build-web/. The other two cores (Debian's
# Nuked OPL3, the exact core's reference, and the fast one) are compiled from Debian's source
# package of adplug, the version the native build links, fetched by apt-get with an apt
# configuration of its own (scripts/debian-source.sh; its deb-src list, state and cache live in
# build-web/apt/), so the machine's apt set-up is left untouched. Prints the site's size, whole
# and gzip-compressed.
set -e
cd "$(dirname "$0")/.."
root="$(pwd)"
out="$root/build-web"
apt_dir="$out/apt"

# Debian's emscripten runs its optimiser under node, which finds Debian's acorn only here.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
# emcc compiles its own helpers with as many processes as this allows (the machine is shared).
export EMCC_CORES="${EMCC_CORES:-6}"

version="$(dpkg-query -W -f '${source:Version}' libadplug-dev 2>/dev/null || true)"
source_dir="$out/adplug-source"
stamp="$source_dir/version"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$version" ]; then
    rm -rf "$apt_dir" "$source_dir"
    # The version the native build links, when its package is installed; else the newest.
    . scripts/debian-source.sh
    debian_source "$apt_dir" "$source_dir" "adplug${version:+=$version}"
    echo "$version" >"$stamp"
fi
adplug_src="$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name 'adplug-*' | head -n 1)"
[ -f "$adplug_src/src/nukedopl.c" ] || { echo "build-web: no adplug source in $source_dir" >&2; exit 1; }

emcmake cmake -S web -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release -DTONVEX_SOURCE_DIR="$root" \
    -DADPLUG_SOURCE_DIR="$adplug_src/src" >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
cmake --build "$out/wasm" -j6

# The site, made afresh: the page's static files beside the module, the licence and the banks'
# notice that its footer links to (they go wherever the module goes), and the demo song for links
# to open. Nothing else: apt's state, adplug's source, CMake's files and logs, and the benchmarks'
# songs (bench/) stay in build-web/, outside the site.
page="index.html style.css page.js engine-worker.js output-worklet.js"
module="tonvex-wasm.js tonvex-wasm.wasm"
site="$out/site"
rm -rf "$site"
mkdir -p "$site/songs"
for file in $page; do cp "web/$file" "$site/"; done
for file in $module; do cp "$out/wasm/$file" "$site/"; done
cp COPYING "$site/COPYING.txt"
cp fm/banks/NOTICE "$site/NOTICE.txt"
cp examples/tonvex-demo.mid "$site/songs/"
# The page as builds before the site's folder left it, among the intermediates.
for file in $page $module; do rm -f "$out/$file"; done
rm -rf "$out/songs"
cd "$site"
echo "build-web: $(cat $page $module | wc -c) bytes, $(cat $page $module | gzip -9 | wc -c) gzip-compressed"

