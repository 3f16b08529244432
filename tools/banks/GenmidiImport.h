#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One voice of a DMX GENMIDI record (16 bytes in the file).
struct GenmidiVoice {
    uint8_t modulator[4];  // 0x20, 0x60, 0x80, 0xE0
    uint8_t modulatorKeyScale;
    uint8_t modulatorLevel;
    uint8_t feedbackConnection;
    uint8_t carrier[4];
    uint8_t carrierKeyScale;
    uint8_t carrierLevel;
    int16_t noteOffset;  // semitones added to the note
};

// One of the 175 records: 0-127 the General MIDI programs, 128-174 percussion keys 35-81.
struct GenmidiInstrument {
    uint16_t flags;            // 0x01 fixed note, 0x04 two voices
    uint8_t secondVoiceTune;   // 128: none; a fraction of a semitone, which the tables cannot hold
    uint8_t fixedNote;
    std::array<GenmidiVoice, 2> voices;
    std::string name;
};

constexpr size_t GenmidiRecordCount = 175;
constexpr uint32_t GenmidiFirstPercussionKey = 35;

// Reads a GENMIDI lump or OP2 file ("#OPL_II#", 175 records of 36 bytes, 175 names of 32 bytes).
bool readGenmidi(std::span<const uint8_t> bytes, std::vector<GenmidiInstrument>& instruments, std::string& error);

// The bank source text for the records: a pair per voice, an instrument per record and the set
// "freedoom" that puts them in their slots. Records whose voices are both fully attenuated are left
// out. origin names the file in the header comment.
std::string genmidiSourceText(const std::vector<GenmidiInstrument>& instruments, const std::string& origin);
