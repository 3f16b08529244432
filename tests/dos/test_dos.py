"""TONVEX.EXE in DOSBox, against the Linux build: register streams, the screen, the texts and
statuses, DOS after the program, hostile files and the sound of the real-time loop. Each test
starts DOSBox sessions of its own; independent sessions run side by side."""

import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402
import terminal  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXE = os.environ.get("TONVEX_EXE", os.path.join(ROOT, "build-dos", "TONVEX.EXE"))
LINUX = os.environ.get("TONVEX_LINUX", os.path.join(ROOT, "build", "tonvex"))
SCREEN_COM = os.environ.get("TONVEX_SCREEN_COM", os.path.join(ROOT, "build-dos", "SCREEN.COM"))
TICKS_COM = os.environ.get("TONVEX_TICKS_COM", os.path.join(ROOT, "build-dos", "TICKS.COM"))
RESIDENT_COM = os.environ.get("TONVEX_RESIDENT_COM", os.path.join(ROOT, "build-dos", "RESIDENT.COM"))
BANKS_TOOL = os.environ.get("TONVEX_BANKS", os.path.join(ROOT, "build", "tools", "tonvex-banks"))
GENMIDI_WAD = "/usr/share/games/doom/freedoom2.wad"
PARALLEL = int(os.environ.get("TONVEX_DOSBOX_PARALLEL", str(max(2, min(12, (os.cpu_count() or 2))))))

SONGS = sorted(glob.glob(os.path.join(ROOT, "examples", "*.mid")) + glob.glob(os.path.join(ROOT, "fuzz", "seeds", "*"))
               + glob.glob(os.path.join(ROOT, "fuzz", "regressions", "*")))
DEMO = os.path.join(ROOT, "examples", "tonvex-demo.mid")
BANNER_LINES = 2


def linux(arguments, timeout=300):
    done = subprocess.run([LINUX] + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def read(path):
    with open(path, "rb") as data:
        return data.read()


def dos_text(data):
    return data.replace(b"\r\n", b"\n")


def player_session(settings=None):
    """A DOSBox session with the player, the screen and clock helpers and the demo song on drive C."""
    run = dosbox.DosRun(settings)
    run.put(EXE, "TONVEX.EXE")
    run.put(SCREEN_COM, "SCREEN.COM")
    run.put(TICKS_COM, "TICKS.COM")
    run.put(DEMO, "DEMO.MID")
    return run


def in_parallel(function, items):
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        return list(pool.map(function, items))


PROBE = os.environ.get("TONVEX_PROBE", os.path.join(ROOT, "build-dos", "PROBE.EXE"))


def image_offset(exe):
    """Where the program image begins in an EXE: after the load module that the MZ header sizes."""
    import struct
    last_page_bytes, pages = struct.unpack("<HH", exe[2:6])
    return (pages - 1) * 512 + last_page_bytes if last_page_bytes else pages * 512


class StartUp(unittest.TestCase):
    """The start-up on a 4 MB PC without XMS (memory taken raw) and on one with HIMEM's XMS: DOS
    calls, the BIOS counter at both timer rates while the program halts, a processor fault that
    ends in one line with DOS going on and its clock right, an EXE whose image is cut short or
    damaged (one line, status 1, the machine put back), and the player itself after them all."""

    def test_each_way_to_memory(self):
        exe = read(EXE)
        offset = image_offset(exe)
        self.assertEqual(exe[offset:offset + 4], b"TVX1")
        # Cut in the image's fifth piece, once the start-up has taken the machine; a header that
        # fails before it has.
        broken = {"CUT.EXE": exe[:offset + 70000], "BAD.EXE": exe[:offset] + b"TVX0" + exe[offset + 4:]}
        for settings in ({"dos.xms": "false", "dosbox.memsize": "4"}, {"dos.xms": "true", "dosbox.memsize": "4"}):
            with player_session(settings) as run:
                run.put(PROBE, "PROBE.EXE")
                run.command("TICKS BEFORE.BIN")
                probe = run.command("PROBE > P1.TXT", status=True)
                run.command("CLS")
                fault = run.command("PROBE F > P2.TXT", status=True)
                run.command("SCREEN FAULT.BIN")
                damaged = []
                for name, data in broken.items():
                    run.put_bytes(data, name)
                    run.command("CLS")
                    damaged.append(run.command("%s DEMO.MID 0 > NUL" % name[:-4], status=True))
                    run.command("SCREEN %s.BIN" % name[:-4])
                run.command("TICKS AFTER.BIN")
                again = run.command("PROBE > P3.TXT", status=True)
                player = run.command("TONVEX --fast --seconds=5 --opl-log=L.LOG DEMO.MID 0 > NUL", status=True)
                run.run()
                label = str(settings)
                self.assertEqual([run.status(probe), run.status(fault)] + [run.status(i) for i in damaged]
                                 + [run.status(again), run.status(player)], [7, 3, 1, 1, 7, 0], label)
                for name in broken:
                    shown = [row for row in dosbox.screen_text(run.file(name[:-4] + ".BIN")) if row]
                    self.assertEqual(shown, ["tonvex: TONVEX.EXE is damaged."], "%s %s" % (label, name))
                lines = dos_text(run.file("P1.TXT")).decode().splitlines()
                self.assertEqual(lines[0], "protected mode", label)
                slow = int(lines[1].rsplit(" ", 1)[1])
                fast = int(lines[2].rsplit(" ", 1)[1])
                self.assertLessEqual(abs(slow - 36), 1, label)
                self.assertLessEqual(abs(fast - 3806), 2, label)
                self.assertGreater(int(lines[3].rsplit(" ", 1)[1]), 1 << 20, label)
                shown = [row for row in dosbox.screen_text(run.file("FAULT.BIN")) if row]
                self.assertEqual(len(shown), 1, label)
                self.assertRegex(shown[0], r"^tonvex: the program failed \(processor exception 00 at [0-9A-F]{8}\)$")
                # The fault left the timer fast; the start-up set the DOS clock from the real-time clock.
                check_clock(self, run.file("BEFORE.BIN"), run.file("AFTER.BIN"), label)
                log = run.file("L.LOG")
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "l.log")
                linux(["--fast", "--opl=none", "--seconds=5", "--opl-log=" + path, DEMO, "0"])
                self.assertEqual(log, read(path), label)


