#include "tools/banks/BankFormatSbInstrument.h"

#include "tools/banks/BankFormatMapping.h"

namespace {

constexpr uint64_t SbPercussionVoiceOffset = 11;
constexpr uint64_t SbTransposeOffset = 12;
constexpr uint64_t SbDrumPitchOffset = 13;

} // namespace

SourceInstrument sbInstrument(const BankFileBytes& file, uint64_t offset, std::string& remarks)
{
    const uint8_t* b = file.at(offset);
    SourceInstrument instrument;
    instrument.first = {b[0], b[4], b[6], b[8], b[1], b[5], b[7], b[9], b[2], b[3],
                        static_cast<uint8_t>(b[10] & 0x0F), 0};
    // Bytes 11-13 are zero in most files (older editors reserved them). A percussion voice with a
    // drum pitch sounds that pitch whatever the key; the transpose is added to the key, or to the
    // drum pitch that stands in for it. The player has no rhythm mode, so the voice number itself
    // changes nothing.
    const uint8_t percussionVoice = b[SbPercussionVoiceOffset];
    const int transpose = file.s8(offset + SbTransposeOffset);
    const uint8_t drumPitch = b[SbDrumPitchOffset];
    if (percussionVoice != 0) {
        addRemark(remarks, "percussion voice " + std::to_string(percussionVoice) + " read as a melodic pair");
        if (drumPitch != 0) {
            applyNoteShift(instrument, shiftForFixedNote(drumPitch + transpose), remarks);
            return instrument;
        }
    }
    applyNoteShift(instrument, shiftForTransposition(transpose), remarks);
    return instrument;
}

bool sbInstrumentEmpty(const BankFileBytes& file, uint64_t offset)
{
    for (uint64_t i = 0; i < SbInstrumentBytes; ++i)
        if (file.u8(offset + i) != 0)
            return false;
    return true;
}
