"""tonvex for Windows under Wine against the Linux build of the same tree: register streams,
captures and renders, the library from C, texts and statuses, the screen in a terminal, keys typed
into Wine's console window, and real time on SDL's disk audio driver."""

import glob
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import numpy
import soundfile

import wine
from wine import ROOT, PACKAGE, run_linux, run_windows, windows_path, windows_status

DEMO = os.path.join(ROOT, "examples", "tonvex-demo.mid")
SONGS = sorted(glob.glob(os.path.join(ROOT, "examples", "*.mid")) + glob.glob(os.path.join(ROOT, "fuzz", "seeds", "*")) +
               glob.glob(os.path.join(ROOT, "fuzz", "regressions", "*")))
TWO_OP_BANK, FOUR_OP_BANKS = "0", ["8", "51"]


def tearDownModule():
    wine.stop_wine_server()


def timeless(text):
    """A renderer's summary without its own speed: "in 0.1 s (0.0x real time)"."""
    return re.sub(r"in [0-9.]+ s \([0-9.]+x real time\)", "in S", text)


class WineTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tonvex-windows-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        wine.stop_wine_server()

    def path(self, name):
        return os.path.join(self.work, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class RegisterStreams(WineTest):
    """The player's register stream is the Linux build's tick for tick, on a two-op and four-op
    banks, for every song of the repository; its captures and its sound byte for byte."""

    def capture(self, song, bank, index):
        arguments = ["--fast", "--opl=none", "--seconds=60"]
        linux_log, windows_log = self.path("l%d.log" % index), self.path("w%d.log" % index)
        linux = run_linux("tonvex", arguments + ["--opl-log=" + linux_log, song, bank])
        windows = run_windows("tonvex", arguments + ["--opl-log=" + windows_path(windows_log), windows_path(song), bank])
        return linux, windows, linux_log, windows_log

    def test_every_song_on_two_op_and_four_op_banks(self):
        cases = [(song, bank) for song in SONGS for bank in [TWO_OP_BANK] + FOUR_OP_BANKS]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda case: self.capture(case[0], case[1], cases.index(case)), cases))
        compared = 0
        for (song, bank), (linux, windows, linux_log, windows_log) in zip(cases, results):
            with self.subTest(song=os.path.basename(song), bank=bank):
                self.assertEqual(windows_status(windows[0]), linux[0])
                if os.path.exists(linux_log):
                    with open(linux_log, "rb") as a, open(windows_log, "rb") as b:
                        self.assertEqual(b.read(), a.read())
                    compared += 1
        self.assertGreater(compared, len(SONGS))

    def test_captures_and_sound_byte_for_byte(self):
        for emulator in ["nuked", "fast", "nuked-reference"]:
            with self.subTest(emulator=emulator):
                outputs = {"wav": "w.wav", "dro": "d.dro", "vgm": "v.vgm"}
                common = ["--fast", "--seconds=15", "--emulator=" + emulator]
                linux = run_linux("tonvex", common + ["--%s=%s" % (k, self.path("l" + v)) for k, v in outputs.items()] +
                                  [DEMO, "8"])
                windows = run_windows("tonvex", common + ["--%s=%s" % (k, windows_path(self.path("w" + v)))
                                                          for k, v in outputs.items()] + [windows_path(DEMO), "8"])
                self.assertEqual((linux[0], windows_status(windows[0])), (0, 0), windows[2])
                for name in outputs.values():
                    self.assertEqual(self.read("w" + name), self.read("l" + name), name)


