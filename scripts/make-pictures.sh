#!/bin/sh
# Makes the README's pictures again from real runs:
# - doc/player-screen.png: build/tonvex playing the demo song on bank 8 in a tmux terminal of
#   80 x 25 (no sound card: --opl=none, in real time), the game woken by scripted keys, the pane
#   captured with its colours while the song plays and drawn cell by cell;
# - doc/web-page.png: the web page playing in headless chromium (its browser test's SCREENSHOT).
#   sh scripts/make-pictures.sh [terminal|web]      (default: both)
set -eu
cd "$(dirname "$0")/.."
what="${1:-both}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-pictures.XXXXXX")
socket="tonvex-pictures-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
if [ "$what" != web ]; then
    [ -x build/tonvex ] || sh scripts/build.sh
    # Ticks are the player's 1903 Hz: the keys move and turn the game's block from 1 s on; the
    # pane is captured at about 3 s of the song (it is 12 s long).
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "TERM=xterm-256color build/tonvex --opl=none --seconds=30 --keys=1900:a,2850:w,3800:aa,4750:s examples/tonvex-demo.mid 8"
    sleep 3.2
    tmux -L "$socket" capture-pane -e -p >"$work/screen.txt"
    tmux -L "$socket" kill-server
    grep -q 'FM instrument bank 8' "$work/screen.txt" || { echo "make-pictures: the player's screen was not captured" >&2; cat "$work/screen.txt" >&2; exit 1; }
    /usr/bin/python3 scripts/terminal-picture.py "$work/screen.txt" doc/player-screen.png 80 25
    echo "doc/player-screen.png"
fi
if [ "$what" != terminal ]; then
    SCREENSHOT="$PWD/doc/web-page.png" sh scripts/test-web.sh
    echo "doc/web-page.png"
fi