class StartupTexts(unittest.TestCase):
    """What the program says before it plays: standard output through DOS (a redirection takes it),
    standard error on the screen, the status through ERRORLEVEL."""

    def test_texts_and_statuses(self):
        with player_session() as run:
            usage = run.command("TONVEX > USAGE.TXT", status=True)
            version = run.command("TONVEX --version > VERSION.TXT", status=True)
            run.command("CLS")
            missing = run.command("TONVEX NOFILE.MID > MISSING.TXT", status=True)
            run.command("SCREEN MISSING.BIN")
            run.command("CLS")
            refused = run.command("TONVEX DEMO.MID 8 1 0 > REFUSED.TXT", status=True)
            run.command("SCREEN REFUSED.BIN")
            run.command("CLS")
            bad = run.command("TONVEX --wav=X.WAV DEMO.MID > BAD.TXT", status=True)
            run.command("SCREEN BAD.BIN")
            run.run()

            status, out, _ = linux([])
            self.assertEqual(run.status(usage), status)
            self.assertEqual(dos_text(run.file("USAGE.TXT")), out.replace(b"tonvex --help", b"tonvex --help"))
            self.assertEqual(run.status(version), 0)
            self.assertEqual(dos_text(run.file("VERSION.TXT")), linux(["--version"])[1])

            for index, name, arguments in ((missing, "MISSING", ["NOFILE.MID"]),
                                           (refused, "REFUSED", [DEMO, "8", "1", "0"])):
                status, out, err = linux(arguments)
                self.assertEqual(run.status(index), status, name)
                self.assertEqual(dos_text(run.file(name + ".TXT")), out, name)
                shown = [line for line in dosbox.screen_text(run.file(name + ".BIN")) if line]
                # The screen wraps a line at its 80 columns.
                expected = [line[i:i + 80] for line in err.decode().replace(DEMO, "DEMO.MID").splitlines() if line
                            for i in range(0, len(line), 80)]
                self.assertEqual(shown, expected, name)
            self.assertEqual(run.status(missing), 2)
            self.assertEqual(run.status(refused), 0)
            self.assertEqual(run.status(bad), 1)
            self.assertEqual(dosbox.screen_text(run.file("BAD.BIN"))[0],
                             "tonvex: unknown option '--wav=X.WAV' (see --help)")


