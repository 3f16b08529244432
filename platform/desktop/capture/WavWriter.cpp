/*
 * Writes a 44-byte header for an empty sound, then appends frames as little-endian records through
 * the buffered file. The sizes are worked out from the file's length when the header is patched,
 * so the records are committed without totals.
 */
#include "platform/desktop/capture/WavWriter.h"

#include <algorithm>

#include "platform/desktop/capture/LittleEndian.h"

namespace {

// The RIFF sizes are 32-bit: stop adding sound before they would overflow (about 6.7 hours at
// 44100 Hz).
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - 36 - 3;
// 65536 / 4 / 4 = 4096 frames, or 16384 bytes: a quarter of the buffer, so one record always fits
// after a flush.
constexpr size_t FramesPerRecord = SignalSafeFile::BufferBytes / WavWriter::FrameBytes / 4;

} // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, uint32_t sampleRateHz, OutputPlacement placement,
                                             std::string& error)
{
    auto writer = std::make_unique<WavWriter>();
    writer->sampleRateHz = sampleRateHz;
    SignalSafeFile::Format format;
    format.patchHeader = patchSizes;
    if (!writer->file.create(path, placement, format, error))
        return nullptr;

    uint8_t header[HeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // 44 header bytes less the 8 of the RIFF tag and this field, with no data yet.
    putLe32(header + 4, 36);
    putLe32(header + 16, 16);             // fmt chunk size
    putLe16(header + 20, 1);              // PCM
    putLe16(header + 22, 2);              // channels
    putLe32(header + 24, sampleRateHz);
    putLe32(header + 28, sampleRateHz * FrameBytes);  // bytes per second
    putLe16(header + 32, FrameBytes);     // block align
    putLe16(header + 34, 16);             // bits per sample
    std::copy_n("data", 4, header + 36);
    putLe32(header + 40, 0);
    writer->file.stage(header, sizeof header);
    writer->file.commit();
    // With the header on disk the flushed offset is 44, which gives a later failure of a file
    // written in place a valid point to cut back to.
    if (!writer->file.flushStart(error))
        return nullptr;
    return writer;
}

void WavWriter::writeFrames(const int16_t* samples, size_t frameCount)
{
    uint8_t bytes[FramesPerRecord * FrameBytes];
    while (frameCount > 0 && file.writable()) {
        size_t frames = std::min(frameCount, FramesPerRecord);
        // Whole frames only, so dataBytes never passes the limit and the subtraction cannot wrap.
        // With 8 bytes left, 2 frames are taken; with none left, the remaining sound is dropped
        // without marking the file as failed.
        frames = static_cast<size_t>(std::min<uint64_t>(frames, (MaxDataBytes - dataBytes) / FrameBytes));
        if (frames == 0)
            return;
        for (size_t i = 0; i < frames * 2; ++i)
            putLe16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
        file.reserve(frames * FrameBytes);
        file.stage(bytes, frames * FrameBytes);
        dataBytes += frames * FrameBytes;
        file.commit();
        samples += frames * 2;
        frameCount -= frames;
    }
}

bool WavWriter::patchSizes(const SignalSafeFile& file, uint64_t fileBytes, const SignalSafeFile::Totals&)
{
    // Only whole frames count; async-signal-safe.
    uint64_t data = fileBytes > HeaderBytes ? fileBytes - HeaderBytes : 0;
    // For a file of 1050 bytes, 1006 follow the header; 1004 are kept, and the RIFF size becomes
    // 1040.
    data -= data % FrameBytes;
    uint8_t field[4];
    putLe32(field, static_cast<uint32_t>(36 + data));
    if (!file.writeAt(4, field, 4))
        return false;
    putLe32(field, static_cast<uint32_t>(data));
    return file.writeAt(40, field, 4);
}