class Maths(WineTest):
    """exp, log, sin, cos and pow give Linux's results, bit for bit, over what the player's pitch,
    volume and vibrato and the fast core's tables ask of them (MinGW's own differ in some 150,000
    of these)."""

    def test_as_on_linux(self):
        source = os.path.join(ROOT, "tests", "windows", "MathResults.cpp")
        subprocess.run(["g++", "-std=c++20", "-O2", source, "-o", self.path("math-results")], check=True)
        linux = run_linux(self.path("math-results"), [self.path("l.bin")])
        windows = run_windows(os.path.join(wine.WINDOWS_BUILD, "programs", "math-results.exe"),
                              [windows_path(self.path("w.bin"))])
        self.assertEqual((linux[0], windows_status(windows[0])), (0, 0))
        ours, theirs = (numpy.frombuffer(self.read(name), dtype="<u8") for name in ("w.bin", "l.bin"))
        self.assertGreater(len(theirs), 1000000)
        self.assertEqual(int((ours != theirs).sum()), 0)


class TextsAndStatuses(WineTest):
    """Every program's texts and statuses as on Linux: usage, the bank list, --version, a missing
    file, a bad option."""

    CASES = [
        ("tonvex", []),
        ("tonvex", ["--help"]),
        ("tonvex", ["--version"]),
        ("tonvex", ["--bogus"]),
        ("tonvex", ["--fast", "missing.mid"]),
        ("tonvex", ["--fast", "--opl=none", "--seconds=1", "DEMO", "99"]),
        ("tonvex-render", ["--help"]),
        ("tonvex-render", ["--version"]),
        ("tonvex-render", ["--bogus"]),
        ("tonvex-render", ["missing.mid"]),
        ("tonvex-synth", ["--version"]),
        ("tonvex-synth", ["--bogus"]),
        ("tonvex-synth", ["--help"]),
        ("tonvex-synth", ["--input=missing.bin"]),
        ("tonvex-banks", ["--help"]),
        ("tonvex-banks", ["--version"]),
        ("tonvex-banks", ["--bogus"]),
    ]

    def test_as_on_linux(self):
        shutil.copy(DEMO, self.path("DEMO"))
        for program, arguments in self.CASES:
            with self.subTest(program=program, arguments=arguments):
                linux = run_linux(program, arguments, cwd=self.work)
                windows = run_windows(program, arguments, cwd=self.work)
                self.assertEqual(windows_status(windows[0]), linux[0])
                for ours, theirs in zip(windows[1:], linux[1:]):
                    ours, theirs = timeless(ours.decode()), timeless(theirs.decode())
                    if program == "tonvex-synth":
                        # Its usage names each system's own inputs: the first lines are alike.
                        ours, theirs = ours.split("\n")[0], theirs.split("\n")[0]
                    self.assertEqual(ours, theirs)

    def test_what_is_linux_alone_is_refused_in_one_line(self):
        cases = [
            ("tonvex", ["--opl=ports", DEMO], "tonvex: --opl=ports is Linux's alone"),
            ("tonvex-synth", ["--input=jack"], "tonvex-synth: --input=jack is Linux's alone"),
            ("tonvex-synth", ["--input=alsa"], "tonvex-synth: --input=alsa is Linux's alone"),
            ("tonvex-synth", ["--output=jack"], "tonvex-synth: --output=jack is Linux's alone"),
        ]
        for program, arguments, begins in cases:
            with self.subTest(arguments=arguments):
                status, out, err = run_windows(program, [windows_path(a) if a == DEMO else a for a in arguments])
                self.assertNotEqual(status, 0)
                self.assertEqual(out, b"")
                self.assertTrue(err.decode().startswith(begins), err)
                self.assertEqual(err.count(b"\n"), 1, err)

    def test_synth_lists_the_windows_midi_inputs(self):
        # Wine here has no MIDI device: the list is empty, and the default input says so.
        status, out, err = run_windows("tonvex-synth", ["--list-inputs"])
        self.assertEqual((status, out, err), (0, b"", b""))
        status, _, err = run_windows("tonvex-synth", ["--output=none"])
        self.assertEqual(status, 1)
        self.assertIn(b"no MIDI input: Windows has no MIDI input device", err)


