// The OPL3's base port on DOS: --port's value, BLASTER's A field, and how they combine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/main/DosOptions.h"
#include "platform/dos/main/OplBasePort.h"

TEST(OplBasePort, BlasterGivesTheCardsBase)
{
    struct Case {
        const char* value;  // null: no BLASTER
        uint16_t port;
        bool readable;
    };
    const Case cases[] = {
        {nullptr, 0x220, true},
        {"A240 I7 D1 H5 T6", 0x240, true},
        {"  I5 D1 a260 T4", 0x260, true},      // anywhere, either case, blanks around
        {"A280\tI10", 0x280, true},
        {"A210", 0x210, true},
        {"A0220 I5", 0x220, true},             // four digits
        {"A220 A240", 0x220, true},            // the first A counts
        {"", 0x220, false},
        {"I5 D1 H5 T6", 0x220, false},         // no A field
        {"A", 0x220, false},
        {"A24O I5", 0x220, false},             // a letter O for a zero
        {"A388 I5", 0x220, false},             // AdLib's address is no Sound Blaster's base
        {"A300", 0x220, false},
        {"A200", 0x220, false},
        {"A245", 0x220, false},
        {"A00240", 0x220, false},              // more digits than a port has
        {"A-240", 0x220, false},
        {"A0x240", 0x220, false},
    };
    for (const Case& c : cases) {
        const BlasterPort found = blasterPort(c.value);
        const std::string label = c.value ? c.value : "(absent)";
        EXPECT_EQ(found.port, c.port) << label;
        EXPECT_EQ(found.readable, c.readable) << label;
    }
}

TEST(OplBasePort, PortOptionTakesABaseOrAdLibsAddress)
{
    struct Case {
        const char* word;
        bool ok;
        uint16_t port;
    };
    const Case cases[] = {
        {"--port=240", true, 0x240},
        {"--port=388", true, 0x388},
        {"--port=0x388", true, 0x388},
        {"--port=2a0", false, 0},
        {"--port=210", true, 0x210},
        {"--port=280", true, 0x280},
        {"--port=0X260", true, 0x260},
        {"--port=", false, 0},
        {"--port=0x", false, 0},
        {"--port=20", false, 0},
        {"--port=38A", false, 0},              // the second register set's ports are no base
        {"--port=220h", false, 0},
        {"--port=10240", false, 0},
        {"--port= 240", false, 0},
    };
    for (const Case& c : cases) {
        DosOptions options;
        const char* argv[] = {"TONVEX", c.word, "SONG.MID"};
        const HostOptionParse parse = parseDosOptions(3, argv, options);
        EXPECT_EQ(parse.ok, c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(options.oplPort, c.port) << c.word;
            EXPECT_EQ(parse.firstDesignArgument, 2) << c.word;
        } else {
            EXPECT_EQ(parse.error, std::string("tonvex: bad value in option '") + c.word + "' (see --help)");
        }
    }
    DosOptions unset;
    const char* argv[] = {"TONVEX", "SONG.MID"};
    ASSERT_TRUE(parseDosOptions(2, argv, unset).ok);
    EXPECT_EQ(unset.oplPort, 0) << "without --port the program asks BLASTER";
    EXPECT_NE(std::string(dosOptionsHelp()).find("  --port=HEX "), std::string::npos);
}
