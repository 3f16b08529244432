#!/bin/sh
# The Windows tests: builds the Linux programs and the Windows zip of the same tree, then runs
# tests/windows/ under Wine (a private prefix in build-windows/, its server stopped by the tests)
# against the Linux build: register streams, captures, renders, the DLL from C, texts and
# statuses, the screen in tmux, keys typed into Wine's console window, real time on SDL's disk
# driver and Ctrl-C.
set -e
cd "$(dirname "$0")/.."
sh scripts/build.sh
sh scripts/build-windows.sh
cd tests/windows
/usr/bin/python3 -m unittest -v test_windows
