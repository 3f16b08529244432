/*
 * Carries output, error messages and screen drawing to the standard handles, and turns console key
 * events into key codes. The constructor fills `console` and `keyboard` with callbacks into this
 * object, so it must stay in place while they are used. Output and display text wait in separate
 * buffers, and a writer flushes the other's buffer before adding its own text, which keeps the
 * order on a shared console. Changes to colour, cursor and input mode are flagged, so that restore
 * or an emergency exit undoes just what was changed.
 */
#include "terminal/HostTerminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/terminal/DisplayCursor.h"
#include "system/WindowsErrors.h"
#include "terminal/ConsoleKeys.h"

namespace {

constexpr DWORD KeyEventsPerRead = 64;
// Reads per keyboard test: a flood of events that make no key must not hold up the caller.
constexpr int MaxKeyReads = 16;

// GetConsoleMode fails on files and pipes, which tells them from a console.
bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// 0 or errno.
int writeAll(HANDLE handle, const char* data, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        // Pieces of at most 1 MiB fit a DWORD; after a short write the loop goes on from the first
        // unwritten byte.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
        if (!WriteFile(handle, data, piece, &written, nullptr))
            return errnoFromWindowsError(GetLastError());
        // A success that wrote nothing would otherwise repeat forever.
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

} // namespace

HostTerminal::HostTerminal(int inputFd)
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    error = GetStdHandle(STD_ERROR_HANDLE);
    // Any other descriptor, such as the -1 that main passes when MIDI comes on standard input,
    // leaves the keyboard off.
    inputIsConsole = inputFd == 0 && isConsole(input);
    outputIsConsole = isConsole(output);
    errorIsConsole = isConsole(error);

    console.writeOutput = [this](std::string_view text) { writeOutput(text); };
    console.flushOutput = [this] { flushOutputBuffer(); };
    console.writeError = [this](std::string_view text) { writeError(text); };
    console.writeDisplay = [this](std::string_view text) { writeDisplay(text); };
    console.flushDisplay = [this] { flushDisplayBuffer(); };
    console.cursorLine = [this] { return line; };
    console.placeCursor = [this](int column, int newLine) { placeCursor(column, newLine); };
    // The foreground nibble, as on Linux; the background stays the console's own.
    console.selectAttribute = [this](int attribute) { wantedAttribute = attribute & 0x0F; };
    console.setCursorVisible = [this](bool visible) { setCursorVisible(visible); };
    keyboard.keyWaiting = [this] { return keyWaiting(); };
    keyboard.readKey = [this] { return readKey(); };

    CONSOLE_SCREEN_BUFFER_INFO screen{};
    // The display is drawn on standard error, so its colours are the ones saved when both are
    // consoles.
    const HANDLE shown = errorIsConsole ? error : output;
    if ((errorIsConsole || outputIsConsole) && GetConsoleScreenBufferInfo(shown, &screen))
        savedAttributes = screen.wAttributes;
    if (errorIsConsole)
        GetConsoleCursorInfo(error, &savedCursor);

    // Registered before the input mode changes, so that an emergency exit can already put it back.
    if (inputIsConsole || outputIsConsole || errorIsConsole) {
        registerEmergencyAction(emergencyRestore, this);
        emergencyRegistered = true;
    }
    if (inputIsConsole && GetConsoleMode(input, &savedInputMode)) {
        // Keys one at a time, unechoed, Ctrl-C among them; no mouse or window events.
        const DWORD keysOnly = ENABLE_EXTENDED_FLAGS | (savedInputMode & ENABLE_INSERT_MODE);
        // Extended flags without the quick-edit bit turn quick edit off, so a mouse click cannot
        // hold up the output. The flag is set only on success: a mode that never changed needs no
        // undoing.
        if (SetConsoleMode(input, keysOnly))
            inputModeChanged.store(true);
    }
}

HostTerminal::~HostTerminal()
{
    restore();
    // The registered action holds a pointer to this object and must not outlive it.
    if (emergencyRegistered)
        unregisterEmergencyAction(emergencyRestore, this);
}

