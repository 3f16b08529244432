#!/usr/bin/python3
"""Draws a terminal screen captured with its colours (`tmux capture-pane -e -p`: text with SGR
escapes) as a PNG, a cell at a time in the PC's 16 text colours, with a monospace font.

    terminal-picture.py CAPTURE.txt OUT.png [COLUMNS ROWS]
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
# The PC's text palette: black, blue, green, cyan, red, magenta, brown, light grey, and the bright
# eight, in the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
ANSI = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
        (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
        (255, 85, 255), (85, 255, 255), (255, 255, 255)]
DEFAULT_FG, DEFAULT_BG = 7, 0


def colour(n):
    if n < 16:
        return ANSI[n]
    if n < 232:  # the 6x6x6 cube
        n -= 16
        return tuple((0, 95, 135, 175, 215, 255)[c] for c in (n // 36, n // 6 % 6, n % 6))
    return (8 + 10 * (n - 232),) * 3


def cells(text, columns, rows):
    """The screen as rows of (character, foreground, background, bold)."""
    fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
    screen = []
    for line in text.split("\n")[:rows]:
        row = []
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, bold, reverse = DEFAULT_FG, DEFAULT_BG, False, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        fg, bg = (codes[i + 2], bg) if c == 38 else (fg, codes[i + 2])
                        i += 2
                    elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                        i += 4  # true colour: not used by the player
                    i += 1
                continue
            for ch in token:
                cell_fg, cell_bg = (bg, fg) if reverse else (fg, bg)
                row.append((ch, cell_fg, cell_bg, bold))
        screen.append(row[:columns])
    while len(screen) < rows:
        screen.append([])
    return screen


def main():
    capture, out = sys.argv[1], sys.argv[2]
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (80, 25)
    font, bold_font = ImageFont.truetype(FONT, 14), ImageFont.truetype(BOLD, 14)
    left, top, right, bottom = font.getbbox("M")
    width, height = int(font.getlength("M") + 0.5), 17
    image = Image.new("RGB", (columns * width + 16, rows * height + 16), ANSI[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    with open(capture, encoding="utf-8", errors="replace") as f:
        screen = cells(f.read(), columns, rows)
    for y, row in enumerate(screen):
        for x, (ch, fg, bg, bold) in enumerate(row):
            px, py = 8 + x * width, 8 + y * height
            if bg != DEFAULT_BG:
                draw.rectangle([px, py, px + width - 1, py + height - 1], fill=colour(bg))
            if ch != " ":
                if bold and fg < 8:
                    fg += 8
                draw.text((px, py), ch, font=bold_font if bold else font, fill=colour(fg))
    image.save(out, optimize=True)


if __name__ == "__main__":
    main()
