#include "platform/desktop/capture/VgmWriter.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop/capture/LittleEndian.h"

namespace {

constexpr uint8_t WritePort0 = 0x5E;
constexpr uint8_t WritePort1 = 0x5F;
constexpr uint8_t WaitSamples = 0x61;  // u16 count follows
constexpr uint8_t WaitShort = 0x70;    // 0x7n waits n + 1 samples
constexpr uint8_t EndOfData = 0x66;
constexpr uint32_t Version = 0x171;

// Writes less than a millisecond apart share one wait: players that step once per wait command
// (Debian's adplay among them) skip shorter waits and would play the song too fast. The time
// still comes from the absolute clock, so no write is more than this early.
constexpr uint64_t MinimumWaitSamples = 44;

// The sample total is 32-bit: about 27 hours.
constexpr uint64_t MaxSamples = 0xFFFFFFFFull;

uint64_t samplesAt(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    const double samples = std::round(seconds * VgmWriter::SampleRateHz);
    return samples >= static_cast<double>(MaxSamples) ? MaxSamples : static_cast<uint64_t>(samples);
}

} // namespace

std::unique_ptr<VgmWriter> VgmWriter::create(const std::string& path, OutputPlacement placement, std::string& error)
{
    auto writer = std::make_unique<VgmWriter>();
    SignalSafeFile::Format format;
    format.patchHeader = patchTotals;
    format.trailer[0] = EndOfData;
    format.trailerBytes = 1;
    if (!writer->file.create(path, placement, format, error))
        return nullptr;
    uint8_t header[HeaderBytes] = {'V', 'g', 'm', ' '};
    putLe32(header + 0x04, HeaderBytes + 1 - 4);  // end-of-file offset, from its own position
    putLe32(header + 0x08, Version);
    putLe32(header + 0x34, HeaderBytes - 0x34);  // data offset, from its own position
    putLe32(header + 0x5C, Ymf262ClockHz);
    writer->file.stage(header, sizeof header);
    writer->file.commit();
    if (!writer->file.flushStart(error))
        return nullptr;
    return writer;
}

void VgmWriter::emit(const uint8_t* bytes, size_t count)
{
    file.reserve(count);
    file.stage(bytes, count);
    file.commit(emittedSamples);
}

void VgmWriter::waitUntil(double seconds, bool exact)
{
    const uint64_t target = samplesAt(seconds);
    if (!exact && target < emittedSamples + MinimumWaitSamples)
        return;
    while (target > emittedSamples && file.writable()) {
        const uint64_t gap = target - emittedSamples;
        if (gap <= 16) {
            emittedSamples += gap;
            const uint8_t command = static_cast<uint8_t>(WaitShort + gap - 1);
            emit(&command, 1);
        } else {
            // Splitting a long gap leaves no remainder shorter than the minimum.
            const uint64_t step = gap > 0xFFFF ? std::min<uint64_t>(0xFFFF, gap - MinimumWaitSamples) : gap;
            const uint16_t samples = static_cast<uint16_t>(step);
            emittedSamples += samples;
            uint8_t command[3] = {WaitSamples};
            putLe16(command + 1, samples);
            emit(command, sizeof command);
        }
    }
}

void VgmWriter::write(double seconds, uint16_t reg, uint8_t value)
{
    if (!file.writable())
        return;
    waitUntil(seconds, false);
    const uint8_t command[3] = {reg & 0x100 ? WritePort1 : WritePort0, static_cast<uint8_t>(reg), value};
    emit(command, sizeof command);
}

bool VgmWriter::patchTotals(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals& totals)
{
    // Async-signal-safe.
    uint8_t field[4];
    putLe32(field, static_cast<uint32_t>(std::min<uint64_t>(fileBytes > 4 ? fileBytes - 4 : 0, 0xFFFFFFFFu)));
    if (!file.writeAt(0x04, field, 4))
        return false;
    putLe32(field, static_cast<uint32_t>(totals[0]));
    return file.writeAt(0x18, field, 4);
}

bool VgmWriter::finish(double seconds)
{
    // The end marker is the file's trailer: it follows the last record on disk at every moment.
    if (file.writable())
        waitUntil(seconds, true);
    return file.finish();
}

VgmWriter::~VgmWriter()
{
    finish(static_cast<double>(emittedSamples) / SampleRateHz);
}
