#include "platform/desktop/capture/DroWriter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/desktop/capture/LittleEndian.h"

namespace {

// The codemap: every register low byte the player can write, the same for both register sets
// (bit 7 of a code selects the second set). Index = code, value = register.
constexpr std::array<uint8_t, 122> buildCodemap()
{
    std::array<uint8_t, 122> map{};
    size_t n = 0;
    for (uint8_t reg : {0x01, 0x04, 0x05, 0x08, 0xBD})
        map[n++] = reg;
    for (uint8_t family : {0x20, 0x40, 0x60, 0x80, 0xE0})
        for (uint8_t slot : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21})
            map[n++] = static_cast<uint8_t>(family + slot);
    for (uint8_t family : {0xA0, 0xB0, 0xC0})
        for (uint8_t channel = 0; channel < 9; ++channel)
            map[n++] = static_cast<uint8_t>(family + channel);
    return map;
}

constexpr std::array<uint8_t, 122> Codemap = buildCodemap();
constexpr uint8_t ShortDelayCode = Codemap.size();      // waits value + 1 ms
constexpr uint8_t LongDelayCode = Codemap.size() + 1;   // waits (value + 1) x 256 ms
constexpr uint8_t NoCode = 0xFF;
constexpr size_t HeaderBytes = 26 + Codemap.size();
constexpr uint8_t HardwareOpl3 = 2;

constexpr std::array<uint8_t, 256> buildCodeOfRegister()
{
    std::array<uint8_t, 256> codes{};
    codes.fill(NoCode);
    for (size_t i = 0; i < Codemap.size(); ++i)
        codes[Codemap[i]] = static_cast<uint8_t>(i);
    return codes;
}

constexpr std::array<uint8_t, 256> CodeOfRegister = buildCodeOfRegister();

// About 49 days: the most a 32-bit millisecond total holds.
constexpr double MaxSeconds = 4.0e6;

uint32_t millisecondsAt(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    return static_cast<uint32_t>(std::llround(std::min(seconds, MaxSeconds) * 1000.0));
}

} // namespace

std::unique_ptr<DroWriter> DroWriter::create(const std::string& path, OutputPlacement placement, std::string& error)
{
    auto writer = std::make_unique<DroWriter>();
    SignalSafeFile::Format format;
    format.patchHeader = patchTotals;
    if (!writer->file.create(path, placement, format, error))
        return nullptr;
    uint8_t header[HeaderBytes] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    putLe16(header + 8, 2);   // version 2.0
    putLe16(header + 10, 0);
    putLe32(header + 12, 0);  // pairs, filled in at the end
    putLe32(header + 16, 0);  // milliseconds, filled in at the end
    header[20] = HardwareOpl3;
    header[21] = 0;  // interleaved pairs
    header[22] = 0;  // no compression
    header[23] = ShortDelayCode;
    header[24] = LongDelayCode;
    header[25] = static_cast<uint8_t>(Codemap.size());
    std::copy(Codemap.begin(), Codemap.end(), header + 26);
    writer->file.stage(header, sizeof header);
    writer->file.commit();
    // Readers take writes to the second set for a second chip until OPL3 mode is on.
    writer->emitPair(static_cast<uint8_t>(0x80 | CodeOfRegister[0x05]), 0x01);
    if (!writer->file.flushStart(error))
        return nullptr;
    return writer;
}

void DroWriter::emitPair(uint8_t code, uint8_t value)
{
    const uint8_t pair[2] = {code, value};
    file.reserve(sizeof pair);
    file.stage(pair, sizeof pair);
    file.commit(emittedMs);
}

void DroWriter::delayUntil(double seconds)
{
    const uint32_t targetMs = millisecondsAt(seconds);
    while (targetMs > emittedMs && file.writable()) {
        const uint32_t gapMs = targetMs - emittedMs;
        if (gapMs >= 256) {
            const uint32_t blocks = std::min<uint32_t>(gapMs / 256, 256);
            emittedMs += blocks * 256;
            emitPair(LongDelayCode, static_cast<uint8_t>(blocks - 1));
        } else {
            emittedMs += gapMs;
            emitPair(ShortDelayCode, static_cast<uint8_t>(gapMs - 1));
        }
    }
}

void DroWriter::write(double seconds, uint16_t reg, uint8_t value)
{
    const uint8_t code = CodeOfRegister[reg & 0xFF];
    // Registers outside the map (the timers) are not captured, as in DOSBox's own captures.
    if (code == NoCode || !file.writable())
        return;
    delayUntil(seconds);
    emitPair(static_cast<uint8_t>((reg & 0x100 ? 0x80 : 0x00) | code), value);
}

bool DroWriter::patchTotals(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals& totals)
{
    // Async-signal-safe.
    const uint64_t pairs = fileBytes > HeaderBytes ? (fileBytes - HeaderBytes) / 2 : 0;
    uint8_t fields[8];
    putLe32(fields, static_cast<uint32_t>(std::min<uint64_t>(pairs, 0xFFFFFFFFu)));
    putLe32(fields + 4, static_cast<uint32_t>(totals[0]));
    return file.writeAt(12, fields, sizeof fields);
}

bool DroWriter::finish(double seconds)
{
    if (file.writable())
        delayUntil(seconds);
    return file.finish();
}

DroWriter::~DroWriter()
{
    finish(emittedMs / 1000.0);
}
