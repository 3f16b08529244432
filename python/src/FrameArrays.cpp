/*
 * Maps the requested dtype to a choice between int16 and float, and copies interleaved 16-bit
 * stereo samples into a new NumPy array of that type.
 */
#include "python/src/FrameArrays.h"

#include <cstring>
#include <vector>

#include "python/src/ModuleError.h"

namespace {

constexpr float FullScale = 32768.0f;

} // namespace

bool wantsFloats(const py::object& dtype)
{
    const py::dtype asked = py::dtype::from_args(dtype);
    if (asked.equal(py::dtype::of<int16_t>()))
        return false;
    if (asked.equal(py::dtype::of<float>()))
        return true;
    raiseRangeError("dtype=" + py::repr(asked).cast<std::string>() + " (numpy.int16 or numpy.float32)");
}

py::array framesArray(const int16_t* samples, size_t frames, bool floats)
{
    const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(frames), 2};
    if (!floats) {
        py::array_t<int16_t> array(shape);
        // With no frames `samples` may be null, which memcpy must not be given even for zero
        // bytes.
        if (frames > 0)
            std::memcpy(array.mutable_data(), samples, frames * 2 * sizeof(int16_t));
        return array;
    }
    py::array_t<float> array(shape);
    float* out = array.mutable_data();
    // Dividing by 32768 keeps results below 1: -32768 becomes -1.0 and 32767 about 0.99997.
    for (size_t i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<float>(samples[i]) / FullScale;
    return array;
}
