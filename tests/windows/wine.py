"""The Windows programs under Wine and the Linux programs of the same tree, run alike: a private
Wine prefix under the build folder, its server stopped when a test class is done, and a virtual X
display with Wine's own console window where keys must be typed."""

import os
import re
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LINUX_BUILD = os.path.join(ROOT, "build")
WINDOWS_BUILD = os.path.join(ROOT, "build-windows")


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as lists:
        for line in lists:
            if line.startswith("project(tonvex VERSION "):
                return line.split()[2]
    raise RuntimeError("no version in CMakeLists.txt")


PACKAGE = os.path.join(WINDOWS_BUILD, "tonvex-%s-win64" % version())
PREFIX = os.path.join(WINDOWS_BUILD, "wine-test-prefix")
LINUX = {
    "tonvex": os.path.join(LINUX_BUILD, "tonvex"),
    "tonvex-render": os.path.join(LINUX_BUILD, "render", "tonvex-render"),
    "tonvex-synth": os.path.join(LINUX_BUILD, "tonvex-synth"),
    "tonvex-banks": os.path.join(LINUX_BUILD, "tools", "tonvex-banks"),
}


def wine_environment(extra=None):
    env = dict(os.environ)
    env.update({"WINEPREFIX": PREFIX, "WINEARCH": "win64", "WINEDEBUG": "-all",
                # No sound driver of Wine's: the machine has no card, and ALSA's complaints would
                # reach the programs' standard error. SDL's disk driver needs none.
                "WINEDLLOVERRIDES": "winealsa.drv,winepulse.drv,wineoss.drv,winecoreaudio.drv=d;mscoree,mshtml=d"})
    env.pop("DISPLAY", None)
    env.update(extra or {})
    return env


def stop_wine_server():
    subprocess.run(["wineserver", "-k"], env=wine_environment(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=wine_environment(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def windows_path(path):
    """A Unix path as the Windows programs see it: on drive Z:, with backslashes."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_windows(program, arguments, stdin=b"", cwd=None, env=None, timeout=300):
    """Runs PROGRAM.exe from the package; (status, stdout bytes, stderr bytes)."""
    exe = program if program.endswith(".exe") else os.path.join(PACKAGE, program + ".exe")
    done = subprocess.run(["wine", exe] + list(arguments), input=stdin, capture_output=True, cwd=cwd,
                          env=wine_environment(env), timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def run_linux(program, arguments, stdin=b"", cwd=None, env=None, timeout=300):
    full_env = dict(os.environ)
    full_env.update(env or {})
    done = subprocess.run([LINUX.get(program, program)] + list(arguments), input=stdin, capture_output=True,
                          cwd=cwd, env=full_env, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def windows_status(status):
    """Wine hands a Windows exit code on as its low byte; the whole code for comparisons."""
    return status & 0xFF


class ConsoleWindow:
    """Wine's console window (wineconsole) on a virtual X display of its own, for the keys: a batch
    file runs in it, and xdotool types into it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tonvex-console-")
        self.console = None
        # Xvfb picks a free display itself and says which; -noreset, as a server that starts over
        # when its last client goes can refuse the next one while it does.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                      "-noreset"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as number:
            self.display = ":" + number.readline().strip()
        if self.display == ":":
            raise RuntimeError("Xvfb did not start")

    def start(self, lines, env=None):
        """Runs the batch file of LINES in a console window; returns once the window is there."""
        batch = os.path.join(self.folder, "run.bat")
        with open(batch, "w", newline="\r\n") as out:
            out.write("@echo off\n" + "\n".join(lines) + "\n")
        self.start_program(["cmd", "/c", windows_path(batch)], env=env)

    def start_program(self, arguments, cwd=None, env=None):
        """Runs a program in a console window of its own; wait() gives its status."""
        extra = {"DISPLAY": self.display}
        extra.update(env or {})
        self.console = subprocess.Popen(["wineconsole"] + arguments, env=wine_environment(extra), cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The window is named after the program it runs; in a new prefix, Wine's own "Wine" window
        # (its configuration being made) comes first and would take the keys.
        program = re.escape(os.path.splitext(os.path.basename(arguments[0].replace("\\", "/")))[0])
        deadline = time.time() + 60
        while time.time() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", program)
            if found:
                self.window = found.split()[0]
                self.xdotool("windowactivate", "--sync", self.window)
                return
            time.sleep(0.2)
        raise RuntimeError("wineconsole showed no window")

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool"] + list(arguments), capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=self.display))
        return done.stdout.strip()

    def type(self, keys):
        """xdotool key names ("a", "space", "Right", "ctrl+c"), one after another."""
        for key in keys:
            self.xdotool("key", "--window", self.window, key)
            time.sleep(0.05)

    def wait(self, timeout=120):
        """The status of what ran in the window (Wine hands on its low byte)."""
        return self.console.wait(timeout=timeout)

    def close(self):
        if self.console and self.console.poll() is None:
            self.console.kill()
            self.console.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
