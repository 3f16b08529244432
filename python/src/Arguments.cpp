#include "python/src/Arguments.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

constexpr int MaxFourOpChannels = 6;
constexpr long long MinRateHz = 8000;
constexpr long long MaxRateHz = 192000;
constexpr float FullScale = 32768.0f;

// Owned by the module for the life of the process, as every extension's exception type is.
PyObject* errorType = nullptr;

std::string number(double value)
{
    std::ostringstream text;
    text << std::setprecision(15) << value;
    return text.str();
}

} // namespace

void defineError(py::module_& module)
{
    errorType = PyErr_NewExceptionWithDoc(
        "tonvex.Error",
        "A failure of a tonvex call: str() says why, `status` is the library's status (a negative\n"
        "number: -1 the file cannot be read, -2 not a Standard MIDI File, -3 a setting or argument\n"
        "out of range, -4 a four-op bank without four-op channels, -5 out of memory, -6 a call the\n"
        "player does not take, -7 the synth's message queue is full).",
        nullptr, nullptr);
    if (!errorType)
        throw py::error_already_set();
    module.add_object("Error", py::handle(errorType));
}

void raiseError(int status, const std::string& message)
{
    py::object error = py::reinterpret_borrow<py::object>(errorType)(message);
    error.attr("status") = status;
    PyErr_SetObject(errorType, error.ptr());
    throw py::error_already_set();
}

double realNumber(const char* name, const py::object& value)
{
    if (!PyNumber_Check(value.ptr()) || py::isinstance<py::str>(value))
        throw py::type_error(std::string(name) + ": a number");
    return py::float_(value);
}

void checkRange(const char* name, double value, double low, double high)
{
    if (value >= low && value <= high)
        return;
    raiseError(TONVEX_ERANGE, std::string(tonvex_strerror(TONVEX_ERANGE)) + ": " + name + "=" + number(value) +
                                  " (" + number(low) + " to " + number(high) + ")");
}

tonvex_settings settingsFrom(long long bank, long long rate, const py::object& fourOp, const std::string& emulator)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    checkRange("bank", static_cast<double>(bank), 0, tonvex_bank_count() - 1);
    settings.bank = static_cast<int>(bank);
    checkRange("rate", static_cast<double>(rate), MinRateHz, MaxRateHz);
    settings.sample_rate = static_cast<unsigned>(rate);
    if (!fourOp.is_none()) {
        if (!PyIndex_Check(fourOp.ptr()))
            throw py::type_error("four_op: an int from 0 to 6, or None");
        const double channels = py::float_(fourOp);
        checkRange("four_op", channels, 0, MaxFourOpChannels);
        settings.four_op_channels = static_cast<int>(channels);
    }
    if (emulator == "nuked")
        settings.emulator = TONVEX_EMULATOR_NUKED;
    else if (emulator == "fast")
        settings.emulator = TONVEX_EMULATOR_FAST;
    else
        raiseError(TONVEX_ERANGE, std::string(tonvex_strerror(TONVEX_ERANGE)) + ": emulator=\"" + emulator +
                                      "\" (\"nuked\" or \"fast\")");
    return settings;
}

bool wantsFloats(const py::object& dtype)
{
    const py::dtype asked = py::dtype::from_args(dtype);
    if (asked.is(py::dtype::of<int16_t>()) || asked.equal(py::dtype::of<int16_t>()))
        return false;
    if (asked.equal(py::dtype::of<float>()))
        return true;
    raiseError(TONVEX_ERANGE, std::string(tonvex_strerror(TONVEX_ERANGE)) + ": dtype=" + py::repr(asked).cast<std::string>() +
                                  " (numpy.int16 or numpy.float32)");
}

py::array framesArray(const int16_t* samples, size_t frames, bool floats)
{
    const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(frames), 2};
    if (!floats) {
        py::array_t<int16_t> array(shape);
        if (frames > 0)
            std::memcpy(array.mutable_data(), samples, frames * 2 * sizeof(int16_t));
        return array;
    }
    py::array_t<float> array(shape);
    float* out = array.mutable_data();
    for (size_t i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<float>(samples[i]) / FullScale;
    return array;
}