class Synth(WineTest):
    """Raw MIDI bytes on standard input play as on Linux: the same register writes, in order
    (their frames follow the real time of each run)."""

    def test_standard_input_plays_the_same_writes(self):
        notes = bytes([0xC0, 5, 0x90, 60, 100, 0x90, 64, 90, 0xB0, 7, 80, 0x80, 60, 0, 0xE0, 0, 0x50])
        linux = run_linux("tonvex-synth", ["--input=-", "--output=none", "--opl-log=" + self.path("l.log")], stdin=notes)
        windows = run_windows("tonvex-synth", ["--input=-", "--output=none", "--opl-log=" + windows_path(self.path("w.log"))],
                              stdin=notes)
        self.assertEqual((linux[0], windows_status(windows[0])), (0, 0), windows[2])

        def writes(name):
            return [line.split()[1:] for line in self.read(name).decode().splitlines()]

        self.assertTrue(writes("l.log"))
        self.assertEqual(writes("w.log"), writes("l.log"))


class Renders(WineTest):
    """tonvex-render.exe: the Linux render's samples, a list of names with accents and spaces,
    Windows paths, hostile listed paths, and the report."""

    def render_both(self, arguments, inputs_folder):
        linux = run_linux("tonvex-render", arguments + ["--out=" + self.path("linux"), "--report=" + self.path("l.json")],
                          cwd=inputs_folder)
        windows = run_windows("tonvex-render", arguments + ["--out=" + windows_path(self.path("windows")),
                                                            "--report=" + windows_path(self.path("w.json"))],
                              cwd=inputs_folder)
        return linux, windows

    def report(self, name, out_folder):
        """The report's lines by input, the output folder taken out of their paths."""
        lines = [json.loads(line) for line in self.read(name).decode().splitlines()]
        for line in lines:
            line["output"] = line["output"].replace(out_folder, "OUT").replace("\\", "/")
        return sorted(lines, key=lambda line: line["input"])

    def test_a_list_of_accented_names_holds_the_linux_samples(self):
        songs = os.path.join(self.work, "songs")
        os.makedirs(os.path.join(songs, "Première partie"))
        names = ["démo song.mid", "Première partie/Größe ñ.mid", "日本語 曲.mid"]
        for name in names:
            shutil.copy(DEMO, os.path.join(songs, name))
        with open(os.path.join(songs, "list.txt"), "w", encoding="utf-8") as listed:
            listed.write("\n".join(names) + "\n")
        for format in ["wav", "flac", "ogg", "opus", "mp3"]:
            with self.subTest(format=format):
                shutil.rmtree(self.path("linux"), ignore_errors=True)
                shutil.rmtree(self.path("windows"), ignore_errors=True)
                linux, windows = self.render_both(["--format=" + format, "--jobs=3", "--from=list.txt"], songs)
                self.assertEqual((linux[0], windows_status(windows[0])), (0, 0), windows[2])
                for name in names:
                    output = os.path.splitext(name)[0] + "." + format
                    ours, theirs = (soundfile.read(os.path.join(self.path(side), output), dtype="int16")
                                    for side in ["windows", "linux"])
                    self.assertEqual(ours[1], theirs[1])
                    if format in ["wav", "flac"]:
                        self.assertTrue((ours[0] == theirs[0]).all(), output)
                    else:
                        # Lossy encoders compute in floating point: the same length of sound.
                        self.assertEqual(ours[0].shape, theirs[0].shape, output)
                self.assertEqual(self.report("w.json", windows_path(self.path("windows"))),
                                 self.report("l.json", self.path("linux")))

    def test_shards_and_resume_as_on_linux(self):
        songs = os.path.join(self.work, "songs")
        os.makedirs(songs)
        names = ["a.mid", "b é.mid", "c.mid", "d.mid"]
        for name in names:
            shutil.copy(DEMO, os.path.join(songs, name))
        with open(os.path.join(songs, "list.txt"), "w", encoding="utf-8") as listed:
            listed.write("\n".join(names) + "\n")
        for arguments in (["--shard=1/2"], ["--resume"], ["--resume", "--bank=8"]):
            with self.subTest(arguments=arguments):
                linux, windows = self.render_both(["--format=flac", "--jobs=2", "--from=list.txt"] + arguments, songs)
                self.assertEqual(windows_status(windows[0]), linux[0], windows[2])
                # The lines in the order the two jobs finished.
                self.assertEqual(sorted(timeless(windows[2].decode()).replace(windows_path(self.path("windows")), "OUT")
                                        .splitlines()),
                                 sorted(timeless(linux[2].decode()).replace(self.path("linux"), "OUT").splitlines()))
                self.assertEqual(self.report("w.json", windows_path(self.path("windows"))),
                                 self.report("l.json", self.path("linux")))

    def test_windows_paths_beside_their_input(self):
        folder = os.path.join(self.work, "a folder")
        os.makedirs(folder)
        shutil.copy(DEMO, os.path.join(folder, "é.mid"))
        status, _, err = run_windows("tonvex-render", ["--format=wav", windows_path(os.path.join(folder, "é.mid"))])
        self.assertEqual(status, 0, err)
        linux = run_linux("tonvex-render", ["--format=wav", "--out=" + self.work, DEMO])
        self.assertEqual(linux[0], 0)
        with open(os.path.join(folder, "é.wav"), "rb") as a:
            self.assertEqual(a.read(), self.read("tonvex-demo.wav"))

    def test_listed_paths_that_leave_the_output_folder_are_refused(self):
        shutil.copy(DEMO, self.path("song.mid"))
        hostile = ["..\\..\\escape.mid", "C:\\Windows\\win.mid", "C:escape.mid", "song.mid:stream", "\\\\server\\x.mid",
                   "\\rooted.mid"]
        with open(self.path("list.txt"), "w") as listed:
            listed.write("\n".join(hostile + ["song.mid"]) + "\n")
        status, _, err = run_windows("tonvex-render", ["--format=wav", "--from=list.txt", "--out=out", "--report=r.json"],
                                     cwd=self.work)
        self.assertEqual(status, 1, err)
        with open(self.path("r.json")) as report:
            lines = report.read().splitlines()
        self.assertEqual(sum('"status":"rendered"' in line for line in lines), 1)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["song.wav"])
        self.assertFalse(os.path.exists(os.path.join(self.work, "..", "escape.wav")))


