#!/bin/sh
# Serves the web page's site, build-web/site/ (made by scripts/build-web.sh), at
# http://127.0.0.1:PORT/ with Python's static file server, on this machine only.
#   sh scripts/serve-web.sh [PORT]      (default 8000)
set -e
cd "$(dirname "$0")/.."
port="${1:-8000}"
if [ ! -f build-web/site/index.html ] || [ ! -f build-web/site/tonvex-wasm.wasm ]; then
    echo "serve-web: no page in build-web/site/: run sh scripts/build-web.sh first" >&2
    exit 1
fi
echo "serve-web: http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
