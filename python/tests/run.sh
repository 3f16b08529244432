#!/bin/sh
# Installs the module as a user would, into a virtual environment of its own made by Debian's
# python3, and runs its tests against tonvex-render of BUILD_DIR.
#   sh python/tests/run.sh BUILD_DIR
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-python.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$here/.." >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log"; exit 1; }
cd "$work"
TONVEX_RENDER="$build/render/tonvex-render" "$work/venv/bin/python" -m unittest discover -s "$here" -t "$here"