class LibraryFromC(WineTest):
    """A C program compiled with MinGW against the zip's header and DLL renders what its Linux
    build renders."""

    def test_the_example_renders_as_on_linux(self):
        example = os.path.join(ROOT, "examples", "render-wav.c")
        exe = self.path("render-wav.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-I",
                        os.path.join(PACKAGE, "include"), example, os.path.join(PACKAGE, "lib", "libtonvex.dll.a"),
                        "-o", exe], check=True)
        shutil.copy(os.path.join(PACKAGE, "tonvex.dll"), self.work)
        linux_exe = self.path("render-wav")
        subprocess.run(["cc", "-std=c99", "-I", os.path.join(ROOT, "include"), example, "-L", wine.LINUX_BUILD,
                        "-ltonvex", "-Wl,-rpath," + wine.LINUX_BUILD, "-o", linux_exe], check=True)
        shutil.copy(DEMO, self.path("demo.mid"))
        windows = run_windows(exe, ["demo.mid", "w.wav", "51"], cwd=self.work)
        linux = run_linux(linux_exe, ["demo.mid", "l.wav", "51"], cwd=self.work)
        self.assertEqual((windows_status(windows[0]), linux[0]), (0, 0), windows[2])
        # Its own standard output is a C program's on Windows, in text mode.
        self.assertEqual(windows[1].replace(b"\r\n", b"\n"), linux[1])
        self.assertEqual(self.read("w.wav"), self.read("l.wav"))

    def test_the_dll_exports_the_c_interface_alone(self):
        exported = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(PACKAGE, "tonvex.dll")],
                                  capture_output=True, text=True, check=True).stdout
        table = exported[exported.index("[Ordinal/Name Pointer] Table"):].splitlines()[1:]
        names = [line.split()[-1] for line in table if line.strip().startswith("[")]
        with open(os.path.join(PACKAGE, "lib", "tonvex.def")) as definition:
            listed = [line.strip() for line in definition if line.startswith("    ")]
        self.assertIn("tonvex_render", names)
        self.assertEqual(sorted(names), sorted(listed))
        self.assertTrue(all(name.startswith("tonvex_") for name in names), names)


