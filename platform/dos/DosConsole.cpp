#include "platform/dos/DosConsole.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/DosPorts.h"
#include "platform/dos/start/DosStart.h"

namespace {

// The BIOS data area's video fields.
constexpr uint32_t BiosVideoMode = 0x449;
constexpr uint32_t BiosColumns = 0x44A;
constexpr uint32_t BiosPageOffset = 0x44E;
constexpr uint32_t BiosCursorPositions = 0x450;  // a column and row byte per page
constexpr uint32_t BiosCursorShape = 0x460;      // end line, then start line
constexpr uint32_t BiosActivePage = 0x462;
constexpr uint32_t BiosCrtcPort = 0x463;
constexpr uint32_t BiosLastRow = 0x484;
constexpr uint8_t MonochromeMode = 7;
constexpr uint16_t HiddenShape = 0x2000;
constexpr uint8_t BlankAttribute = 7;
constexpr size_t DosWriteChunk = 4096;

template <typename T>
T bios(uint32_t address)
{
    return *dosLinear<volatile T>(address);
}

} // namespace

DosConsole::DosConsole()
{
    const uint8_t mode = bios<uint8_t>(BiosVideoMode);
    videoLinear = (mode == MonochromeMode ? 0xB0000 : 0xB8000) + bios<uint16_t>(BiosPageOffset);
    crtcPort = bios<uint16_t>(BiosCrtcPort);
    if (crtcPort != 0x3B4 && crtcPort != 0x3D4)
        crtcPort = mode == MonochromeMode ? 0x3B4 : 0x3D4;
    columns = std::clamp<int>(bios<uint16_t>(BiosColumns), 40, 132);
    const int lastRow = bios<uint8_t>(BiosLastRow);
    rows = lastRow >= 24 && lastRow < 60 ? lastRow + 1 : 25;
    page = bios<uint8_t>(BiosActivePage) & 7;
    // The start line in the high byte and the end line in the low one, as the BIOS call takes them.
    const uint16_t shape = bios<uint16_t>(BiosCursorShape);
    // A shape that hides the cursor already, or none at all, gives the usual underline.
    startShape = (shape & HiddenShape) || shape == 0 ? (mode == MonochromeMode ? 0x0B0C : 0x0607) : shape;
    syncFromBios();

    console.writeOutput = [this](std::string_view text) { writeOutput(text); };
    console.flushOutput = [] {};
    console.writeError = [this](std::string_view text) { writeScreen(text); };
    console.writeDisplay = [this](std::string_view text) { writeScreen(text); };
    console.flushDisplay = [this] { syncToBios(); };
    console.cursorLine = [this] {
        syncFromBios();
        return row;
    };
    console.placeCursor = [this](int newColumn, int line) {
        syncFromBios();
        column = std::clamp(newColumn, 0, columns - 1);
        row = std::clamp(line, 0, rows - 1);
        wrapPending = false;
        syncToBios();
    };
    console.selectAttribute = [this](int newAttribute) { attribute = static_cast<uint8_t>(newAttribute); };
    console.setCursorVisible = [this](bool visible) {
        if (visible == !cursorHidden)
            return;
        cursorHidden = !visible;
        setCursorShape(visible ? startShape : HiddenShape);
    };
}

void DosConsole::restore()
{
    syncToBios();
    if (cursorHidden) {
        cursorHidden = false;
        setCursorShape(startShape);
    }
}

// DOS and the BIOS move the cursor when they print; a position that is not the one this console
// left is theirs.
void DosConsole::syncFromBios()
{
    const uint16_t position = bios<uint16_t>(BiosCursorPositions + 2 * page);
    if (position == lastBiosPosition)
        return;
    column = std::min<int>(position & 0xFF, columns - 1);
    row = std::min<int>(position >> 8, rows - 1);
    wrapPending = false;
    lastBiosPosition = static_cast<uint16_t>(row << 8 | column);
}

void DosConsole::syncToBios()
{
    const int shownColumn = std::min(column, columns - 1);
    lastBiosPosition = static_cast<uint16_t>(row << 8 | shownColumn);
    *dosLinear<volatile uint16_t>(BiosCursorPositions + 2 * page) = lastBiosPosition;
    // The hardware cursor, as the BIOS's own placement sets it.
    const uint32_t cell = (bios<uint16_t>(BiosPageOffset) / 2 + static_cast<uint32_t>(row * columns + shownColumn)) & 0xFFFF;
    disableInterrupts();
    outPort(crtcPort, 0x0E);
    outPort(static_cast<uint16_t>(crtcPort + 1), static_cast<uint8_t>(cell >> 8));
    outPort(crtcPort, 0x0F);
    outPort(static_cast<uint16_t>(crtcPort + 1), static_cast<uint8_t>(cell & 0xFF));
    enableInterrupts();
}

void DosConsole::writeScreen(std::string_view text)
{
    syncFromBios();
    for (char c : text)
        putCharacter(c);
    syncToBios();
}

void DosConsole::putCharacter(char c)
{
    if (c == '\n') {
        newLine();
        return;
    }
    if (c == '\r') {
        column = 0;
        wrapPending = false;
        return;
    }
    if (wrapPending)
        newLine();
    volatile uint8_t* cell = dosLinear<volatile uint8_t>(videoLinear + 2 * static_cast<uint32_t>(row * columns + column));
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attribute;
    if (column + 1 < columns)
        ++column;
    else
        wrapPending = true;
}

void DosConsole::newLine()
{
    column = 0;
    wrapPending = false;
    if (row + 1 < rows) {
        ++row;
        return;
    }
    // Scrolls the screen a line up; the new last line is blank in the usual grey.
    volatile uint16_t* cells = dosLinear<volatile uint16_t>(videoLinear);
    const int count = (rows - 1) * columns;
    for (int i = 0; i < count; ++i)
        cells[i] = cells[i + columns];
    for (int i = count; i < count + columns; ++i)
        cells[i] = static_cast<uint16_t>(BlankAttribute << 8 | ' ');
}

void DosConsole::setCursorShape(uint16_t shape)
{
    DosRegisters registers{};
    registers.eax = 0x0100;
    registers.ecx = shape;
    dosInterrupt(0x10, &registers);
}

// Through DOS in pieces of the transfer buffer, each line end as DOS's carriage return and line feed.
void DosConsole::writeOutput(std::string_view text)
{
    if (outputFailure != 0 || text.empty())
        return;
    // DOS prints at the BIOS cursor: where this console's writes left it, or DOS's own.
    syncFromBios();
    syncToBios();
    char* buffer = dosLinear<char>(static_cast<uint32_t>(dosTransferSegment) << 4);
    const size_t capacity = std::min<size_t>(dosTransferSize, DosWriteChunk);
    size_t i = 0;
    while (i < text.size()) {
        size_t used = 0;
        while (i < text.size() && used + 2 <= capacity) {
            if (text[i] == '\n')
                buffer[used++] = '\r';
            buffer[used++] = text[i++];
        }
        DosRegisters registers{};
        registers.eax = 0x4000;
        registers.ebx = 1;
        registers.ecx = static_cast<uint32_t>(used);
        registers.ds = dosTransferSegment;
        registers.edx = 0;
        dosInterrupt(0x21, &registers);
        if (registers.flags & DosCarryFlag) {
            outputFailure = static_cast<int>(registers.eax & 0xFFFF);
            return;
        }
        if ((registers.eax & 0xFFFF) < used) {
            outputFailure = 0x27;  // the disk is full: DOS wrote what fitted
            return;
        }
    }
}
