#!/bin/sh
# The web page's size and speed in the system's headless chromium (bench/web-page.mjs): builds
# the page when build-web/site/ has none, writes the dense song into build-web/bench/ (outside
# the site, which the page is served from) and measures.
#   sh bench/web.sh [SECONDS] [SONG.mid ...]    (default: RUNS=12 runs of 10 s of the demo and the dense song)
set -e
cd "$(dirname "$0")/.."
[ -f build-web/site/tonvex-wasm.wasm ] || sh scripts/build-web.sh
mkdir -p build-web/bench
python3 bench/make-dense-song.py build-web/bench/dense-song.mid
[ -d node_modules/puppeteer-core ] || npm ci --no-audit --no-fund
node bench/web-page.mjs "$@"
