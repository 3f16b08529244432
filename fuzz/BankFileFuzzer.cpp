// libFuzzer target: the bank file loader. Each input is tried twice: as a whole file, and as edits
// of a valid file (the built-in tables') whose length and checksum are then made right again, so
// that the checks behind the checksum see changed counts, indices, names and cuts. A set that loads
// plays a short song of every kind of note on a bank the input picks, on a chip that goes nowhere.
// Any crash, hang, leak or undefined behaviour is a bug.
#include <cstdint>
#include <string>
#include <vector>

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "fm/banks/BankFile.h"
#include "midi/MidiLoader.h"
#include "midi/ReportedBanks.h"
#include "player/FourOpChoice.h"
#include "player/PlaybackStep.h"
#include "player/Sequencer.h"
#include "player/VoiceSetup.h"
#include "platform/NullMachine.h"

namespace {

// Format 0: melodic notes with a bend and vibrato on channel 0, percussion keys across the whole
// range on channel 9, a program change to a high program on channel 1.
std::vector<uint8_t> shortSong()
{
    std::vector<uint8_t> track = {0x00, 0xC1, 0x7F, 0x00, 0xB0, 0x01, 0x40, 0x00, 0xE0, 0x00, 0x60};
    for (uint8_t key = 0; key < 128; key += 9)
        track.insert(track.end(), {0x00, 0x90, key, 0x64, 0x00, 0x99, key, 0x64, 0x00, 0x91, key, 0x50,
                                   0x20, 0x80, key, 0x00, 0x00, 0x89, key, 0x00});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
                                 static_cast<uint8_t>(track.size() >> 8), static_cast<uint8_t>(track.size())};
    song.insert(song.end(), track.begin(), track.end());
    return song;
}

void play(const BankSet& banks, uint32_t bank)
{
    static const std::vector<uint8_t> song = shortSong();
    Machine machine = nullMachine();
    machine.writeOplRegister = [](uint16_t, uint8_t) {};
    Console console;
    console.writeOutput = [](std::string_view) {};
    console.flushOutput = [] {};
    console.writeError = [](std::string_view) {};
    console.writeDisplay = [](std::string_view) {};
    console.flushDisplay = [] {};
    console.cursorLine = [] { return 0; };
    console.placeCursor = [](int, int) {};
    console.selectAttribute = [](int) {};
    console.setCursorVisible = [](bool) {};
    ScreenLog screenLog(console);
    NoteView noteView(screenLog);
    ReportedBanks reportedBanks;
    Sequencer sequencer(machine, screenLog, noteView, reportedBanks, bank, banks);
    if (loadMidiFromMemory(sequencer, song.data(), song.size()).status != MidiLoadStatus::Loaded)
        return;
    setUpVoices(sequencer, automaticFourOpCount(banks.statistics(bank), 1, false));
    PlaybackClock clock;
    for (uint32_t i = 0; i < 400; ++i)
        playbackStep(sequencer, clock, 10);
}

void seal(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < BankFileHeaderBytes + BankFileChecksumBytes)
        return;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[20 + i] = static_cast<uint8_t>(length >> (8 * i));
    const size_t body = bytes.size() - BankFileChecksumBytes;
    const uint32_t crc = bankFileChecksum(bytes.data(), body);
    for (int i = 0; i < 4; ++i)
        bytes[body + i] = static_cast<uint8_t>(crc >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    if (auto banks = parseBankFile(data, size, error))
        play(banks->set, size ? data[0] % BankCount : 0);

    // Edits of four bytes each: a 24-bit offset into the file and the byte to put there; an
    // offset past the end cuts the file there instead (or, far past it, adds bytes).
    static const std::vector<uint8_t> valid = bankFileBytes(builtInBanks());
    std::vector<uint8_t> bytes = valid;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const size_t offset = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
        if (offset < bytes.size())
            bytes[offset] = data[i + 3];
        else if (offset - bytes.size() < 64)
            bytes.resize(bytes.size() - std::min(bytes.size(), offset - bytes.size() + 1));
        else
            bytes.insert(bytes.end() - std::min<size_t>(bytes.size(), 4), data[i + 3] % 16, data[i + 3]);
    }
    seal(bytes);
    if (auto banks = parseBankFile(bytes.data(), bytes.size(), error))
        play(banks->set, size > 4 ? data[4] % BankCount : 0);
    return 0;
}
