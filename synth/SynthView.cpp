#include "synth/SynthView.h"

#include <cstdio>

#include "tonvex/tonvex.h"

namespace {

constexpr int StatusAttribute = 15;

} // namespace

std::string synthStatusLine(const SynthStatus& status)
{
    const char* name = tonvex_banks_name(status.banks, status.bank);
    char text[256];
    const std::string lost = status.lost > 0 ? " | lost " + std::to_string(status.lost) : "";
    std::snprintf(text, sizeof text, "bank %d | in %s | out %s %.1f ms | stalls %u%s | %s", status.bank,
                  status.input.c_str(), status.output.c_str(), status.latencyMs, status.stalls, lost.c_str(),
                  name ? name : "?");
    std::string line = status.notice.empty() ? std::string(text) : status.notice;
    line.resize(GridColumns, ' ');
    // A file name given on the command line reaches the terminal: nothing in it may act on it.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return line;
}

void SynthView::draw(const std::string& status, const char* chars, const uint8_t* attributes)
{
    log.wakeDisplay();  // the cursor hides while the screen is drawn, and stays hidden until the end
    for (int x = 0; x < GridColumns; ++x)
        log.showCell(x, 0, x < static_cast<int>(status.size()) ? status[x] : ' ', StatusAttribute);
    for (int y = 1; y < GridRows; ++y)
        for (int x = 0; x < GridColumns; ++x)
            log.showCell(x, y, chars[y * GridColumns + x], attributes[y * GridColumns + x]);
    log.console.flushDisplay();
}