class RegisterStreams(unittest.TestCase):
    """On the virtual clock every song of the repository writes the chip, tick for tick, what the
    Linux build writes: banks 0 and 8, and bank 5 with two four-op channels, 20 s each. The fuzzing
    corpus's costly songs write the chip some 200,000 times a second, and each write with its
    status reads takes DOSBox 43 us of its real-time clock: they play 2 s."""

    SECONDS = 20
    COSTLY_SECONDS = 2
    SETTINGS = (["0"], ["8"], ["5", "1", "2"])

    def test_streams_equal_the_linux_build(self):
        def seconds_of(song):
            return self.COSTLY_SECONDS if os.path.basename(song).startswith("slow-") else self.SECONDS

        def dos_logs(song_index):
            song = SONGS[song_index]
            with player_session({"cpu.cycles": "fixed 200000"}) as run:
                run.put(song, "S.MID")
                statuses = []
                for n, setting in enumerate(self.SETTINGS):
                    statuses.append(run.command("TONVEX --fast --seconds=%d --opl-log=L%d.LOG S.MID %s > NUL"
                                                % (seconds_of(song), n, " ".join(setting)), status=True))
                run.run(timeout=600)
                return [(run.status(s), run.file("L%d.LOG" % n)) for n, s in enumerate(statuses)]

        results = in_parallel(dos_logs, range(len(SONGS)))
        compared = 0
        with tempfile.TemporaryDirectory() as folder:
            for song, logs in zip(SONGS, results):
                for setting, (status, log) in zip(self.SETTINGS, logs):
                    path = os.path.join(folder, "linux.log")
                    expected_status, _, _ = linux(["--fast", "--opl=none", "--seconds=%d" % seconds_of(song),
                                                   "--opl-log=" + path, song] + setting)
                    label = "%s %s" % (os.path.basename(song), " ".join(setting))
                    self.assertEqual(status, expected_status, label)
                    expected = read(path) if os.path.exists(path) else None
                    if expected is None:
                        self.assertIsNone(log, label)
                        continue
                    self.assertIsNotNone(log, label)
                    if log != expected:
                        lines, wanted = log.split(b"\n"), expected.split(b"\n")
                        first = next((i for i, (a, b) in enumerate(zip(lines, wanted)) if a != b),
                                     min(len(lines), len(wanted)))
                        self.fail("%s: line %d differs: DOS %r, Linux %r (%d and %d lines)" % (
                            label, first + 1, lines[first:first + 1], wanted[first:first + 1],
                            len(lines), len(wanted)))
                    compared += 1
                    os.remove(path)
        self.assertGreater(compared, 2 * len(SONGS))


class Screens(unittest.TestCase):
    """The rows the player draws, read from video memory after the run, against the Linux build's
    screen on a terminal of the same size, on the virtual clock with the same scripted keys."""

    def compare(self, arguments, attributes=True):
        with player_session() as run:
            index = run.command("TONVEX " + " ".join(arguments).replace(DEMO, "DEMO.MID"), status=True)
            run.command("SCREEN S.BIN")
            run.run()
            dump = run.file("S.BIN")
            dos_status = run.status(index)
        status, screen, _ = terminal.run_in_terminal([LINUX, "--opl=none"] + arguments)
        self.assertEqual(dos_status, status)
        dos_cells = dosbox.screen_cells(dump)
        dos_rows = dosbox.screen_text(dump)
        linux_rows = [row.replace(DEMO, "DEMO.MID") for row in screen.text()]
        # Linux gives the terminal back on a fresh line below the display, which may scroll it
        # once: the rows are compared from the banner's end on, wherever each screen has it, or
        # where the banner has scrolled away, the last rows with text.
        def top(rows):
            banner = [i for i, row in enumerate(rows) if row.startswith("This bank has")]
            if banner:
                return banner[0]
            last = max(i for i, row in enumerate(rows) if row)
            return last + 1 - 20
        dos_top, linux_top = top(dos_rows), top(linux_rows)
        count = min(25 - dos_top, 25 - linux_top)
        self.assertGreaterEqual(count, 20)
        self.maxDiff = None
        self.assertEqual(dos_rows[dos_top:dos_top + count], linux_rows[linux_top:linux_top + count])
        if attributes:
            # The display's own rows: below the last line of standard output.
            first = next(i for i in range(count) if linux_rows[linux_top + i].startswith("Setting up")) + 1
            for i in range(first, count):
                for column in range(80):
                    dos_ch, dos_attr = dos_cells[dos_top + i][column]
                    linux_ch, linux_attr = screen.cells[linux_top + i][column]
                    if linux_ch != ord(" "):
                        self.assertEqual(dos_attr & 0x0F, linux_attr,
                                         "row %d column %d %r" % (i, column, chr(linux_ch)))

    def test_playback_with_the_game(self):
        self.compare(["--fast", "--seconds=12", "--keys=2000:a,4000:dd,6000:w,9000:\\x20,12000:s", DEMO, "0"])

    def test_tester_with_keys(self):
        self.compare(["--fast", "--seconds=3", "--keys=500:\\x00\\x4D,1000:\\x00\\x50,1500:zsx,2500:\\e",
                      DEMO, "-1"], attributes=False)


