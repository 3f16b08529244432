"""A headless DOSBox of its own for each DOS test: a folder as drive C, a batch of commands, the
emulated PC's settings, and what the run left behind (files, the screen, the sound card's output)."""

import os
import shutil
import subprocess
import tempfile

DOSBOX = shutil.which("dosbox") or "/usr/bin/dosbox"

# The DOS exit statuses a batch can tell apart, appended to RC<n>.TXT after command n: DOSBox's
# shell opens a redirection before it tests the IF, so each true test adds a line and the last
# line is the status.
_STATUS_PROBES = list(range(0, 11)) + [255]


def _conf(settings, autoexec):
    sections = {
        "sdl": {"fullscreen": "false", "output": "surface"},
        "dosbox": {"memsize": "16", "machine": "svga_s3"},
        "cpu": {"core": "normal", "cputype": "auto", "cycles": "fixed 50000"},
        "mixer": {"rate": "44100", "blocksize": "1024", "nosound": "false"},
        "sblaster": {"sbtype": "sb16", "sbbase": "220", "irq": "7", "oplmode": "opl3", "oplrate": "44100"},
        "speaker": {"pcspeaker": "false", "tandy": "off"},
        "midi": {"mpu401": "none", "mididevice": "none"},
        "dos": {"xms": "true", "ems": "false", "umb": "false"},
    }
    for key, value in settings.items():
        section, name = key.split(".")
        sections.setdefault(section, {})[name] = value
    lines = []
    for section, values in sections.items():
        lines.append("[%s]" % section)
        lines.extend("%s=%s" % item for item in values.items())
    lines.append("[autoexec]")
    lines.extend(autoexec)
    return "\n".join(lines) + "\n"


class DosRun:
    """One DOSBox session: put files on drive C, add commands, run, then read the results."""

    def __init__(self, settings=None, keep=False):
        self.folder = tempfile.mkdtemp(prefix="tonvex-dos-")
        self.drive = os.path.join(self.folder, "c")
        os.mkdir(self.drive)
        self.settings = dict(settings or {})
        self.commands = []
        self.statuses = 0
        self.keep = keep
        self.audio = os.path.join(self.folder, "audio.raw")
        self.log = ""

    def put(self, source, dos_name):
        shutil.copyfile(source, os.path.join(self.drive, dos_name))

    def put_bytes(self, data, dos_name):
        with open(os.path.join(self.drive, dos_name), "wb") as out:
            out.write(data)

    def command(self, line, status=False):
        """Adds a command; with status, its exit status is kept for status(n) (n from 0)."""
        self.commands.append(line)
        if status:
            index = self.statuses
            self.statuses += 1
            for probe in _STATUS_PROBES:
                self.commands.append("IF ERRORLEVEL %d ECHO S%d >> RC%d.TXT" % (probe, probe, index))
            return index
        return None

    def run(self, timeout=300, display=None, while_running=None):
        """Runs the session to its end. With `display`, DOSBox shows its screen in a window on that X
        display, and while_running(process, environment) may type into it."""
        autoexec = ["@ECHO OFF", "mount c \"%s\"" % self.drive, "c:", "CLS"] + self.commands + ["exit"]
        conf = os.path.join(self.folder, "dosbox.conf")
        with open(conf, "w") as out:
            out.write(_conf(self.settings, autoexec))
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio, SDL_DISKAUDIODELAY="23")
        if display:
            env["DISPLAY"] = display
            env.pop("SDL_VIDEODRIVER", None)
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
            env.pop("DISPLAY", None)
        process = subprocess.Popen([DOSBOX, "-conf", conf, "-noconsole"], cwd=self.folder, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            if while_running:
                while_running(process, env)
            out, _ = process.communicate(timeout=timeout)
            self.log = out.decode("latin-1")
        except subprocess.TimeoutExpired:
            process.kill()
            out, _ = process.communicate()
            self.log = out.decode("latin-1")
            raise AssertionError("DOSBox did not finish within %d s (a hang?)" % timeout)
        return self

    def file(self, dos_name):
        """The bytes of a file on drive C, None when it does not exist (DOS names are upper case)."""
        for name in os.listdir(self.drive):
            if name.upper() == dos_name.upper():
                with open(os.path.join(self.drive, name), "rb") as data:
                    return data.read()
        return None

    def status(self, index):
        text = self.file("RC%d.TXT" % index)
        lines = (text or b"").split()
        return int(lines[-1][1:]) if lines else None

    def close(self):
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def screen_cells(dump, columns=80, rows=25):
    """Video memory as dumped by SCREEN.COM: rows of (character, attribute) pairs."""
    return [[(dump[2 * (r * columns + c)], dump[2 * (r * columns + c) + 1]) for c in range(columns)]
            for r in range(rows)]


def screen_text(dump, columns=80, rows=25):
    return ["".join(chr(ch) for ch, _ in row).rstrip() for row in screen_cells(dump, columns, rows)]
