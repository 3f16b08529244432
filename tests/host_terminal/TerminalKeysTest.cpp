/*
 * Feeds byte chunks to a TerminalKeyDecoder and compares the integers in its codes with the
 * expected ones. The table test sends its cases through a helper that calls feed and then
 * inputPaused for each chunk, so an Esc that ends a chunk is settled there. The other test leaves
 * inputPaused out and sees the Esc held back until the next bytes decide it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/linux/terminal/TerminalKeys.h"

namespace {

// Each chunk is one read from the terminal; nothing more is available after it.
std::vector<int> decode(const std::vector<std::string>& chunks)
{
    TerminalKeyDecoder decoder;
    for (const std::string& chunk : chunks) {
        decoder.feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        decoder.inputPaused();
    }
    return {decoder.codes.begin(), decoder.codes.end()};
}

TEST(TerminalKeyDecoder, BytesBecomeConsoleCodes)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<int> codes;
    };
    // Arrows give a pair, 0 and then a key code. A pause settles a bare Esc but keeps an open
    // sequence: "\x1b" then "[A" gives 27, '[', 'A', while "\x1b[", "1;2", "B" still gives 0,
    // 0x50. The literal "\x03" "A" is split because A would otherwise count as a hex digit of the
    // escape.
    const Case cases[] = {
        {"letters pass", {"qQb"}, {'q', 'Q', 'b'}},
        {"Ctrl-C is a key", {"\x03"}, {3}},
        {"high bytes pass", {"\xe9"}, {0xE9}},
        {"terminal NUL dropped", {std::string("\0H", 2)}, {'H'}},
        {"arrows, CSI form", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
        {"arrows, SS3 form", {"\x1bOA\x1bOD"}, {0, 0x48, 0, 0x4B}},
        {"modified arrow", {"\x1b[1;5C"}, {0, 0x4D}},
        {"lone Esc", {"\x1b"}, {27}},
        {"Esc after a letter", {"a\x1b"}, {'a', 27}},
        {"two Escs", {"\x1b\x1b"}, {27, 27}},
        {"Esc before a waiting letter", {"\x1bq"}, {27, 'q'}},
        {"Esc ends a read, bracket in the next", {"\x1b", "[A"}, {27, '[', 'A'}},
        {"sequence split over reads", {"\x1b[", "1;2", "B"}, {0, 0x50}},
        {"other sequences swallowed", {"\x1b[3~\x1b[200~\x1bOP\x1b[15;2~x"}, {'x'}},
        {"Ctrl-C inside a sequence", {"\x1b[1\x03" "A"}, {3, 'A'}},
        {"Esc inside a sequence restarts", {"\x1b[1\x1b[D"}, {0, 0x4B}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.chunks), c.codes) << c.name;
}

TEST(TerminalKeyDecoder, EscWaitsWhileMoreBytesMayFollow)
{
    TerminalKeyDecoder decoder;
    const uint8_t escape = 0x1B;
    decoder.feed(&escape, 1);
    EXPECT_TRUE(decoder.awaitingAfterEscape());
    EXPECT_TRUE(decoder.codes.empty());
    const uint8_t rest[] = {'[', 'A'};
    decoder.feed(rest, sizeof rest);
    EXPECT_EQ(std::vector<int>(decoder.codes.begin(), decoder.codes.end()), (std::vector<int>{0, 0x48}));
}

} // namespace