class LittleMemory(unittest.TestCase):
    """The player starts and plays with most conventional memory taken by a resident program
    started before it: RESIDENT.COM leaves 64 KB of DOSBox's 632 KB free (MEM says so), and the
    register stream is the Linux build's."""

    def test_plays_beside_a_resident_program(self):
        import re
        with player_session() as run:
            run.put(RESIDENT_COM, "RESIDENT.COM")
            resident = run.command("RESIDENT 64", status=True)
            run.command("MEM > MEM.TXT")
            player = run.command("TONVEX --fast --seconds=5 --opl-log=L.LOG DEMO.MID 0 > NUL", status=True)
            run.run()
            self.assertEqual(run.status(resident), 0)
            free = re.search(rb"(\d+) Kb free conventional memory", run.file("MEM.TXT") or b"")
            self.assertIsNotNone(free, run.file("MEM.TXT"))
            self.assertLessEqual(int(free.group(1)), 64)
            self.assertEqual(run.status(player), 0)
            log = run.file("L.LOG")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "l.log")
            linux(["--fast", "--opl=none", "--seconds=5", "--opl-log=" + path, DEMO, "0"])
            self.assertEqual(log, read(path))


class AfterTheProgram(unittest.TestCase):
    """DOS goes on after the program: a second run works, and the clock keeps the right time at its
    normal rate."""

    def test_second_run_and_the_clock(self):
        with player_session() as run:
            run.command("TICKS BEFORE.BIN")
            first = run.command("TONVEX --seconds=4 DEMO.MID 0 > NUL", status=True)
            run.command("TICKS AFTER.BIN")
            second = run.command("TONVEX --fast --seconds=4 --opl-log=SECOND.LOG DEMO.MID 0 > NUL", status=True)
            run.run()
            self.assertEqual(run.status(first), 0)
            self.assertEqual(run.status(second), 0)
            self.assertTrue(run.file("SECOND.LOG"))
            check_clock(self, run.file("BEFORE.BIN"), run.file("AFTER.BIN"), "after playing")


