"""The Linux player on a pseudo-terminal of 80 x 25, and the screen a terminal shows of what it
wrote: characters with their PC text attributes, for comparison with the DOS screen."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios

# The ANSI foreground colours the player emits for the 16 PC attributes.
_ATTRIBUTE_OF_ANSI = {code: attribute for attribute, code in
                      enumerate([30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97])}
DEFAULT_ATTRIBUTE = 7  # the terminal's own colour, as a DOS screen's usual grey


class TerminalScreen:
    def __init__(self, columns=80, rows=25):
        self.columns, self.rows = columns, rows
        self.cells = [[(ord(" "), DEFAULT_ATTRIBUTE)] * columns for _ in range(rows)]
        self.column = self.row = 0
        self.attribute = DEFAULT_ATTRIBUTE
        self.pending_wrap = False

    def _line_feed(self):
        if self.row + 1 < self.rows:
            self.row += 1
        else:
            self.cells = self.cells[1:] + [[(ord(" "), DEFAULT_ATTRIBUTE)] * self.columns]

    def _sequence(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
        n = max(numbers[0], 1)
        if final == "m":
            for code in numbers:
                self.attribute = DEFAULT_ATTRIBUTE if code == 0 else _ATTRIBUTE_OF_ANSI.get(code, self.attribute)
            return
        if final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row = min(self.rows - 1, self.row + n)
        elif final == "C":
            self.column = min(self.columns - 1, self.column + n)
        elif final == "D":
            self.column = max(0, self.column - n)
        elif final == "G":
            self.column = min(self.columns - 1, n - 1)
        else:
            return
        self.pending_wrap = False

    def feed(self, data):
        i = 0
        while i < len(data):
            c = data[i]
            if c == 0x1B and i + 1 < len(data) and data[i + 1] == ord("["):
                j = i + 2
                while j < len(data) and not (0x40 <= data[j] <= 0x7E):
                    j += 1
                if j >= len(data):
                    break
                params = data[i + 2:j].decode("latin-1")
                if not params.startswith("?"):
                    self._sequence(params, chr(data[j]))
                i = j + 1
                continue
            if c == ord("\r"):
                self.column = 0
                self.pending_wrap = False
            elif c == ord("\n"):
                self._line_feed()
                self.pending_wrap = False
            elif c == ord("\t"):
                self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
            elif c >= 0x20:
                if self.pending_wrap:
                    self.column = 0
                    self._line_feed()
                    self.pending_wrap = False
                self.cells[self.row][self.column] = (c, self.attribute)
                if self.column + 1 < self.columns:
                    self.column += 1
                else:
                    self.pending_wrap = True
            i += 1

    def text(self):
        return ["".join(chr(ch) for ch, _ in row).rstrip() for row in self.cells]


def run_in_terminal(arguments, timeout=120, columns=80, rows=25):
    """Runs a program with a pseudo-terminal as all three standard streams; returns
    (exit status, the screen, everything it wrote)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    mode = termios.tcgetattr(slave)
    mode[1] |= termios.OPOST | termios.ONLCR
    termios.tcsetattr(slave, termios.TCSANOW, mode)
    process = subprocess.Popen(arguments, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    transcript = bytearray()
    while True:
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            process.kill()
            raise AssertionError("%s did not finish" % arguments)
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        transcript += chunk
    os.close(master)
    status = process.wait(timeout)
    screen = TerminalScreen(columns, rows)
    screen.feed(bytes(transcript))
    return status, screen, bytes(transcript)
