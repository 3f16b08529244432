/*
 * Parses a script of timed keys and plays it back through the two functions it installs in
 * `keyboard`. parse builds the whole item list aside and stores it only when every item is good.
 * From then on keyWaiting and readKey both begin by moving the items that have come due into one
 * queue, and readKey takes a single code from its front. nextItem divides the items already queued
 * from those still to come, so no item is queued twice.
 */
#include "platform/scripted/ScriptedKeyboard.h"


namespace {

constexpr uint8_t EscCode = 27;

struct NamedKey {
    const char* name;
    uint8_t scanCode;
};
// Names match exactly and in lower case: <Up> has the shape of a key name but is reported as
// unknown, not taken as plain text.
constexpr NamedKey ArrowKeys[] = {{"up", 0x48}, {"down", 0x50}, {"left", 0x4B}, {"right", 0x4D}};

// Gives -1 for a character that is no hex digit, the same value parseKeys uses for one past the
// end of the script.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts decimal digits only, with no sign or space, and leaves `tick` unchanged on failure.
bool parseTick(const std::string& text, uint32_t& tick)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
        // 4294967295 passes and 4294967296 fails.
        if (value > UINT32_MAX)
            return false;
    }
    tick = static_cast<uint32_t>(value);
    return true;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads the KEYS of one item from `pos` up to an unescaped comma or the end of the script.
bool parseKeys(const std::string& script, size_t& pos, std::vector<uint8_t>& codes, std::string& problem)
{
    // On success `pos` rests on the comma or at the end of the script, which is how parse knows
    // whether another item follows.
    while (pos < script.size() && script[pos] != ',') {
        const char c = script[pos];
        if (c == '\\') {
            if (pos + 1 >= script.size()) {
                problem = "'\\' at the end";
                return false;
            }
            const char kind = script[pos + 1];
            if (kind == 'e') {
                codes.push_back(EscCode);
                pos += 2;
            } else if (kind == '\\' || kind == ',') {
                codes.push_back(static_cast<uint8_t>(kind));
                pos += 2;
            } else if (kind == 'x') {
                // A digit past the end counts as -1, so a script that stops after "\x1" gets the
                // same message as one with a wrong digit.
                const int high = pos + 2 < script.size() ? hexDigitValue(script[pos + 2]) : -1;
                const int low = pos + 3 < script.size() ? hexDigitValue(script[pos + 3]) : -1;
                if (high < 0 || low < 0) {
                    problem = "'\\x' needs two hex digits";
                    return false;
                }
                // For "\x1B" this is 1 * 16 + 11 = 27, the same code as "\e".
                codes.push_back(static_cast<uint8_t>(high * 16 + low));
                pos += 4;
            } else {
                problem = std::string("unknown escape '\\") + kind + "'";
                return false;
            }
            continue;
        }
        if (c == '<') {
            // "<name>" names a key; a '<' that does not begin one is the key '<' itself.
            size_t end = pos + 1;
            while (end < script.size() && isLetter(script[end]))
                ++end;
            // Needs at least one letter and the closing '>'. With "<up>" at position 0, `end`
            // stops at 3, the name is the 2 characters from 1, and reading goes on at 4. "<3" and
            // an unclosed "<up" fall through and are taken character by character.
            if (end > pos + 1 && end < script.size() && script[end] == '>') {
                const std::string name = script.substr(pos + 1, end - pos - 1);
                const NamedKey* found = nullptr;
                for (const NamedKey& key : ArrowKeys)
                    if (name == key.name)
                        found = &key;
                if (!found) {
                    problem = "unknown key <" + name + ">";
                    return false;
                }
                // An arrow is two codes, so it takes two calls of readKey to fetch.
                codes.push_back(0);
                codes.push_back(found->scanCode);
                pos = end + 1;
                continue;
            }
        }
        codes.push_back(static_cast<uint8_t>(c));
        ++pos;
    }
    if (codes.empty()) {
        problem = "no keys after ':'";
        return false;
    }
    return true;
}

} // namespace

ScriptedKeyboard::ScriptedKeyboard()
{
    keyboard.keyWaiting = [this] { return keyWaiting(); };
    keyboard.readKey = [this] { return readKey(); };
}

bool ScriptedKeyboard::parse(const std::string& script, std::string& error)
{
    // Cleared before anything is checked, so neither an empty script nor a malformed one leaves
    // keys of the former script to play.
    items.clear();
    nextItem = 0;
    waiting.clear();
    if (script.empty())
        return true;
    std::vector<Item> parsed;
    size_t pos = 0;
    for (int itemNumber = 1;; ++itemNumber) {
        const size_t itemStart = pos;
        size_t colon = itemStart;
        // Stopping at a comma too keeps an item without a colon from borrowing the next one's:
        // "5,10:a" is reported as a missing ':' in item 1.
        while (colon < script.size() && script[colon] != ':' && script[colon] != ',')
            ++colon;
        Item item;
        std::string problem;
        if (colon == script.size() || script[colon] == ',') {
            problem = colon == itemStart ? "empty item" : "missing ':'";
        } else if (!parseTick(script.substr(itemStart, colon - itemStart), item.tick)) {
            problem = "bad tick number";
        } else {
            pos = colon + 1;
            // Equal ticks are allowed. Later ones must not go down, because releaseDueItems stops
            // at the first item not yet due and would hold back an earlier tick behind it.
            if (parseKeys(script, pos, item.codes, problem) && !parsed.empty() && item.tick < parsed.back().tick)
                problem = "ticks out of order (" + std::to_string(item.tick) + " after " +
                          std::to_string(parsed.back().tick) + ")";
        }
        if (!problem.empty()) {
            size_t itemEnd = itemStart;
            // Steps over a backslash together with the character after it, so an escaped comma
            // does not cut the quoted item short: in "1:a\,b,2:c" the first item is quoted as
            // 1:a\,b.
            while (itemEnd < script.size() && script[itemEnd] != ',')
                itemEnd += script[itemEnd] == '\\' && itemEnd + 1 < script.size() ? 2 : 1;
            error = "item " + std::to_string(itemNumber) + " \"" + script.substr(itemStart, itemEnd - itemStart) +
                    "\": " + problem;
            return false;
        }
        parsed.push_back(std::move(item));
        if (pos == script.size())
            break;
        ++pos;  // the comma; one at the very end leaves an empty item
    }
    items = std::move(parsed);
    return true;
}

void ScriptedKeyboard::releaseDueItems()
{
    const uint32_t now = elapsedTicks ? elapsedTicks() : 0;
    // Several items may come due between two calls; they join the queue in script order.
    while (nextItem < items.size() && items[nextItem].tick <= now) {
        waiting.insert(waiting.end(), items[nextItem].codes.begin(), items[nextItem].codes.end());
        ++nextItem;
    }
}

bool ScriptedKeyboard::keyWaiting()
{
    releaseDueItems();
    return !waiting.empty();
}

// A console read waits for a key: with none waiting, the script's next item arrives early.
// Past the end of the script it gives 0.
uint8_t ScriptedKeyboard::readKey()
{
    releaseDueItems();
    // Takes one item only, and only when the queue is empty. Moving nextItem on keeps that item
    // from arriving again when its own tick comes.
    if (waiting.empty() && nextItem < items.size()) {
        waiting.insert(waiting.end(), items[nextItem].codes.begin(), items[nextItem].codes.end());
        ++nextItem;
    }
    // The first code of an arrow is 0 as well; keyWaiting tells the two apart when asked before
    // the read.
    if (waiting.empty())
        return 0;
    const uint8_t code = waiting.front();
    waiting.pop_front();
    return code;
}