class RealKeys(unittest.TestCase):
    """Keys typed on the PC's keyboard (into DOSBox's window on a virtual X display) reach the
    player through the BIOS while it plays in real time: q quits, Ctrl-C quits, b quits with the
    shell message."""

    def test_keys_quit_the_player(self):
        import shutil
        import time
        # Xvfb picks a free display and names it on the pipe once it takes clients. -noreset: SDL
        # opens the display, closes it and opens it again, and a server that starts over when its
        # last client goes is the likely cause of a second opening refused about once in ten runs
        # ("Couldn't open X11 display").
        ready_read, ready_write = os.pipe()
        xvfb = subprocess.Popen([shutil.which("Xvfb") or "Xvfb", "-displayfd", str(ready_write), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"], pass_fds=(ready_write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(ready_write)
        try:
            with os.fdopen(ready_read) as ready:
                number = ready.readline().strip()
            self.assertTrue(number, "Xvfb did not start")
            display = ":" + number
            with player_session() as run:
                indexes = []
                for n in range(3):
                    run.command("CLS")
                    indexes.append(run.command("TONVEX DEMO.MID 0", status=True))
                    run.command("SCREEN K%d.BIN" % n)
                window = {}

                def type_keys(process, env):
                    for _ in range(50):
                        found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=env,
                                               capture_output=True, text=True).stdout.split()
                        if found or process.poll() is not None:
                            window["id"] = found[0] if found else "0"
                            break
                        time.sleep(0.2)
                    for n, key in enumerate(("q", "ctrl+c", "b")):
                        # Each key once its run plays: after the run before it has ended.
                        for _ in range(300):
                            if n == 0 or run.file("RC%d.TXT" % indexes[n - 1]) is not None or process.poll() is not None:
                                break
                            time.sleep(0.1)
                        if process.poll() is not None:
                            return
                        time.sleep(3)
                        subprocess.run(["xdotool", "key", "--window", window.get("id", "0"), key], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

                run.run(timeout=90, display=display, while_running=type_keys)
                self.assertEqual([run.status(i) for i in indexes], [0, 0, 0], "DOSBox said: " + run.log[-2000:])
                last = [row for row in dosbox.screen_text(run.file("K2.BIN")) if row]
                self.assertIn("Going TSR. Type 'EXIT' to return to TONVEX_A.", last)
                for n in range(2):
                    self.assertFalse(any("Going TSR" in row for row in dosbox.screen_text(run.file("K%d.BIN" % n))))
        finally:
            # Stopped, not killed, so that it takes its lock file and socket with it.
            xvfb.terminate()
            xvfb.wait()


def check_clock(test, before, after, label):
    """The BIOS clock after the program runs at its normal rate and keeps the time it kept before.
    DOSBox's emulated time falls behind the host's clock (which its real-time clock shows) when the
    machine is busy, so the bounds are wide; a timer left fast counts about 1900 ticks a second, a
    clock left uncorrected runs minutes ahead."""
    rate, behind_before = ticks_report(before)
    rate_after, behind_after = ticks_report(after)
    test.assertGreater(rate_after, 5, label)
    test.assertLess(rate_after, 40, label)
    test.assertLess(abs(behind_after - behind_before), 5.0, label)


def ticks_report(data):
    """TICKS.COM's file: the BIOS counter at two real-time-clock second boundaries two seconds
    apart, and the clock's time of day at the first: the counter's rate, and how far the DOS time
    is from the real-time clock's, in seconds."""
    import struct
    first, second, minutes, hours, seconds = struct.unpack("<IIBBB", data[:11])
    bcd = lambda v: (v >> 4) * 10 + (v & 15)
    rtc = bcd(hours) * 3600 + bcd(minutes) * 60 + bcd(seconds)
    return (second - first) / 2.0, first / 18.2065 - rtc


def loudness_envelope(samples, rate, window_seconds=0.05):
    """The level of each 50 ms window of a stereo int16 signal, in dB."""
    import numpy
    mono = samples.reshape(-1, 2).astype(numpy.float64).mean(axis=1)
    window = int(rate * window_seconds)
    count = len(mono) // window
    power = (mono[:count * window].reshape(count, window) ** 2).mean(axis=1)
    return 10 * numpy.log10(power + 1.0)


def render_envelope(seconds, window_seconds=0.05):
    """The loudness envelope of the Linux render of the demo's first seconds on bank 0, without its
    last second (DOSBox's run may end sooner)."""
    import numpy
    import wave
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "song.wav")
        status = linux(["--fast", "--wav=" + wav, "--seconds=%d" % seconds, DEMO, "0"])[0]
        assert status == 0, "the Linux render failed with status %d" % status
        with wave.open(wav) as song:
            rate = song.getframerate()
            rendered = numpy.frombuffer(song.readframes(song.getnframes()), dtype="<i2")
    return loudness_envelope(rendered, rate, window_seconds)[:round((seconds - 1) / window_seconds)]


def followed_correlation(reference, heard, segment=40, first_shift=20, drift=2):
    """How closely `heard` follows `reference`, two loudness envelopes in the same windows: the song
    is found within the first `first_shift` windows, then each segment of the reference is matched
    where it best fits within `drift` windows of the one before, as a real-time machine wanders by
    a window or two. The correlation of the whole reference with what was matched, and the shifts."""
    import numpy

    def correlation(a, b):
        return float(numpy.corrcoef(a, b)[0, 1]) if a.std() > 0 and b.std() > 0 else -1.0

    shift = max(range(first_shift), key=lambda s: correlation(reference[:segment], heard[s:s + segment]))
    matched, shifts = [], []
    for start in range(0, len(reference) - segment + 1, segment):
        fits = [s for s in range(shift - drift, shift + drift + 1)
                if start + s >= 0 and start + s + segment <= len(heard)]
        if not fits:
            break
        part = reference[start:start + segment]
        shift = max(fits, key=lambda s: correlation(part, heard[start + s:start + s + segment]))
        matched.append(heard[start + shift:start + shift + segment])
        shifts.append(shift)
    if not matched:
        return -1.0, shifts
    return correlation(reference[:len(matched) * segment], numpy.concatenate(matched)), shifts


class RealTimeSound(unittest.TestCase):
    """In real time, what DOSBox's own OPL3 at 0x220 plays follows the Linux render of the song."""

    def test_sound_follows_the_linux_render(self):
        import numpy
        seconds = 15
        with player_session() as run:
            index = run.command("TONVEX --seconds=%d DEMO.MID 0 > NUL" % seconds, status=True)
            run.run()
            self.assertEqual(run.status(index), 0)
            played = numpy.frombuffer(read(run.audio), dtype="<i2")
        # The demo repeats a one-second figure, so one shift over the whole song would match it
        # half a song late as well as on time; segments of 2 s follow the song from its start.
        reference = render_envelope(seconds)
        heard = loudness_envelope(played, 44100)
        correlation, shifts = followed_correlation(reference, heard)
        self.assertEqual(len(shifts), len(reference) // 40, "the sound ended early: %s" % shifts)
        self.assertGreater(correlation, 0.8, "matched at shifts of %s windows" % shifts)
        # Played at its tempo: a pace 5 % off drifts by more than half a second in 14 s.
        self.assertLessEqual(abs(shifts[-1] - shifts[0]), 6, "matched at shifts of %s windows" % shifts)


@unittest.skipUnless(os.path.exists(GENMIDI_WAD), "freedoom2.wad is not installed")
class BankFiles(unittest.TestCase):
    """A bank file that puts Freedoom's GENMIDI into bank 0 and names it, made by tonvex-banks away
    from the sources (as an installed one is): TONVEX.EXE lists and plays it as the Linux build
    does, and refuses a cut one with one line and status 2."""

    def test_listed_played_and_refused_as_on_linux(self):
        with tempfile.TemporaryDirectory() as folder:
            manifest = os.path.join(folder, "m.txt")
            with open(manifest, "w") as text:
                text.write("bank 0 melodic all op2 %s\nbank 0 percussion all op2 %s\nbank 0 name \"Freedoom\"\n"
                           % (GENMIDI_WAD, GENMIDI_WAD))
            banks = os.path.join(folder, "banks.tvb")
            subprocess.run([BANKS_TOOL, "build-manifest", manifest, "--bank-file", banks], cwd=folder, check=True,
                           capture_output=True)
            cut = os.path.join(folder, "cut.tvb")
            with open(cut, "wb") as data:
                data.write(read(banks)[:100])
            with player_session({"cpu.cycles": "fixed 200000"}) as run:
                run.put(banks, "BANKS.TVB")
                run.put(cut, "CUT.TVB")
                listed = run.command("TONVEX --bank-file=BANKS.TVB > LIST.TXT", status=True)
                played = run.command("TONVEX --bank-file=BANKS.TVB --fast --seconds=10 --opl-log=L.LOG DEMO.MID 0 > NUL",
                                     status=True)
                run.command("CLS")
                refused = run.command("TONVEX --bank-file=CUT.TVB DEMO.MID > REFUSED.TXT", status=True)
                run.command("SCREEN REFUSED.BIN")
                run.run(timeout=600)

                status, out, _ = linux(["--bank-file=" + banks])
                self.assertEqual((run.status(listed), dos_text(run.file("LIST.TXT"))), (status, out))
                self.assertIn(b"    Banks: 0 = Freedoom\n", out)
                path = os.path.join(folder, "linux.log")
                linux(["--bank-file=" + banks, "--fast", "--opl=none", "--seconds=10", "--opl-log=" + path, DEMO, "0"])
                self.assertEqual(run.status(played), 0)
                self.assertEqual(run.file("L.LOG"), read(path))
                linux(["--fast", "--opl=none", "--seconds=10", "--opl-log=" + path, DEMO, "0"])
                self.assertNotEqual(run.file("L.LOG"), read(path))  # not the built-in bank 0
                self.assertEqual(run.status(refused), 2)
                self.assertEqual(run.file("REFUSED.TXT"), b"")
                self.assertEqual([row for row in dosbox.screen_text(run.file("REFUSED.BIN")) if row],
                                 ["tonvex: CUT.TVB: cut short: 100 of its %d bytes" % len(read(banks))])


class CardPort(unittest.TestCase):
    """The chip's port from BLASTER (DOSBox sets it from sbbase) or --port, heard in real time: a card
    at 0x240 plays the song when the program writes there (its second register set too: without it
    the sound does not follow the render) and stays silent when it writes 0x220; the program says
    in one line when BLASTER names no port."""

    SECONDS = 4
    UNREADABLE = "tonvex: BLASTER names no card port (A210 to A280); using 0x220"
    CASES = (
        # (label, sbbase, BLASTER set by the batch or None for DOSBox's own, --port, plays)
        ("BLASTER A240", "240", None, None, True),
        ("BLASTER A220", "240", "A220 I7 D1 H5 T6", None, False),
        ("--port=240 over A220", "240", "A220 I7 D1 H5 T6", "240", True),
        ("--port=388", "240", None, "388", True),
        ("no BLASTER", "220", "", None, True),
        ("BLASTER without A", "220", "I7 D1 H5 T6", None, True),
    )

    def test_blaster_and_port_choose_the_card(self):
        def play(case):
            _, sbbase, blaster, port, _ = case
            with player_session({"sblaster.sbbase": sbbase}) as run:
                if blaster is not None:
                    run.command("SET BLASTER=" + blaster)
                run.command("CLS")
                option = "--port=%s " % port if port else ""
                index = run.command("TONVEX %s--seconds=%d DEMO.MID 0 > NUL" % (option, self.SECONDS), status=True)
                run.command("SCREEN S.BIN")
                run.run()
                import numpy
                return (run.status(index), dosbox.screen_text(run.file("S.BIN")),
                        numpy.frombuffer(read(run.audio), dtype="<i2"))

        reference = render_envelope(self.SECONDS)
        for case, (status, rows, played) in zip(self.CASES, in_parallel(play, self.CASES)):
            label, _, blaster, _, plays = case
            self.assertEqual(status, 0, label)
            self.assertEqual(rows[0] == self.UNREADABLE, blaster == "I7 D1 H5 T6", "%s: %r" % (label, rows[0]))
            self.assertNotIn(self.UNREADABLE, rows[1:], label)
            if plays:
                correlation, shifts = followed_correlation(reference, loudness_envelope(played, 44100), segment=20)
                self.assertGreater(correlation, 0.9, "%s: matched at shifts of %s windows" % (label, shifts))
            else:
                self.assertTrue(len(played) > 0 and not played.any(), label)


class HostileFiles(unittest.TestCase):
    """The fuzzing seeds that are MIDI files neither crash nor hang the program."""

    def test_fuzz_seeds(self):
        seeds = sorted(glob.glob(os.path.join(ROOT, "fuzz", "seeds", "*")) +
                       glob.glob(os.path.join(ROOT, "fuzz", "regressions", "*")))

        def play(group):
            with player_session({"cpu.cycles": "fixed 200000"}) as run:
                indexes = []
                for n, seed in enumerate(group):
                    run.put(seed, "F%d.MID" % n)
                    run.command("CLS")
                    indexes.append(run.command("TONVEX --fast --seconds=10 F%d.MID 0 > NUL" % n, status=True))
                    run.command("SCREEN F%d.BIN" % n)
                run.run(timeout=600)
                return [(run.status(i), dosbox.screen_text(run.file("F%d.BIN" % n))) for n, i in enumerate(indexes)]

        groups = [seeds[i::PARALLEL] for i in range(PARALLEL)]
        for group, results in zip(groups, in_parallel(play, groups)):
            for seed, (status, rows) in zip(group, results):
                expected, _, _ = linux(["--fast", "--opl=none", "--seconds=10", seed, "0"])
                self.assertEqual(status, expected, os.path.basename(seed))
                self.assertFalse(any("fault" in row for row in rows), os.path.basename(seed))


if __name__ == "__main__":
    unittest.main()