void HostTerminal::restore()
{
    // The order matters: waiting output goes out first, then the cursor moves below the drawing,
    // and the second flush writes the line break that the move may have buffered.
    flushOutputBuffer();
    moveToFreshLine();
    flushDisplayBuffer();
    emergencyRestore(this);
    // The console has its own colours again, so the next coloured text must set its attribute
    // anew.
    shownAttribute = NoColour;
    cursorShownVisible = true;
}

void HostTerminal::emergencyRestore(void* context)
{
    HostTerminal& terminal = *static_cast<HostTerminal*>(context);
    // exchange lets one caller alone do each undo, as Ctrl-Break may run this on another thread
    // while restore is running. The buffers are left untouched here.
    if (terminal.attributesChanged.exchange(false))
        SetConsoleTextAttribute(terminal.errorIsConsole ? terminal.error : terminal.output, terminal.savedAttributes);
    if (terminal.cursorHidden.exchange(false))
        SetConsoleCursorInfo(terminal.error, &terminal.savedCursor);
    if (terminal.inputModeChanged.exchange(false)) {
        // Keys typed during the run are the program's, not the shell's next command.
        FlushConsoleInputBuffer(terminal.input);
        SetConsoleMode(terminal.input, terminal.savedInputMode);
    }
}

// The attribute wanted for text about to be written, set before it: what was written before
// goes out first, in the attribute it had.
void HostTerminal::showAttribute(bool toConsole, std::string_view text, std::string& pending, HANDLE handle)
{
    if (!toConsole || wantedAttribute == NoColour || wantedAttribute == shownAttribute || !hasVisibleText(text))
        return;
    if (!pending.empty()) {
        writeAll(handle, pending.data(), pending.size());
        pending.clear();
    }
    // Only the low four bits change: a saved 0x17 with 0x0E wanted gives 0x1E.
    SetConsoleTextAttribute(handle, static_cast<WORD>((savedAttributes & 0xFFF0) | wantedAttribute));
    shownAttribute = wantedAttribute;
    attributesChanged.store(true);
}

// Rows up or down from the cursor, kept inside the console's buffer as a terminal keeps a cursor
// move inside its screen.
void HostTerminal::moveRows(long long rows, int column)
{
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(error, &screen))
        return;
    // In a buffer of 300 rows, 5 down from row 298 stops at row 299, and 9 up from row 5 stops at
    // row 0.
    const long long row = std::clamp<long long>(screen.dwCursorPosition.Y + rows, 0, screen.dwSize.Y - 1);
    const SHORT x = static_cast<SHORT>(std::clamp<int>(column, 0, screen.dwSize.X - 1));
    SetConsoleCursorPosition(error, COORD{x, static_cast<SHORT>(row)});
}

// Below the lowest text, as the cursor's bookkeeping says.
void HostTerminal::moveToFreshLine()
{
    long long rows = 0;
    bool lineBreak = false;
    if (!cursor.toFreshLine(rows, lineBreak))
        return;
    // moveRows starts from the console's real cursor, which is right only once the waiting text is
    // written.
    flushDisplayBuffer();
    moveRows(rows, 0);
    // Only buffered here; restore flushes it.
    if (lineBreak)
        displayBuffer.append("\r\n");
}

void HostTerminal::writeOutput(std::string_view text)
{
    flushDisplayBuffer();
    // Output moves the display's cursor only if both go to consoles, and it matters only once
    // something was drawn.
    if (outputIsConsole && errorIsConsole && cursor.drew)
        cursor.follow(text);
    showAttribute(outputIsConsole, text, outputBuffer, output);
    outputBuffer.append(text);
    if (outputBuffer.size() >= FlushThresholdBytes)
        flushOutputBuffer();
}

