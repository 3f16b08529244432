#include "tools/banks/BankFormatOp2.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "tools/banks/BankFormatBytes.h"
#include "tools/banks/BankFormatMapping.h"
#include "tools/banks/WadLumps.h"

namespace {

constexpr char Op2Signature[] = "#OPL_II#";
constexpr std::string_view GenmidiLumpName = "GENMIDI";
constexpr uint64_t Op2SignatureBytes = 8;
constexpr uint32_t Op2RecordCount = 175;
constexpr uint64_t Op2RecordBytes = 36;
constexpr uint64_t Op2VoiceBytes = 16;
constexpr uint64_t Op2FirstVoiceOffset = 4;
constexpr uint64_t Op2NameBytes = 32;
constexpr uint64_t Op2NamesOffset = Op2SignatureBytes + Op2RecordCount * Op2RecordBytes;

constexpr uint16_t Op2FixedPitchFlag = 0x01;
constexpr uint16_t Op2DoubleVoiceFlag = 0x04;
constexpr uint32_t Op2ProgramRecords = 128;
// The 47 percussion records are the General MIDI drum keys from 35 on, the mapping the DOS games'
// banks are built for (the format's description leaves it unstated).
constexpr uint32_t Op2FirstPercussionKey = 35;
// The second voice's detune: 128 is none, one step is 128 pitch-bend units, a 32nd of a semitone.
constexpr int Op2NoDetune = 128;
constexpr double Op2DetuneStepsPerSemitone = 32.0;
// DMX sounds every note an octave above its MIDI number, fixed notes included.
constexpr int DmxOctaveSemitones = 12;

uint64_t op2RecordOffset(uint32_t record)
{
    return Op2SignatureBytes + record * Op2RecordBytes;
}

// A voice: modulator 20 60 80 E0, KSL, TL, C0, carrier 20 60 80 E0, KSL, TL, an unused byte and
// the s16 note offset. KSL sits in the top two bits of its byte, as in register 0x40.
OperatorPair op2Pair(const BankFileBytes& file, uint64_t voice)
{
    auto scaleLevel = [&](uint64_t keyScale) {
        return static_cast<uint8_t>((file.u8(keyScale) & 0xC0) | (file.u8(keyScale + 1) & 0x3F));
    };
    return {file.u8(voice),     file.u8(voice + 1), file.u8(voice + 2),  file.u8(voice + 3),
            file.u8(voice + 7), file.u8(voice + 8), file.u8(voice + 9),  file.u8(voice + 10),
            scaleLevel(voice + 4), scaleLevel(voice + 11),
            static_cast<uint8_t>(file.u8(voice + 6) & 0x0F), 0};
}

// The voice's own offset and DMX's octave: what the pair's fineTune must add to the key.
int op2NoteOffset(const BankFileBytes& file, uint64_t voice)
{
    return file.s16(voice + 14) + DmxOctaveSemitones;
}

BankFileRecord op2Record(const BankFileBytes& file, uint32_t index)
{
    const uint64_t at = op2RecordOffset(index);
    const uint64_t firstVoice = at + Op2FirstVoiceOffset;
    const uint64_t secondVoice = firstVoice + Op2VoiceBytes;
    const uint16_t flags = file.u16(at);
    const bool fixedPitch = (flags & Op2FixedPitchFlag) != 0;

    BankFileRecord record;
    record.record = index;
    record.offset = at;
    // Slot 128 + key for a percussion record.
    record.slot = static_cast<uint16_t>(index < Op2ProgramRecords ? index : index + Op2FirstPercussionKey);
    record.storedName = storedName(file.at(Op2NamesOffset + index * Op2NameBytes), Op2NameBytes);
    SourceInstrument& instrument = record.instrument;
    instrument.name = recordLabel(file.fileName, "record " + std::to_string(index), record.storedName);
    std::string& remarks = record.remarks;

    // A fixed-pitch record sounds its note as it stands: DMX adds no voice offset to it.
    instrument.first = op2Pair(file, firstVoice);
    if (!fixedPitch)
        instrument.first.fineTune = fineTuneFrom(op2NoteOffset(file, firstVoice), remarks);

    if (flags & Op2DoubleVoiceFlag) {
        // DMX sums two independent voices. As a four-op instrument, connection 0 on the first half
        // and 1 on the second give (op1 -> op2) + (op3 -> op4), the same sum when the first voice
        // is FM; an additive first voice cannot be summed with anything in four-op form.
        if (instrument.first.feedbackConnection & 1) {
            addRemark(remarks, "second voice dropped: the first is additive");
        } else {
            OperatorPair second = op2Pair(file, secondVoice);
            if (second.feedbackConnection & 1)
                addRemark(remarks, "the second voice's additive connection becomes FM in four-op form");
            second.feedbackConnection |= 1;
            const int detuneSteps = file.u8(at + 2) - Op2NoDetune;
            const int detune = static_cast<int>(std::lround(detuneSteps / Op2DetuneStepsPerSemitone));
            if (detune != 0)
                addRemark(remarks, "the second voice's detune of " + std::to_string(detuneSteps) +
                                       "/32 semitone is rounded to " + std::to_string(detune));
            second.fineTune = fineTuneFrom((fixedPitch ? 0 : op2NoteOffset(file, secondVoice)) + detune, remarks);
            joinFourOp(instrument, second, remarks);
        }
    }
    if (fixedPitch) {
        const int note = file.u8(at + 3) + DmxOctaveSemitones;
        const bool percussion = index >= Op2ProgramRecords;
        const int key = static_cast<int>(index - Op2ProgramRecords + Op2FirstPercussionKey);
        applyNoteShift(instrument, percussion ? shiftForNoteOnKey(note, key) : shiftForFixedNote(note), remarks);
    }
    return record;
}

} // namespace

