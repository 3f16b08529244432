// The Python module `tonvex`: songs rendered to NumPy arrays as tonvex-render renders them to
// files, the banks, and the library's synth.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>
#include <vector>

#include "python/src/Arguments.h"
#include "python/src/FrameArrays.h"
#include "python/src/ModuleError.h"
#include "python/src/SongJob.h"
#include "python/src/SynthBinding.h"
#include "render/SongFrames.h"
#include "tonvex/tonvex.h"

namespace {

// Keeps the frame count well inside 64 bits: 1e9 seconds at 192000 Hz are 1.92e14 frames.
constexpr double MaxCutSeconds = 1e9;

// The song argument: a path (str or os.PathLike) to read, or the file's bytes (any contiguous
// buffer), copied so that nothing of Python's is touched while the lock is released.
void takeSong(const py::object& song, SongJob& job)
{
    const py::module_ os = py::module_::import("os");
    // Only str and PathLike objects count as paths. A bytes object is taken as the song's content,
    // even if it spells a file name.
    if (py::isinstance<py::str>(song) || py::isinstance(song, os.attr("PathLike"))) {
        // fsencode resolves a PathLike object and encodes the name as Python's own file calls do,
        // so names outside ASCII work.
        job.path = py::bytes(os.attr("fsencode")(song));
        // An empty path would make the job take `bytes` as the song, and a null character would
        // end the name early wherever it is used as a C string.
        if (job.path.empty() || job.path.find('\0') != std::string::npos)
            raiseError(TONVEX_EREAD, "the path is empty or holds a null character");
        return;
    }
    Py_buffer view;
    if (!PyObject_CheckBuffer(song.ptr()) || PyObject_GetBuffer(song.ptr(), &view, PyBUF_SIMPLE) != 0) {
        // A failed PyObject_GetBuffer leaves its own exception pending; it is dropped in favour of
        // the TypeError, which names the accepted types.
        PyErr_Clear();
        throw py::type_error("song: a path (str or os.PathLike) or the file's bytes (bytes, bytearray, memoryview)");
    }
    const auto* data = static_cast<const uint8_t*>(view.buf);
    // `view.len` counts bytes, not elements, so a buffer of wider items is copied whole. The copy
    // also lets the caller change or free the buffer afterwards.
    job.bytes.assign(data, data + view.len);
    PyBuffer_Release(&view);
}

bool onMainThread()
{
    const py::object main = py::module_::import("threading").attr("main_thread")();
    // Both sides are Python's thread identifiers, so they can be compared directly; the
    // interpreter's lock must be held.
    return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

py::array render(const py::object& song, long long bank, long long rate, long long loops, double fade,
                 const py::object& fourOp, const std::string& emulator, const py::object& seconds,
                 const py::object& dtype)
{
    // Everything that reads a Python object or may raise for an argument comes before the lock is
    // released. From there on the job holds only C++ data.
    const tonvex_settings settings = settingsFrom(bank, rate, fourOp, emulator);
    // Checked as long long, before the cast to int below could wrap a large count into the allowed
    // range.
    checkRange("loops", static_cast<double>(loops), 0, MaxLoops);
    checkRange("fade", fade, 0.0, MaxFadeSeconds);
    const bool floats = wantsFloats(dtype);
    SongJob job;
    job.options.bank = settings.bank;
    job.options.fourOpChannels = settings.four_op_channels;
    job.options.sampleRateHz = settings.sample_rate;
    // Dereferenced without a test because settingsFrom made this number from an EmulatorChoice.
    job.options.emulator = *emulatorNumbered(settings.emulator);
    job.options.loops = static_cast<int>(loops);
    job.options.fadeSeconds = fade;
    if (!seconds.is_none()) {
        const double cut = realNumber("seconds", seconds);
        checkRange("seconds", cut, 0.0, MaxCutSeconds);
        // Rounded to the nearest frame: 0.5 s at 44100 Hz keep 22050 frames, and 0 keeps none.
        // Without `seconds` the job's default, UINT64_MAX, stays and nothing is cut. checkRange
        // has refused NaN, for which llround has no defined result.
        job.cutFrames = static_cast<uint64_t>(std::llround(cut * settings.sample_rate));
    }
    takeSong(song, job);

    // Only the main thread sees Ctrl-C: there a long render looks for it between blocks.
    const bool watchSignals = onMainThread();
    // Shared with the lambda by reference, because the job's result alone does not tell a stop
    // from a normal end.
    bool interrupted = false;
    const auto stopRequested = [&] {
        // Other threads return without touching the interpreter's lock, so their renders do not
        // queue for it between blocks.
        if (!watchSignals)
            return false;
        // The job runs with the lock released, but signal handlers are Python code and need it
        // back for a moment.
        const py::gil_scoped_acquire lock;
        // PyErr_CheckSignals is nonzero only when a handler raised, as the default one for Ctrl-C
        // does; a handler that returns normally lets the render go on. Once set, the flag
        // short-circuits the call, so no handler runs while the exception is pending.
        interrupted = interrupted || PyErr_CheckSignals() != 0;
        return interrupted;
    };
    SongJobResult result;
    {
        // The inner block ends the release before the result is examined, because raising and
        // building the array both need the lock.
        const py::gil_scoped_release unlocked;
        result = runSongJob(job, stopRequested);
    }
    // Tested before the status: the handler's exception is already pending and error_already_set
    // picks it up, so KeyboardInterrupt reaches the caller and the partial samples are dropped.
    if (interrupted)
        throw py::error_already_set();
    if (result.status != TONVEX_OK)
        raiseError(result.status, result.message);
    // Two samples, left and right, make a frame: 88200 samples become an array of 44100 rows.
    return framesArray(result.samples.data(), result.samples.size() / 2, floats);
}

// Each bank's number, name and four-op count, learnt once from a synth of the bank.
py::list banks()
{
    // Kept for the life of the process, since finding a count means opening a synth. The
    // interpreter's lock guards it, as this function does not release it.
    static std::vector<int> fourOpCounts;
    if (fourOpCounts.empty()) {
        for (int bank = 0; bank < tonvex_bank_count(); ++bank) {
            tonvex_settings settings;
            tonvex_default_settings(&settings);
            settings.bank = bank;
            tonvex_player* synth = nullptr;
            if (const int status = tonvex_synth_open(&settings, &synth); status != TONVEX_OK)
                raiseError(status, std::string("bank ") + std::to_string(bank) + ": " + tonvex_strerror(status));
            // The library writes the settings in effect over those passed in, so four_op_channels
            // becomes the count that the bank chose. It has to be asked before the close, which
            // ends the player.
            tonvex_get_settings(synth, &settings);
            tonvex_close(synth);
            fourOpCounts.push_back(settings.four_op_channels);
        }
    }
    // A new list is built for each call, so a caller may change it without touching the stored
    // counts.
    py::list list;
    for (int bank = 0; bank < tonvex_bank_count(); ++bank)
        list.append(py::make_tuple(bank, tonvex_bank_name(bank), fourOpCounts[static_cast<size_t>(bank)]));
    return list;
}

} // namespace

PYBIND11_MODULE(tonvex, module)
{
    module.doc() =
        "tonvex: Standard MIDI Files rendered on an emulated OPL3 through tonvex's 52 FM banks, as\n"
        "NumPy arrays of 16-bit stereo frames, and the same instrument as a synth fed MIDI messages.\n"
        "\n"
        "render() makes the frames that tonvex-render writes to an audio file with the same\n"
        "settings. Every call releases the interpreter's lock while it renders: threads render in\n"
        "parallel with the Nuked cores; with the fast core they take turns (the fast core's tables\n"
        "are shared by the process), so render in parallel with it in processes of their own.";
    module.attr("version") = tonvex_version();
    module.attr("__version__") = tonvex_version();
    // Comes before the functions are bound, since they raise through the type made here.
    defineError(module);
    // Looked up once, at import, and used as the default dtype of both render functions; without
    // NumPy the import of the module fails here.
    const py::object int16 = py::module_::import("numpy").attr("int16");

    // `four_op`, `seconds` and `dtype` arrive as plain objects, so that None is possible and the
    // checks can word their own errors. pybind11 converts the numeric arguments itself and answers
    // loops=1.5 with a TypeError before render() runs.
    module.def("render", &render, py::arg("song"), py::arg("bank") = 0, py::arg("rate") = 44100,
               py::arg("loops") = 1, py::arg("fade") = 8.0, py::arg("four_op") = py::none(),
               py::arg("emulator") = "nuked", py::arg("seconds") = py::none(), py::arg("dtype") = int16,
               "Renders a Standard MIDI File to a NumPy array of shape (frames, 2), left and right.\n"
               "\n"
               "song: a path (str or os.PathLike) or the file's bytes (bytes, bytearray, memoryview).\n"
               "bank: the FM bank, 0 to 51 (see banks()).\n"
               "rate: the sample rate, 8000 to 192000 Hz.\n"
               "loops: a song with loop markers returns to its loop start this many times (0 to 1000)\n"
               "    before its end, and fades out over its last `fade` seconds (0 to 600).\n"
               "    A song without loop markers plays once and rings out until its sound has died away\n"
               "    (at most 10 s), as does a looping one with fade=0.\n"
               "four_op: four-operator channels, 0 to 6; None lets the bank choose.\n"
               "emulator: \"nuked\" (Nuked OPL3's exact sound, computed by tonvex's own core),\n"
               "    \"nuked-reference\" (Debian's Nuked OPL3 itself: the same frames, slower) or \"fast\"\n"
               "    (the DOSBox-derived core).\n"
               "seconds: a hard cut after this many seconds of output (a preview); None keeps all.\n"
               "dtype: numpy.int16, or numpy.float32 for samples / 32768, in [-1, 1).\n"
               "\n"
               "The frames equal those of tonvex-render's WAV file with the same settings. The song\n"
               "is played through without sound first to learn its length, as tonvex-render does; a\n"
               "song that would play past an hour is refused. Raises tonvex.Error with the library's\n"
               "message (a file that cannot be read, is not a MIDI file, a setting out of range).\n"
               "The interpreter's lock is released while it renders: with either Nuked core threads\n"
               "render in parallel; with \"fast\" they take turns, and all must use one rate.\n"
               "Ctrl-C stops a render in the main thread.");
    module.def("banks", &banks,
               "The FM banks: a list of (number, name, four_op) tuples, four_op being the count of\n"
               "four-operator channels the bank chooses when four_op=None.");
    bindSynth(module, int16);
}
