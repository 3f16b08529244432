#!/bin/sh
# The DOS tests: builds TONVEX.EXE and the Linux player it is compared with, then runs each test
# in a headless DOSBox of its own (register streams, screens, texts and statuses, the clock after
# the program, hostile files, the sound in real time).
set -e
cd "$(dirname "$0")/.."
sh scripts/build.sh
sh scripts/build-dos.sh
nasm -f bin tests/dos/screen-dump.asm -o build-dos/SCREEN.COM
nasm -f bin tests/dos/ticks.asm -o build-dos/TICKS.COM
nasm -f bin tests/dos/resident.asm -o build-dos/RESIDENT.COM
/usr/bin/python3 tests/dos/run_tests.py