bool readOp2Bank(std::span<const uint8_t> bytes, const std::string& fileName, BankFileContents& contents,
                 BankFormatError& error)
{
    contents = {};
    const BankFileBytes file{bytes, fileName};
    if (!file.require(0, Op2SignatureBytes, "the signature", error))
        return false;
    if (std::memcmp(file.at(0), Op2Signature, Op2SignatureBytes) != 0)
        return file.fail(0, "no #OPL_II# signature", error);
    for (uint32_t i = 0; i < Op2RecordCount; ++i)
        if (!file.require(op2RecordOffset(i), Op2RecordBytes, "record " + std::to_string(i), error))
            return false;
    for (uint32_t i = 0; i < Op2RecordCount; ++i)
        if (!file.require(Op2NamesOffset + i * Op2NameBytes, Op2NameBytes, "the name of record " + std::to_string(i),
                          error))
            return false;
    BankFileContents read;
    for (uint32_t i = 0; i < Op2RecordCount; ++i)
        read.records.push_back(op2Record(file, i));
    contents = std::move(read);
    return true;
}

bool readGenmidiFile(std::span<const uint8_t> file, const std::string& fileName, BankFileContents& contents,
                     BankFormatError& error)
{
    contents = {};
    if (!looksLikeWad(file))
        return readOp2Bank(file, fileName, contents, error);
    std::span<const uint8_t> lump;
    if (!findWadLump(file, fileName, GenmidiLumpName, lump, error))
        return false;
    const uint64_t lumpOffset = static_cast<uint64_t>(lump.data() - file.data());
    if (!readOp2Bank(lump, fileName, contents, error)) {
        // The reader speaks of its bytes as the file; here they are one lump of it.
        constexpr std::string_view FileEnds = "file ends";
        if (error.message.starts_with(FileEnds))
            error.message = "lump ends" + error.message.substr(FileEnds.size());
        error.message = "in the " + std::string(GenmidiLumpName) + " lump at offset " + std::to_string(lumpOffset) +
                        ": " + error.message;
        error.offset += lumpOffset;
        return false;
    }
    for (BankFileRecord& record : contents.records)
        record.offset += lumpOffset;
    return true;
}