void HostTerminal::writeError(std::string_view text)
{
    flushOutputBuffer();
    flushDisplayBuffer();
    if (errorIsConsole && cursor.drew)
        cursor.follow(text);
    // Error text is written at once and both buffers are already empty, so showAttribute has
    // nothing pending to write.
    std::string none;
    showAttribute(errorIsConsole, text, none, error);
    writeAll(error, text.data(), text.size());
}

void HostTerminal::writeDisplay(std::string_view text)
{
    // Lines are counted even when standard error is no console, so cursorLine and placeCursor keep
    // working from the same number.
    for (char c : text)
        if (c == '\n' && line < INT_MAX)
            ++line;
    if (!errorIsConsole)
        return;
    cursor.drew = true;
    cursor.follow(text);
    flushOutputBuffer();
    showAttribute(true, text, displayBuffer, error);
    for (char c : text)
        displayBuffer.push_back(displayable(c));
    if (displayBuffer.size() >= FlushThresholdBytes)
        flushDisplayBuffer();
}

void HostTerminal::placeCursor(int column, int newLine)
{
    const long long rows = static_cast<long long>(newLine) - line;
    line = newLine;
    if (!errorIsConsole)
        return;
    cursor.moved(rows, column);
    // Text still waiting belongs at the old position and would otherwise appear at the new one.
    flushOutputBuffer();
    flushDisplayBuffer();
    moveRows(rows, column);
}

void HostTerminal::setCursorVisible(bool visible)
{
    if (!errorIsConsole || visible == cursorShownVisible)
        return;
    flushOutputBuffer();
    flushDisplayBuffer();
    CONSOLE_CURSOR_INFO cursor = savedCursor;
    cursor.bVisible = visible ? TRUE : FALSE;
    // Windows takes sizes from 1 to 100 and would refuse a 0.
    if (cursor.dwSize == 0)
        cursor.dwSize = 25;
    SetConsoleCursorInfo(error, &cursor);
    cursorShownVisible = visible;
    // Tells emergencyRestore whether the saved cursor has to be put back.
    cursorHidden.store(!visible);
}

void HostTerminal::flushOutputBuffer()
{
    if (outputBuffer.empty())
        return;
    // After a failure nothing more goes to standard output; a reader that went away is no failure.
    if (outputFailure == 0 && !outputReaderGone) {
        // A success stores 0 here, which leaves later flushes free to write.
        if (const int failure = writeAll(output, outputBuffer.data(), outputBuffer.size()); failure == EPIPE)
            outputReaderGone = true;
        else
            outputFailure = failure;
    }
    // Emptied even when nothing was written, so the buffer does not grow after a failure.
    outputBuffer.clear();
}

void HostTerminal::flushDisplayBuffer()
{
    if (displayBuffer.empty())
        return;
    writeAll(error, displayBuffer.data(), displayBuffer.size());
    displayBuffer.clear();
}

bool HostTerminal::keyWaiting()
{
    // Stops at the first event that makes a key; at most 16 reads of 64 events, 1024 in all, are
    // taken per call.
    for (int reads = 0; keys.empty() && inputIsConsole && reads < MaxKeyReads; ++reads) {
        DWORD waiting = 0;
        // Asked first because ReadConsoleInputW blocks while the queue is empty.
        if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0)
            break;
        INPUT_RECORD events[KeyEventsPerRead];
        DWORD count = 0;
        if (!ReadConsoleInputW(input, events, std::min<DWORD>(waiting, KeyEventsPerRead), &count) || count == 0)
            break;
        for (DWORD i = 0; i < count; ++i)
            if (events[i].EventType == KEY_EVENT)
                appendKeyCodes(events[i].Event.KeyEvent, keys);
    }
    return !keys.empty();
}

uint8_t HostTerminal::readKey()
{
    // Nothing waiting reads as 0, which every caller takes for "no key".
    if (!keyWaiting())
        return 0;
    // An arrow takes two calls: Up gives 0, then 0x48, and keyWaiting stays true in between.
    const uint8_t code = keys.front();
    keys.pop_front();
    return code;
}
