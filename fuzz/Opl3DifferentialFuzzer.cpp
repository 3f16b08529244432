// libFuzzer target: the exact OPL3 core against its reference, Debian's Nuked OPL3. Arbitrary
// bytes become register writes (any of the 512, with any value) at arbitrary points between
// blocks of sound of arbitrary length, fed to both; every sample of every block must be the
// same, or the run aborts at the first that differs.
//
// The first byte picks the rate: the chip's own (OPL3_Generate sample by sample against the
// core's native step) or one resampled rate. Then, op by op:
//   0x00-0xBF  a write: bank (bit 0), then the register's low byte and the value
//   0xC0-0xFF  a block: (bits 0-5) * 256 + the next byte frames
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "emulator/Opl3Chip.h"

namespace {

constexpr uint32_t Rates[] = {0, 8000, 11025, 22050, 44100, 48000, 49716, 96000, 192000, 31337, 49715, 1000};
constexpr size_t MostFrames = 1 << 14;  // an input's sound, all blocks together: a third of a second

[[noreturn]] void differs(size_t frame, int side, int16_t expected, int16_t got)
{
    std::fprintf(stderr, "frame %zu, %s: the reference gives %d, the core %d\n", frame, side ? "right" : "left",
                 expected, got);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t rate = Rates[data[0] % (sizeof Rates / sizeof Rates[0])];
    auto reference = std::make_unique<opl3_chip>();
    auto core = std::make_unique<opl3::Chip>();
    OPL3_Reset(reference.get(), rate ? rate : opl3::ChipRateHz);
    core->reset(rate ? rate : opl3::ChipRateHz);

    std::vector<int16_t> expected, got;
    size_t frames = 0;
    for (size_t i = 1; i < size;) {
        const uint8_t op = data[i++];
        if (op < 0xC0) {
            if (i + 2 > size)
                break;
            const uint16_t reg = static_cast<uint16_t>(((op & 1) << 8) | data[i]);
            OPL3_WriteReg(reference.get(), reg, data[i + 1]);
            core->write(reg, data[i + 1]);
            i += 2;
            continue;
        }
        if (i >= size)
            break;
        size_t block = static_cast<size_t>((op & 0x3F) << 8 | data[i++]);
        if (frames + block > MostFrames)
            block = MostFrames - frames;
        expected.resize(2 * block);
        got.resize(2 * block);
        if (rate) {
            for (size_t f = 0; f < block; ++f)
                OPL3_GenerateResampled(reference.get(), expected.data() + 2 * f);
            core->generate(got.data(), block);
        } else {
            for (size_t f = 0; f < block; ++f)
                OPL3_Generate(reference.get(), expected.data() + 2 * f);
            core->generateNative(got.data(), block);
        }
        for (size_t s = 0; s < 2 * block; ++s)
            if (expected[s] != got[s])
                differs(frames + s / 2, static_cast<int>(s & 1), expected[s], got[s]);
        frames += block;
        if (frames == MostFrames)
            break;
    }
    return 0;
}
