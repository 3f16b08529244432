#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/ScreenLog.h"
#include "player/LoopFlags.h"
#include "fm/OplChip.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"
#include "tester/InstrumentTester.h"

// A tester on a reset chip. Besides the recorders, `transcript` interleaves what the user would
// see in time order: standard output text, attribute changes "{aN}", output flushes "{flush}"
// and "{w}" for each run of chip register writes.
struct TesterFixture : ::testing::Test {
    RecordingMachine machine;
    RecordingConsole recording;
    ScreenLog screenLog{recording.console};
    OplChip chip{machine.machine};
    LoopFlags flags;
    InstrumentTester tester{chip, screenLog, flags};
    std::string transcript;

    void SetUp() override
    {
        chip.resetChip(2);
        // The screen log starts in bright white; grey first so the header's change shows.
        screenLog.setColour(7);
        machine.clear();
        recording.clear();

        Console& console = recording.console;
        console.writeOutput = [this, previous = console.writeOutput](std::string_view text) {
            previous(text);
            transcript += text;
        };
        console.flushOutput = [this, previous = console.flushOutput] {
            previous();
            transcript += "{flush}";
        };
        console.selectAttribute = [this, previous = console.selectAttribute](int attribute) {
            previous(attribute);
            transcript += "{a" + std::to_string(attribute) + "}";
        };
        machine.machine.writePort = [this, previous = machine.machine.writePort](uint16_t port, uint8_t value) {
            previous(port, value);
            const bool dataPort = port == 0x221 || port == 0x223;
            if (dataPort && !transcript.ends_with("{w}"))
                transcript += "{w}";
        };
    }

    void clearRecords()
    {
        machine.clear();
        recording.clear();
        transcript.clear();
    }

    // Standard output split at line breaks (a trailing unfinished line is kept).
    std::vector<std::string> outputLines() const
    {
        std::vector<std::string> lines;
        size_t start = 0;
        const std::string& text = recording.output;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // Position of an instrument entry in the current list (fails the test when absent).
    uint32_t positionOf(uint32_t entry) const
    {
        const auto found = std::find(tester.instrumentList.begin(), tester.instrumentList.end(), entry);
        EXPECT_NE(found, tester.instrumentList.end()) << "entry " << entry << " not listed";
        return static_cast<uint32_t>(found - tester.instrumentList.begin());
    }

    size_t writesTo(uint16_t reg) const
    {
        return static_cast<size_t>(std::count_if(machine.registerWrites.begin(), machine.registerWrites.end(),
                                                 [reg](const auto& write) { return write.reg == reg; }));
    }
};

inline const char* const TesterHelpText = "<-> select GM, ^v select ins, qwe play note";