def cells_of_tmux(capture, rows=25, columns=80):
    """tmux's capture-pane -e: each row's cells as (character, PC foreground attribute), the
    terminal's own colour and Windows's grey both as 7."""
    ansi = {code: attribute for attribute, code in enumerate([30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97])}
    screen = []
    attribute = 7
    for line in capture.split("\n")[:rows]:
        row = []
        for sequence, character in re.findall(r"(\x1b\[[0-9;]*m)|(.)", line):
            if sequence:
                for code in (int(c) if c else 0 for c in sequence[2:-1].split(";")):
                    attribute = 7 if code in (0, 39) else ansi.get(code, attribute)
            else:
                row.append((character, attribute))
        screen.append((row + [(" ", 7)] * columns)[:columns])
    return screen + [[(" ", 7)] * columns] * (rows - len(screen))


class Terminal(WineTest):
    """The screen in a real terminal (tmux) after a --fast run with scripted keys, against the
    Linux build's: characters and colours."""

    def screen(self, command):
        name = "tonvex-w%d-%d" % (os.getpid(), len(os.listdir(self.work)))
        marker = self.path("done%d" % len(os.listdir(self.work)))
        env = wine.wine_environment()
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-L", name, "new-session", "-d", "-x", "80", "-y", "25", "-c", self.work,
                        "%s; echo $? > %s; sleep 600" % (command, marker)], check=True, env=env)
        try:
            deadline = time.time() + 120
            while not os.path.exists(marker) or not self.read(marker).strip():
                self.assertLess(time.time(), deadline, "the program did not end")
                time.sleep(0.2)
            time.sleep(0.3)
            capture = subprocess.run(["tmux", "-L", name, "capture-pane", "-e", "-p", "-t", "0"], capture_output=True,
                                     text=True, check=True).stdout
            return int(self.read(marker)), cells_of_tmux(capture)
        finally:
            subprocess.run(["tmux", "-L", name, "kill-server"], stderr=subprocess.DEVNULL)

    def test_the_game_after_scripted_keys(self):
        keys = "'--keys=2000:a,4000:dd,6000:w,9000:\\x20,12000:s'"
        for arguments in ["--fast --seconds=12 %s DEMO 0" % keys, "--fast --seconds=3 '--keys=500:\\x00\\x4D,1000:\\x00\\x50,"
                          "1500:zsx,2500:\\e' DEMO -1", "--fast --seconds=4 DEMO 8"]:
            with self.subTest(arguments=arguments):
                shutil.copy(DEMO, self.path("demo.mid"))
                arguments = arguments.replace("DEMO", "demo.mid")
                linux = self.screen("%s --opl=none %s" % (wine.LINUX["tonvex"], arguments))
                windows = self.screen("wine %s --opl=none %s" % (os.path.join(PACKAGE, "tonvex.exe"), arguments))
                self.assertEqual(windows[0], linux[0])
                self.maxDiff = None
                self.assertEqual(["".join(c for c, _ in row) for row in windows[1]],
                                 ["".join(c for c, _ in row) for row in linux[1]])
                self.assertEqual(windows[1], linux[1])


    def test_the_renderers_progress(self):
        # Long enough for several redraws of the progress lines, which the console's calls move up
        # and clear: the screen at the end holds the results alone.
        for name in ("a.mid", "b.mid"):
            shutil.copy(DEMO, self.path(name))
        arguments = "--format=wav --loops=100 --jobs=2 --force --out=out a.mid b.mid"
        linux = self.screen("%s %s" % (wine.LINUX["tonvex-render"], arguments))
        windows = self.screen("wine %s %s" % (os.path.join(PACKAGE, "tonvex-render.exe"), arguments))
        self.assertEqual(windows[0], linux[0])
        texts = [[timeless("".join(c for c, _ in row)) for row in side[1]] for side in (windows, linux)]
        self.assertIn("2 files: 2 rendered, 0 failed; 27:03 of audio in S", "\n".join(texts[1]))
        # The two jobs finish in either order.
        self.assertEqual(sorted(texts[0]), sorted(texts[1]))


