/*
 * Wraps a library player as a Python object that several threads can use. Two locks share the
 * work: the interpreter's lock covers sending and the taking away of the player, while a mutex per
 * synth covers rendering, reading the position and the final close. Calls that need the mutex
 * first let go of the interpreter's lock, so other threads keep running while they wait. Since a
 * close may slip in during that wait, they look at the player again once they have the mutex.
 */
#include "python/src/SynthBinding.h"

#include <pybind11/numpy.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "python/src/Arguments.h"
#include "python/src/FrameArrays.h"
#include "python/src/ModuleError.h"
#include "tonvex/tonvex.h"

namespace {

// A synth that Python threads share: one renders at a time (the turn below), while messages come
// in from others, which the interpreter's lock keeps to one at a time as the library asks. The
// player goes from `player` under that lock when closed, so no later call can reach it, and is
// closed once the render holding the turn has ended.
struct Synth {
    // Atomic because render() and position() load it without the interpreter's lock while close()
    // may be swapping it out. Null means closed, and no method sets it again after that.
    std::atomic<tonvex_player*> player{nullptr};
    // Waited for only with the interpreter's lock released, so a long render does not stall
    // threads that merely want to run Python.
    std::mutex renderTurn;
    std::string emulator;

    // Takes no turn: a running call holds a reference to the object, so Python cannot destroy it
    // in the middle of a render.
    ~Synth() { tonvex_close(player.exchange(nullptr)); }

    // Raises when closed, so it must be called with the interpreter's lock held. The pointer is
    // good only as long as the caller keeps close() out, by that lock or by the turn.
    tonvex_player* open() const
    {
        tonvex_player* current = player.load();
        if (!current)
            raiseError(TONVEX_EINVAL, std::string(tonvex_strerror(TONVEX_EINVAL)) + ": the synth is closed");
        return current;
    }

    void close()
    {
        // Swapped out before the interpreter's lock is released, so that of two closing threads
        // just one gets the pointer, and calls that start during the wait below already find the
        // synth closed.
        tonvex_player* closing = player.exchange(nullptr);
        // Declared before the turn so that it is undone after it. In the other order a thread
        // would wait for the interpreter's lock while still holding the turn, and could deadlock
        // with a thread that holds that lock and wants the turn.
        const py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> turn(renderTurn);
        tonvex_close(closing);
    }

