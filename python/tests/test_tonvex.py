"""The tonvex module against tonvex-render's files, its errors, hostile bytes and threads.
TONVEX_RENDER names the tonvex-render program to compare with."""
import importlib.metadata
import os
import pathlib
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

import numpy

import tonvex

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import smf  # noqa: E402
RENDER = os.environ.get("TONVEX_RENDER", str(ROOT / "build" / "render" / "tonvex-render"))
DEMO = ROOT / "examples" / "tonvex-demo.mid"
SEEDS = ROOT / "fuzz" / "seeds"


def looping_song():
    """A song of a few seconds whose second half loops: chords on three channels and markers."""
    events = [(0, b"\xff\x51\x03\x07\xa1\x20"), (8 * 96, smf.meta(0x06, "loopStart"))]  # 120 beats a minute
    for beat in range(16):
        for channel, key in ((0, 60 + beat % 5), (1, 64), (2, 67 - beat % 3)):
            events.append((beat * 96, bytes([0xC0 | channel, (channel * 17 + beat) % 100])))
            smf.note(events, channel, beat * 96, key, 96)
    events.append((16 * 96, smf.meta(0x06, "loopEnd")))
    return smf.header(1, 96, fmt=0) + smf.track(events)


def tonvex_render_wav(song_bytes, options):
    """tonvex-render's WAV of the song with these command-line options: its sample bytes."""
    with tempfile.TemporaryDirectory() as work:
        song = pathlib.Path(work) / "song.mid"
        song.write_bytes(song_bytes)
        run = subprocess.run([RENDER, "--format=wav", "--jobs=1", "--out=" + work, *options, str(song)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError(f"tonvex-render {options} failed: {run.stderr}")
        with wave.open(str(pathlib.Path(work) / "song.wav")) as file:
            return file.getframerate(), file.readframes(file.getnframes())


class SameFramesAsTonvexRender(unittest.TestCase):
    CASES = [
        # (song, render() keywords, tonvex-render options)
        ("demo", {}, []),
        ("demo", {"bank": 8, "rate": 22050}, ["--bank=8", "--rate=22050"]),
        ("demo", {"bank": 51, "four_op": 3, "emulator": "fast"}, ["--bank=51", "--four-op=3", "--emulator=fast"]),
        ("demo", {"emulator": "fast", "rate": 48000}, ["--emulator=fast", "--rate=48000"]),
        ("demo", {"bank": 5, "emulator": "nuked-reference"}, ["--bank=5", "--emulator=nuked-reference"]),
        ("looping", {}, []),
        ("looping", {"loops": 3, "fade": 2.5, "rate": 32000}, ["--loops=3", "--fade=2.5", "--rate=32000"]),
        ("looping", {"loops": 0, "fade": 0}, ["--loops=0", "--fade=0"]),
        ("looping", {"loops": 2, "fade": 30, "emulator": "fast"}, ["--loops=2", "--fade=30", "--emulator=fast"]),
        ("four-op-bank", {"bank": 21}, ["--bank=21"]),
        ("no-end-of-track", {"bank": 12}, ["--bank=12"]),
    ]

    @classmethod
    def setUpClass(cls):
        cls.songs = {"demo": DEMO.read_bytes(), "looping": looping_song(),
                     "four-op-bank": (SEEDS / "four-op-bank.mid").read_bytes(),
                     "no-end-of-track": (SEEDS / "no-end-of-track.mid").read_bytes()}

    def test_frames_equal_the_wav_byte_for_byte(self):
        for name, keywords, options in self.CASES:
            with self.subTest(song=name, keywords=keywords):
                rate, expected = tonvex_render_wav(self.songs[name], options)
                frames = tonvex.render(self.songs[name], **keywords)
                self.assertEqual(rate, keywords.get("rate", 44100))
                self.assertEqual((frames.dtype, frames.shape[1]), (numpy.int16, 2))
                self.assertGreater(len(frames), rate)
                self.assertEqual(frames.tobytes(), expected)

    def test_a_path_renders_as_its_bytes(self):
        self.assertTrue(numpy.array_equal(tonvex.render(str(DEMO), bank=3), tonvex.render(DEMO.read_bytes(), bank=3)))
        self.assertTrue(numpy.array_equal(tonvex.render(DEMO, seconds=1), tonvex.render(bytearray(DEMO.read_bytes()), seconds=1)))

    def test_seconds_cut_the_frames_after_that_much_output(self):
        song = self.songs["looping"]
        _, whole = tonvex_render_wav(song, ["--loops=2", "--fade=3", "--rate=22050"])
        for seconds, frames in ((0, 0), (1.5, 33075), (2.00002, 44100), (0.4 / 22050, 0), (0.6 / 22050, 1), (1e6, len(whole) // 4)):
            with self.subTest(seconds=seconds):
                cut = tonvex.render(song, loops=2, fade=3, rate=22050, seconds=seconds)
                self.assertEqual(cut.shape, (frames, 2))
                self.assertEqual(cut.tobytes(), whole[:4 * frames])

    def test_floats_are_the_samples_over_32768(self):
        samples = tonvex.render(DEMO, seconds=3)
        floats = tonvex.render(DEMO, seconds=3, dtype=numpy.float32)
        self.assertEqual(floats.dtype, numpy.float32)
        self.assertTrue(numpy.array_equal(floats * 32768, samples.astype(numpy.float32)))
        self.assertGreater(numpy.abs(floats).max(), 0.01)
        self.assertLess(floats.max(), 1.0)


class Errors(unittest.TestCase):
    def assertError(self, status, text, call, *args, **keywords):
        with self.assertRaises(tonvex.Error) as caught:
            call(*args, **keywords)
        self.assertEqual(caught.exception.status, status)
        self.assertIn(text, str(caught.exception))

    def test_a_broken_or_missing_file_says_why(self):
        self.assertError(-2, "the song's bytes: not a Standard MIDI File", tonvex.render, b"RIFF\x00\x00")
        self.assertError(-2, "not a Standard MIDI File", tonvex.render, b"")
        self.assertError(-1, "/no/such/song.mid: No such file or directory", tonvex.render, "/no/such/song.mid")
        self.assertError(-1, "null character", tonvex.render, "song\0.mid")
        with tempfile.TemporaryDirectory() as folder:
            self.assertError(-1, "Is a directory", tonvex.render, folder)
        self.assertError(-4, "silent", tonvex.render, DEMO, bank=21, four_op=0)
        held = [(0, bytes([0x90, 60, 100])), (96 * 7300, bytes([0x80, 60, 0]))]  # an hour and 50 s
        self.assertError(-3, "the song's bytes: the song plays on past 1:00:00", tonvex.render,
                         smf.header(1, 96, fmt=0) + smf.track(held), seconds=1)

    def test_settings_out_of_range_name_the_setting(self):
        cases = [({"bank": 52}, "bank=52 (0 to 51)"), ({"bank": -1}, "bank=-1"), ({"rate": 7999}, "rate=7999"),
                 ({"rate": 192001}, "rate=192001"), ({"loops": 1001}, "loops=1001 (0 to 1000)"),
                 ({"loops": -1}, "loops=-1"), ({"fade": -0.5}, "fade=-0.5"), ({"fade": float("nan")}, "fade=nan"),
                 ({"four_op": 7}, "four_op=7 (0 to 6)"), ({"four_op": 10**30}, "four_op="),
                 ({"emulator": "dosbox"}, 'emulator="dosbox" ("nuked", "nuked-reference" or "fast")'), ({"seconds": -1}, "seconds=-1"),
                 ({"seconds": float("inf")}, "seconds=inf"), ({"dtype": numpy.float64}, "dtype=dtype('float64')")]
        for keywords, text in cases:
            with self.subTest(keywords):
                self.assertError(-3, "a setting or argument is out of range: " + text, tonvex.render, DEMO, **keywords)
        for keywords, _ in cases[:4] + cases[8:11]:
            with self.subTest("Synth", **keywords):
                self.assertError(-3, "out of range", tonvex.Synth, **keywords)

    def test_arguments_of_the_wrong_type(self):
        for call in (lambda: tonvex.render(12), lambda: tonvex.render(DEMO, seconds="2"),
                     lambda: tonvex.render(DEMO, four_op=2.5), lambda: tonvex.Synth().send(0, "text")):
            with self.assertRaises(TypeError):
                call()

    def test_a_full_synth_queue_takes_nothing_until_rendered(self):
        synth = tonvex.Synth()
        note_on = b"\x90\x40\x40"
        sent = 0
        with self.assertRaises(tonvex.Error) as caught:
            while sent <= 70000:
                synth.send(10**9, note_on)
                sent += 1
        self.assertEqual((caught.exception.status, str(caught.exception)), (-7, "the synth's message queue is full"))
        self.assertEqual(synth.pending, sent)
        self.assertEqual(sent, 65536)
        self.assertError(-3, "out of range", synth.send, 0, note_on * 65537)
        synth.close()

    def test_a_closed_synth_refuses_calls(self):
        with tonvex.Synth() as synth:
            synth.render(10)
        for call in (lambda: synth.render(1), lambda: synth.send(0, b"\x90\x40\x40"), lambda: synth.pending):
            self.assertError(-6, "the synth is closed", call)
        synth.close()


class Synth(unittest.TestCase):
    def test_a_message_sounds_from_its_frame(self):
        with tonvex.Synth(bank=4, rate=22050) as synth:
            synth.send(3000, b"\xc0\x00\x90\x45\x7f")
            synth.send(0, b"")
            frames = numpy.concatenate([synth.render(1000), synth.render(4000, dtype=numpy.float32) * 32768])
            self.assertEqual(synth.pending, 0)
            self.assertAlmostEqual(synth.position, 5000 / 22050, places=6)
            self.assertEqual(synth.settings, {"bank": 4, "rate": 22050, "four_op": 0, "emulator": "nuked"})
        with tonvex.Synth(bank=4, emulator="nuked-reference") as synth:
            self.assertEqual(synth.settings["emulator"], "nuked-reference")
        sounding = numpy.flatnonzero(numpy.abs(frames).max(axis=1) > 0)
        self.assertGreater(len(sounding), 1000)
        self.assertGreaterEqual(sounding[0], 3000)
        self.assertLess(sounding[0], 3200)

    def test_banks(self):
        banks = tonvex.banks()
        self.assertEqual([number for number, _, _ in banks], list(range(52)))
        self.assertTrue(all(isinstance(name, str) and name for _, name, _ in banks))
        self.assertEqual(banks[21][2], 6)  # a four-op bank takes all six
        self.assertEqual(banks[0][2], 0)
        for number, _, four_op in banks[::10]:
            self.assertEqual(tonvex.Synth(bank=number).settings["four_op"], four_op)
        # One version for the module, its package and the programs; the package names its licence.
        self.assertEqual(tonvex.version, importlib.metadata.version("tonvex"))
        self.assertEqual(subprocess.run([RENDER, "--version"], capture_output=True, text=True, check=True).stdout,
                         f"tonvex-render {tonvex.version}\n")
        self.assertEqual(importlib.metadata.metadata("tonvex")["License"], "LGPL-2.1-or-later")


HOSTILE = r"""
import random, sys, tonvex
songs = [open(path, "rb").read() for path in sys.argv[1:]]
chance = random.Random(31)
for round in range(400):
    song = bytearray(chance.choice(songs))
    for _ in range(chance.randint(1, 12)):
        at = chance.randrange(len(song) + 1)
        kind = chance.randrange(4)
        if kind == 0 and song:
            song[min(at, len(song) - 1)] = chance.randrange(256)
        elif kind == 1:
            song[at:at] = bytes(chance.randrange(256) for _ in range(chance.randint(1, 8)))
        elif kind == 2:
            del song[at:at + chance.randint(1, 16)]
        else:
            song[at:at + 4] = chance.choice([b"\xff\xff\xff\xff", b"\x7f\xff\xff\xff", b"\x00\x00\x00\x00"])
    try:
        tonvex.render(bytes(song), bank=chance.randrange(52), seconds=0.25, emulator=chance.choice(["nuked", "fast"]))
    except tonvex.Error:
        pass
    synth = tonvex.Synth()
    synth.send(chance.randrange(1 << 64), bytes(song))
    synth.render(64)
print("survived")
"""


class HostileBytes(unittest.TestCase):
    def test_no_bytes_crash_the_interpreter(self):
        songs = [str(DEMO), *(str(path) for path in sorted(SEEDS.glob("*.mid")))]
        run = subprocess.run([sys.executable, "-c", HOSTILE, *songs], capture_output=True, text=True, timeout=600)
        self.assertEqual((run.returncode, run.stdout.strip()), (0, "survived"), run.stderr[-2000:])


INTERRUPTED = r"""
import sys, time, tonvex
start = time.monotonic()
tonvex.render(sys.argv[1], rate=96000)
whole = time.monotonic() - start
print("ready", flush=True)
start = time.monotonic()
try:
    tonvex.render(sys.argv[1], rate=96000)
except KeyboardInterrupt:
    print("interrupted after", (time.monotonic() - start) / whole, "of a render")
"""


class Interrupt(unittest.TestCase):
    def test_ctrl_c_stops_a_render_in_the_main_thread(self):
        with tempfile.TemporaryDirectory() as work:
            song = pathlib.Path(work) / "dense.mid"
            subprocess.run([sys.executable, str(ROOT / "bench" / "make-dense-song.py"), str(song)], check=True)
            with subprocess.Popen([sys.executable, "-c", INTERRUPTED, str(song)], stdout=subprocess.PIPE,
                                  text=True) as child:
                self.assertEqual(child.stdout.readline(), "ready\n")
                time.sleep(0.2)
                child.send_signal(signal.SIGINT)
                words = child.stdout.read().split()
                self.assertEqual(child.wait(), 0)
        self.assertEqual(words[:2], ["interrupted", "after"])
        self.assertLess(float(words[2]), 0.6)


class Threads(unittest.TestCase):
    def run_threads(self, jobs):
        results = [None] * len(jobs)

        def work(index):
            results[index] = jobs[index]()

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return results

    def test_threads_render_what_one_thread_renders(self):
        for emulator in ("nuked", "nuked-reference", "fast"):
            with self.subTest(emulator=emulator):
                settings = [{"bank": bank, "emulator": emulator, "seconds": 6} for bank in (0, 8, 14, 30)]
                alone = [tonvex.render(DEMO, **keywords) for keywords in settings]
                together = self.run_threads([lambda k=keywords: tonvex.render(DEMO, **k) for keywords in settings])
                for one, other in zip(alone, together):
                    self.assertTrue(numpy.array_equal(one, other))

    def test_python_runs_while_a_song_renders(self):
        started = threading.Event()
        count = 0

        def render():
            started.set()
            tonvex.render(DEMO, rate=96000)

        thread = threading.Thread(target=render)
        thread.start()
        started.wait()
        while thread.is_alive():
            count += 1
        thread.join()
        # With the lock held through the render this loop would run only between two switches.
        self.assertGreater(count, 10000)

    def test_one_thread_sends_while_another_renders(self):
        synth = tonvex.Synth(rate=11025)
        stop = threading.Event()

        def renderer():
            while not stop.is_set():
                synth.render(256)

        thread = threading.Thread(target=renderer)
        thread.start()
        for frame in range(0, 200000, 50):
            synth.send(frame, bytes([0x90 | frame % 16, 40 + frame % 50, 90]))
        stop.set()
        thread.join()
        while synth.pending:
            synth.render(11025)
        synth.close()

    def test_a_synth_closed_while_another_thread_renders_it(self):
        synth = tonvex.Synth()
        synth.send(0, b"\x90\x40\x7f")
        errors = []

        def renderer():
            try:
                for _ in range(1000):
                    synth.render(4096)
            except tonvex.Error as error:
                errors.append(error.status)

        thread = threading.Thread(target=renderer)
        thread.start()
        synth.close()
        thread.join()
        self.assertEqual(errors, [-6])


class FolderExample(unittest.TestCase):
    def test_the_readme_example_renders_a_folder_to_flac(self):
        import soundfile

        with tempfile.TemporaryDirectory() as work:
            songs = pathlib.Path(work) / "songs"
            (songs / "a" / "b").mkdir(parents=True)
            (songs / "demo.mid").write_bytes(DEMO.read_bytes())
            (songs / "a" / "b" / "loop.MID").write_bytes(looping_song())
            (songs / "a" / "broken.mid").write_bytes(b"MThd")
            (songs / "a" / "notes.txt").write_text("not a song")
            run = subprocess.run([sys.executable, str(ROOT / "python" / "examples" / "render-folder.py"), str(songs),
                                  str(pathlib.Path(work) / "out"), "8"], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn("broken.mid: ", run.stderr)
            outputs = sorted(str(path.relative_to(pathlib.Path(work) / "out"))
                             for path in (pathlib.Path(work) / "out").rglob("*") if path.is_file())
            self.assertEqual(outputs, ["a/b/loop.flac", "demo.flac"])
            frames, rate = soundfile.read(pathlib.Path(work) / "out" / "demo.flac", dtype="int16")
            self.assertEqual(rate, 44100)
            self.assertTrue(numpy.array_equal(frames, tonvex.render(DEMO, bank=8)))


if __name__ == "__main__":
    unittest.main()
