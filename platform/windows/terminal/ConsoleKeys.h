#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>

// A console key event as the codes a DOS console read gives: a pressed key's ASCII character as
// it is (Ctrl-C as 3, Esc as 27, Enter as 13), an arrow as 0 followed by its PC scan code, once
// per repeat. Releases, other keys and characters beyond ASCII give nothing.
void appendKeyCodes(const KEY_EVENT_RECORD& key, std::deque<uint8_t>& codes);
