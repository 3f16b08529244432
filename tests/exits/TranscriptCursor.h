#pragma once
#include <algorithm>
#include <cctype>
#include <string>

// Where a terminal's cursor ends after a transcript, on rows counted from the first: line feeds,
// carriage returns, printable text and the cursor moves the display uses (CSI n A, B, G), with
// other sequences passed over. Rows below the screen scroll, so they count on.
struct TranscriptCursor {
    long long row = 0;
    long long column = 0;
    long long lowestTextRow = -1;

    explicit TranscriptCursor(const std::string& transcript)
    {
        for (size_t i = 0; i < transcript.size(); ++i) {
            const char c = transcript[i];
            if (c == '\x1b' && i + 1 < transcript.size() && transcript[i + 1] == '[') {
                size_t end = i + 2;
                long long count = 0;
                bool digits = false;
                while (end < transcript.size() &&
                       (std::isdigit(static_cast<unsigned char>(transcript[end])) || transcript[end] == ';' ||
                        transcript[end] == '?')) {
                    if (std::isdigit(static_cast<unsigned char>(transcript[end]))) {
                        count = count * 10 + (transcript[end] - '0');
                        digits = true;
                    }
                    ++end;
                }
                if (end >= transcript.size())
                    break;
                const long long n = digits ? count : 1;
                if (transcript[end] == 'A')
                    row = std::max(0LL, row - n);
                else if (transcript[end] == 'B')
                    row += n;
                else if (transcript[end] == 'G')
                    column = n - 1;
                i = end;
            } else if (c == '\n') {
                ++row;
            } else if (c == '\r') {
                column = 0;
            } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
                lowestTextRow = std::max(lowestTextRow, row);
                ++column;
            }
        }
    }

    bool onFreshLineBelowAllText() const { return column == 0 && row > lowestTextRow; }
};
