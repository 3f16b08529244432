/*
 * Parses key scripts such as "10:ab,20:c" and checks which key codes a ScriptedKeyboard hands out
 * and at which tick. The keyboard asks its elapsedTicks callback for the time, so the tests move
 * time by changing a local variable that the callback reads. Keys are then taken through
 * keyWaiting and readKey, as a program would take them. Malformed scripts must be refused with an
 * exact message and leave no keys behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/scripted/ScriptedKeyboard.h"

namespace {

using Delivery = std::pair<uint32_t, int>;  // elapsed tick, key code

// Polls the keyboard the way the loop does, once per tick from 0 to lastTick.
std::vector<Delivery> deliveries(ScriptedKeyboard& keys, uint32_t lastTick)
{
    uint32_t tick = 0;
    keys.elapsedTicks = [&tick] { return tick; };
    std::vector<Delivery> delivered;
    // The inner loop empties the keyboard before the tick moves on, so several keys due on one
    // tick are all recorded under that tick.
    for (; tick <= lastTick; ++tick)
        while (keys.keyboard.keyWaiting())
            delivered.emplace_back(tick, keys.keyboard.readKey());
    // The callback refers to the local tick, which ends with this function, while the caller's
    // keyboard lives on.
    keys.elapsedTicks = nullptr;
    return delivered;
}

struct ScriptCase {
    const char* script;
    std::vector<Delivery> expected;
};

TEST(ScriptedKeyboard, DeliversKeysAtTheirTicks)
{
    // Backslashes are doubled for C++, so the seventh script reads 0:\\\,x and yields a backslash,
    // a comma and an x. An arrow key arrives as two codes, 0 and then its scan code. Only the
    // first colon of an item separates; later ones are keys.
    const ScriptCase cases[] = {
        {"", {}},
        {"0:q", {{0, 'q'}}},
        {"10:ab,20:c", {{10, 'a'}, {10, 'b'}, {20, 'c'}}},
        {"5:a,5:b", {{5, 'a'}, {5, 'b'}}},
        {"3:\\e", {{3, 27}}},
        {"0:\\x1B\\x00\\xff\\x7f", {{0, 27}, {0, 0}, {0, 255}, {0, 127}}},
        {"0:\\\\\\,x", {{0, '\\'}, {0, ','}, {0, 'x'}}},
        {"2:<up><down><left><right>",
         {{2, 0}, {2, 0x48}, {2, 0}, {2, 0x50}, {2, 0}, {2, 0x4B}, {2, 0}, {2, 0x4D}}},
        {"0:a<b<>< up>", {{0, 'a'}, {0, '<'}, {0, 'b'}, {0, '<'}, {0, '>'}, {0, '<'}, {0, ' '},
                          {0, 'u'}, {0, 'p'}, {0, '>'}}},
        {"7:a:b\\, ", {{7, 'a'}, {7, ':'}, {7, 'b'}, {7, ','}, {7, ' '}}},
        {"1:x,30:y", {{1, 'x'}, {30, 'y'}}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedKeyboard keys;
        std::string error;
        ASSERT_TRUE(keys.parse(c.script, error)) << error;
        // Tick 40 lies past the last scripted tick, 30, so every key has come due by the end.
        EXPECT_EQ(deliveries(keys, 40), c.expected);
    }
}

TEST(ScriptedKeyboard, ItemsPassedOverArriveTogetherInOrder)
{
    ScriptedKeyboard keys;
    std::string error;
    // The last tick is above 2147483647, so comparing ticks as signed numbers would deliver c too
    // early.
    ASSERT_TRUE(keys.parse("5:a,6:b,4000000000:c", error));
    uint32_t tick = 0;
    keys.elapsedTicks = [&tick] { return tick; };
    EXPECT_FALSE(keys.keyboard.keyWaiting());
    tick = 100;
    std::string read;
    while (keys.keyboard.keyWaiting())
        read += static_cast<char>(keys.keyboard.readKey());
    EXPECT_EQ(read, "ab");
    tick = 4000000000u;
    ASSERT_TRUE(keys.keyboard.keyWaiting());
    EXPECT_EQ(keys.keyboard.readKey(), 'c');
}

TEST(ScriptedKeyboard, AReadWithNothingWaitingTakesTheNextItem)
{
    ScriptedKeyboard keys;
    std::string error;
    // No time source is set here. The first read takes x ahead of its tick, and the rest of that
    // item then counts as waiting.
    ASSERT_TRUE(keys.parse("50:xy", error));
    EXPECT_EQ(keys.keyboard.readKey(), 'x');
    EXPECT_TRUE(keys.keyboard.keyWaiting());
    EXPECT_EQ(keys.keyboard.readKey(), 'y');
    EXPECT_FALSE(keys.keyboard.keyWaiting());
    // An exhausted script reads as 0, which is also a genuine key code, so only keyWaiting can
    // tell the two apart.
    EXPECT_EQ(keys.keyboard.readKey(), 0);
}

struct ErrorCase {
    const char* script;
    const char* expectedError;
};

TEST(ScriptedKeyboard, MalformedScriptsAreRefusedWithTheProblemNamed)
{
    // Items are numbered from 1 and quoted as written. 4294967296 is one more than 32 bits can
    // hold. In the last script the escaped comma is a key and the next one separates, which makes
    // "6" the second item.
    const ErrorCase cases[] = {
        {"q", "item 1 \"q\": missing ':'"},
        {"0:a,10q,20:b", "item 2 \"10q\": missing ':'"},
        {":q", "item 1 \":q\": bad tick number"},
        {"x:q", "item 1 \"x:q\": bad tick number"},
        {"-1:q", "item 1 \"-1:q\": bad tick number"},
        {" 1:q", "item 1 \" 1:q\": bad tick number"},
        {"4294967296:q", "item 1 \"4294967296:q\": bad tick number"},
        {"0:\\q", "item 1 \"0:\\q\": unknown escape '\\q'"},
        {"0:a\\", "item 1 \"0:a\\\": '\\' at the end"},
        {"0:\\x4", "item 1 \"0:\\x4\": '\\x' needs two hex digits"},
        {"0:\\xg0,1:a", "item 1 \"0:\\xg0\": '\\x' needs two hex digits"},
        {"0:<home>", "item 1 \"0:<home>\": unknown key <home>"},
        {"0:<UP>", "item 1 \"0:<UP>\": unknown key <UP>"},
        {"5:a,3:b", "item 2 \"3:b\": ticks out of order (3 after 5)"},
        {"5:", "item 1 \"5:\": no keys after ':'"},
        {"5:a,", "item 2 \"\": empty item"},
        {"5:a,,6:b", "item 2 \"\": empty item"},
        {"5:\\,,6", "item 2 \"6\": missing ':'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedKeyboard keys;
        std::string error;
        // A good script goes first, so that the checks below prove a failed parse also drops the
        // keys loaded earlier.
        ASSERT_TRUE(keys.parse("0:z", error));
        EXPECT_FALSE(keys.parse(c.script, error));
        EXPECT_EQ(error, c.expectedError);
        EXPECT_TRUE(keys.items.empty());
        EXPECT_FALSE(keys.keyboard.keyWaiting());
    }
    ScriptedKeyboard keys;
    std::string error;
    // The largest 32-bit tick is still accepted.
    EXPECT_TRUE(keys.parse("4294967295:q", error));
}

} // namespace