    // Neither takes the turn nor releases the interpreter's lock, which is what lets a message
    // come in while another thread renders.
    void send(uint64_t frame, const py::buffer& message)
    {
        tonvex_player* current = open();
        Py_buffer view;
        // PyBUF_SIMPLE asks for one contiguous run of bytes; a memoryview with gaps fails here,
        // and Python's own exception is passed on.
        if (PyObject_GetBuffer(message.ptr(), &view, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
        const int status = tonvex_synth_send(current, frame, view.buf, static_cast<size_t>(view.len));
        // Released before the status is looked at, since raising first would leave the buffer
        // exported and a bytearray could then no longer be resized.
        PyBuffer_Release(&view);
        if (status != TONVEX_OK)
            raiseError(status, tonvex_strerror(status));
    }

    double position()
    {
        // Called only for its exception when the synth is already closed. If a close comes later,
        // during the wait for the turn, the result is 0.0 instead.
        open();
        const py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> turn(renderTurn);
        tonvex_player* current = player.load();
        return current ? tonvex_position(current) : 0.0;
    }

    py::array render(size_t frames, const py::object& dtype)
    {
        // The dtype is checked first, so a wrong one raises before any frames are rendered and
        // lost to the caller.
        const bool floats = wantsFloats(dtype);
        open();
        py::array_t<int16_t> samples({static_cast<py::ssize_t>(frames), py::ssize_t{2}});
        // Fetched while the interpreter's lock is held; afterwards the render writes through the
        // plain pointer, whose memory `samples` keeps alive.
        int16_t* out = samples.mutable_data();
        bool closed = false;
        {
            const py::gil_scoped_release unlocked;
            const std::lock_guard<std::mutex> turn(renderTurn);
            if (tonvex_player* current = player.load())
                tonvex_render(current, out, frames);
            else
                closed = true;
        }
        // Raising needs the interpreter's lock, so the closed case is only noted inside the block.
        // The player is null by now and stays so, hence open() raises.
        if (closed)
            open();
        // For int16 the array that was rendered into is handed over as it is; floats need a
        // second, converted array.
        return floats ? framesArray(out, frames, true) : py::array(std::move(samples));
    }
};

} // namespace

void bindSynth(py::module_& module, const py::object& defaultDtype)
{
    // `__exit__` returns None, which Python takes as false, so an exception raised inside the
    // `with` block carries on after the close.
    py::class_<Synth>(module, "Synth",
                      "The library's synth: tonvex's instrument without a song, playing the MIDI messages\n"
                      "handed to send() as render() makes sound. Frames are counted from the synth's open.\n"
                      "One thread may send while another renders; renders of one synth take turns. Use it\n"
                      "in a `with` block or call close() to free it at once.")
        .def(py::init([](long long bank, long long rate, const py::object& fourOp, const std::string& emulator) {
                 const tonvex_settings settings = settingsFrom(bank, rate, fourOp, emulator);
                 tonvex_player* player = nullptr;
                 if (const int status = tonvex_synth_open(&settings, &player); status != TONVEX_OK)
                     raiseError(status, tonvex_strerror(status));
                 // Built on the heap because the atomic and the mutex make a Synth neither
                 // copyable nor movable.
                 auto synth = std::make_unique<Synth>();
                 synth->player = player;
                 // The library's settings carry the emulator as a number, so the name is kept for
                 // the `settings` property.
                 synth->emulator = emulator;
                 return synth;
             }),
             py::arg("bank") = 0, py::arg("rate") = 44100, py::arg("four_op") = py::none(),
             py::arg("emulator") = "nuked",
             "Opens a synth: bank 0 to 51, rate 8000 to 192000 Hz, four_op 0 to 6 or None (the\n"
             "bank's choice), emulator \"nuked\", \"nuked-reference\" or \"fast\" (fast synths take\n"
             "turns across threads and must all use one rate). Raises tonvex.Error for a setting\n"
             "out of range.")
        .def("send", &Synth::send, py::arg("frame"), py::arg("message"),
             "Hands MIDI bytes (bytes, bytearray, memoryview) to the synth, to sound from `frame`\n"
             "(counted from the open; a frame already rendered means at once). Any number of\n"
             "messages, running status and system exclusive allowed, a message split across calls\n"
             "kept; bytes that make no message are dropped. Raises tonvex.Error when the queue of\n"
             "65,536 messages cannot take them all (status -7: nothing was taken, render and send\n"
             "again) or the call alone holds more than the whole queue (status -3).")
        .def("render", &Synth::render, py::arg("frames"), py::arg("dtype") = defaultDtype,
             "Renders the next `frames` frames, playing the messages due in them, as an array of\n"
             "shape (frames, 2): numpy.int16, or numpy.float32 for samples / 32768 in [-1, 1). The\n"
             "interpreter's lock is released meanwhile: other threads run, and may send.")
        .def_property_readonly(
            "pending", [](const Synth& synth) { return tonvex_synth_pending(synth.open()); },
            "Messages sent and not yet played.")
        .def_property_readonly("position", &Synth::position, "Seconds rendered since the open.")
        .def_property_readonly(
            "settings",
            [](const Synth& synth) {
                tonvex_settings settings;
                tonvex_get_settings(synth.open(), &settings);
                return py::dict(py::arg("bank") = settings.bank, py::arg("rate") = settings.sample_rate,
                                py::arg("four_op") = settings.four_op_channels, py::arg("emulator") = synth.emulator);
            },
            "The settings in effect as a dict (bank, rate, four_op as chosen, emulator).")
        .def("close", &Synth::close, "Frees the synth; later calls raise tonvex.Error. Closing twice is harmless.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Synth& synth, const py::args&) { synth.close(); });
}
