/*
 * Turns the Python caller's keywords into the library's settings, starting from the library's
 * defaults and overwriting a field only once its value has passed its check.
 */
#include "python/src/Arguments.h"

#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

#include "emulator/EmulatorChoice.h"
#include "python/src/ModuleError.h"

namespace {

constexpr int MaxFourOpChannels = 6;
constexpr long long MinRateHz = 8000;
constexpr long long MaxRateHz = 192000;

std::string number(double value)
{
    // Fifteen digits keep large whole numbers readable: at the stream's default precision of six,
    // 1234567 would print as 1.23457e+06.
    std::ostringstream text;
    text << std::setprecision(15) << value;
    return text.str();
}

} // namespace

void checkRange(const char* name, double value, double low, double high)
{
    // The test states what passes rather than what fails, because NaN makes both comparisons false
    // and so falls through to the error.
    if (value >= low && value <= high)
        return;
    raiseRangeError(std::string(name) + "=" + number(value) + " (" + number(low) + " to " + number(high) + ")");
}

tonvex_settings settingsFrom(long long bank, long long rate, const py::object& fourOp, const std::string& emulator)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    // The range is checked before the cast to int, which could otherwise turn 4294967296 into bank
    // 0.
    checkRange("bank", static_cast<double>(bank), 0, tonvex_bank_count() - 1);
    settings.bank = static_cast<int>(bank);
    checkRange("rate", static_cast<double>(rate), MinRateHz, MaxRateHz);
    settings.sample_rate = static_cast<unsigned>(rate);
    if (!fourOp.is_none()) {
        // A float such as 2.0 has no index conversion and is refused here; None skips the block
        // and keeps the library's default.
        if (!PyIndex_Check(fourOp.ptr()))
            throw py::type_error("four_op: an int from 0 to 6, or None");
        const double channels = py::float_(fourOp);
        checkRange("four_op", channels, 0, MaxFourOpChannels);
        settings.four_op_channels = static_cast<int>(channels);
    }
    const std::optional<EmulatorChoice> choice = emulatorNamed(emulator);
    if (!choice)
        raiseRangeError("emulator=\"" + emulator + "\" (\"nuked\", \"nuked-reference\" or \"fast\")");
    settings.emulator = static_cast<int>(*choice);
    return settings;
}
