#!/bin/sh
# Builds the web page and runs its browser test (tests/web/page-test.mjs) in the system's
# headless chromium, against the native program and bank compiler of build/ (built here when
# missing or old).
set -e
cd "$(dirname "$0")/.."
sh scripts/build-web.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j6 --target tonvex tonvex-banks >/dev/null
# puppeteer-core as the lock file has it; it drives /usr/bin/chromium and never fetches a browser.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
node tests/web/page-test.mjs