class Keys(WineTest):
    """Keys typed into Wine's console window (under a virtual X display, with xdotool) reach the
    player: the game's keys move and drop its piece as the same keys scripted on Linux do, `b`
    goes TSR, `q` quits, and the console is given back."""

    @classmethod
    def setUpClass(cls):
        cls.dump = os.path.join(tempfile.mkdtemp(prefix="tonvex-dump-"), "screen-dump.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc", "-O1", os.path.join(ROOT, "tests", "windows", "ScreenDump.c"), "-o",
                        cls.dump], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.dump), ignore_errors=True)
        super().tearDownClass()

    def play_and_type(self, keys_after_start, arguments="demo.mid 0"):
        """Plays in the console window, types each (seconds, keys) and returns the status and the
        screen's rows as the player left them: [(text, attributes)]."""
        shutil.copy(DEMO, self.path("demo.mid"))
        console = wine.ConsoleWindow()
        try:
            status, screen = self.path("status.txt"), self.path("screen.txt")
            before = self.path("before.txt")
            console.start(["cd /d " + windows_path(self.work),
                           "%s %s" % (windows_path(self.dump), windows_path(before)),
                           "%s --opl=none %s" % (windows_path(os.path.join(PACKAGE, "tonvex.exe")), arguments),
                           "echo %%ERRORLEVEL%%> %s" % windows_path(status),
                           "%s %s" % (windows_path(self.dump), windows_path(screen))])
            # The seconds count from the player's start: the batch gets there late in a new prefix,
            # and keys typed into the window before then are lost.
            deadline = time.time() + 120
            while not os.path.exists(before) and time.time() < deadline:
                time.sleep(0.1)
            started = time.time()
            for seconds, keys in keys_after_start:
                time.sleep(max(0.0, started + seconds - time.time()))
                console.type(keys)
            console.wait(timeout=120)
            self.played_seconds = time.time() - started
        finally:
            console.close()
        # The console as the player found it: its input mode, its colours, its cursor.
        self.assertEqual(self.read("screen.txt").splitlines()[0], self.read("before.txt").splitlines()[0])
        rows = []
        for line in self.read("screen.txt").decode("latin-1").splitlines()[1:]:
            rows.append(("".join(line[i] for i in range(0, len(line), 3)),
                         [int(line[i + 1:i + 3], 16) for i in range(0, len(line), 3)]))
        return int(self.read("status.txt")), rows

    def test_q_quits_and_b_goes_tsr(self):
        status, rows = self.play_and_type([(4, ["q"])])
        self.assertEqual(status, 0)
        # The song lasts 20 s: the key ended it, in the game.
        self.assertLess(self.played_seconds, 15)
        self.assertTrue(any(text.startswith("..:") for text, _ in rows), [text for text, _ in rows])
        status, rows = self.play_and_type([(4, ["b"])])
        self.assertEqual(status, 0)
        self.assertTrue(any("Going TSR. Type 'EXIT' to return to TONVEX_A." in text for text, _ in rows))

    def test_the_game_moves_and_drops_the_piece(self):
        status, rows = self.play_and_type([(4, ["a"] * 6 + ["w", "space"]), (5, ["q"])])
        self.assertEqual(status, 0)
        # The same keys on Linux: the piece against the well's left wall, turned once, on its floor
        # (what falls after it depends on each run's moment).
        shutil.copy(DEMO, self.path("demo.mid"))
        linux = Terminal.screen(self, "%s --opl=none --fast --seconds=30 '--keys=7000:aaaaaaw\\x20,9500:q' demo.mid 0"
                                % wine.LINUX["tonvex"])
        self.assertEqual(linux[0], 0)

        def floor(screen_rows):
            # The well's inside: the note view may draw over its right wall.
            well = [text[3:13] for text in screen_rows if text.startswith("..:")]
            return well[-1]

        linux_rows = ["".join(c for c, _ in row) for row in linux[1]]
        self.assertEqual(floor([text for text, _ in rows]), floor(linux_rows))
        self.assertNotEqual(floor(linux_rows).strip(), "")


