// getenv's lookup in a DOS environment block.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/runtime/Environment.h"

namespace {

const char* valueIn(const std::string& block, const char* name)
{
    return dosrt::environmentValue(reinterpret_cast<const uint8_t*>(block.data()), block.size(), name);
}

std::string blockOf(const char* bytes, size_t size) { return std::string(bytes, size); }

} // namespace

TEST(Environment, FindsAVariableByItsWholeName)
{
    const char bytes[] = "PATH=C:\\DOS\0BLASTERX=1\0BLASTER=A240 I5 D1\0EMPTY=\0\0\1\0C:\\TONVEX.EXE";
    const std::string block = blockOf(bytes, sizeof bytes);
    struct Case {
        const char* name;
        const char* value;  // null: not found
    };
    const Case cases[] = {
        {"PATH", "C:\\DOS"},
        {"BLASTER", "A240 I5 D1"},  // not BLASTERX's value, which comes first
        {"EMPTY", ""},
        {"BLAST", nullptr},
        {"blaster", nullptr},
        {"C:\\TONVEX.EXE", nullptr},  // the path after the variables is no variable
        {"", nullptr},
        {"BLASTER=A240", nullptr},
    };
    for (const Case& c : cases) {
        const char* found = valueIn(block, c.name);
        if (!c.value)
            EXPECT_EQ(found, nullptr) << c.name;
        else
            EXPECT_STREQ(found, c.value) << c.name;
    }
}

TEST(Environment, StopsAtTheBlocksEnd)
{
    // The readable bytes end inside BLASTER's value: no value that runs past them.
    const char bytes[] = "PATH=C:\\DOS\0BLASTER=A220";
    EXPECT_EQ(valueIn(blockOf(bytes, sizeof bytes - 1), "BLASTER"), nullptr);
    EXPECT_STREQ(valueIn(blockOf(bytes, sizeof bytes - 1), "PATH"), "C:\\DOS");
    EXPECT_EQ(valueIn(std::string(4000, 'B'), "BBB"), nullptr);
    EXPECT_EQ(valueIn("", "PATH"), nullptr);
    EXPECT_EQ(dosrt::environmentValue(nullptr, 100, "PATH"), nullptr);
}