class RealTime(WineTest):
    """Real time on SDL's disk audio driver: the card's clock paces the player as on Linux. Two
    real-time runs never start on the same frame (on Linux neither), so the sound is compared as
    sound: its length, and its waveform once the first notes are lined up."""

    def card_output(self, run, path, arguments):
        # No SDL_DISKAUDIODELAY: SDL 2.26's Windows getenv keeps one buffer, which the delay's value
        # would take from the file's name.
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}
        status, _, err = run("tonvex", arguments, env=env)
        self.assertEqual(windows_status(status), 0, err)
        with open(path.replace("Z:", "").replace("\\", "/"), "rb") as raw:
            samples = numpy.frombuffer(raw.read(), dtype="<i2").astype(float)
        first = int(numpy.nonzero(samples)[0][0]) & ~1
        return len(samples) // 2, samples[first:]

    def test_the_card_plays_what_it_plays_on_linux(self):
        seconds = 4
        linux_frames, linux = self.card_output(run_linux, self.path("l.raw"), ["--seconds=%d" % seconds, DEMO, "0"])
        windows_frames, windows = self.card_output(run_windows, windows_path(self.path("w.raw")),
                                                   ["--seconds=%d" % seconds, windows_path(DEMO), "0"])
        rate = 44100
        self.assertLess(abs(windows_frames - linux_frames), rate // 10)
        self.assertLess(abs(windows_frames - seconds * rate), rate // 5)
        length = min(len(linux), len(windows)) - 8192
        self.assertGreater(numpy.corrcoef(linux[:length], windows[:length])[0, 1], 0.9)


class Stops(WineTest):
    """Ctrl-C typed into the console window stops tonvex-render and its workers, leaving no partial
    file."""

    def test_ctrl_c_leaves_no_partial_file(self):
        for name in ["one.mid", "two é.mid"]:
            shutil.copy(DEMO, self.path(name))
        console = wine.ConsoleWindow()
        try:
            console.start_program([os.path.join(PACKAGE, "tonvex-render.exe"), "--format=wav", "--loops=300", "--jobs=2",
                                   "--out=out", "one.mid", "two é.mid"], cwd=self.work)
            deadline = time.time() + 30
            while not (os.path.isdir(self.path("out")) and len(os.listdir(self.path("out"))) == 2):
                self.assertLess(time.time(), deadline, "the workers wrote nothing")
                time.sleep(0.1)
            console.type(["ctrl+c"])
            status = console.wait(timeout=60)
        finally:
            console.close()
        # Windows's status for a program ended by Ctrl-C, STATUS_CONTROL_C_EXIT (0xC000013A).
        self.assertEqual(status, 0x3A)
        self.assertEqual(os.listdir(self.path("out")), [])


if __name__ == "__main__":
    unittest.main()
