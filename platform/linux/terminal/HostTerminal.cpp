/*
 * Carries the program's text, live display and keys over three file descriptors. The constructor
 * fills console and keyboard with lambdas that capture this, so callers reach the private methods
 * through them. Ordinary output and display text wait in separate buffers, and a writer to one
 * flushes the other first, which keeps the order right on a shared terminal. Key bytes go through
 * the decoder into its queue, from which readKey takes one code at a time. What has to be undone
 * is noted in atomic flags that restore and the emergency action both work from.
 */
#include "platform/linux/terminal/HostTerminal.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/desktop/terminal/DisplayCursor.h"

static_assert(std::atomic<bool>::is_always_lock_free, "the emergency action reads these flags");

namespace {

// ANSI foreground colour numbers of the 16 PC text attributes.
constexpr int AnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

constexpr char ResetColours[] = "\x1b[0m";
constexpr char ShowCursor[] = "\x1b[?25h";
constexpr char HideCursor[] = "\x1b[?25l";
constexpr size_t KeyReadBytes = 256;
// Reads per keyboard test: a flood of bytes that make no key must not hold up the caller.
constexpr int MaxKeyReads = 16;

// A negative descriptor counts as no terminal; main passes -1 when MIDI comes on standard input.
bool isTerminal(int fd)
{
    return fd >= 0 && isatty(fd) == 1;
}

// A background job that touches the terminal's mode or reads it is stopped by the shell.
bool inBackground(int fd)
{
    const pid_t foreground = tcgetpgrp(fd);
    return foreground > 0 && foreground != getpgrp();
}

// Compares the device behind each descriptor, so two separate opens of one terminal match. Files
// and pipes are no character devices and do not.
bool sameDevice(int first, int second)
{
    struct stat a;
    struct stat b;
    if (fstat(first, &a) != 0 || fstat(second, &b) != 0)
        return false;
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// Async-signal-safe. 0 or errno; only standard output's failures count (standard error has nobody to tell).
int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            // Someone made the terminal non-blocking: wait until it takes more.
            pollfd waitForRoom{fd, POLLOUT, 0};
            // Waits without limit. A signal during the wait only leads back to another write.
            if (poll(&waitForRoom, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else {
            // A write that takes nothing becomes EIO, or the loop would spin.
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

template <size_t N>
void writeFixed(int fd, const char (&text)[N])
{
    // N counts the terminating zero, which must not be sent.
    writeAll(fd, text, N - 1);
}

void appendSequence(std::string& buffer, long long count, char final)
{
    char sequence[32];
    // Count 3 with final 'A' gives Esc [3A, three rows up. The 32 bytes hold even the longest long
    // long.
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%lld%c", count, final);
    if (length > 0)
        buffer.append(sequence, static_cast<size_t>(length));
}

} // namespace

HostTerminal::HostTerminal(int inputFd, int outputFd, int errorFd)
    : inputFd(inputFd), outputFd(outputFd), errorFd(errorFd)
{
    inputIsTerminal = isTerminal(inputFd) && !inBackground(inputFd);
    outputIsTerminal = isTerminal(outputFd);
    errorIsTerminal = isTerminal(errorFd);
    sameTerminal = outputIsTerminal && errorIsTerminal && sameDevice(outputFd, errorFd);

    console.writeOutput = [this](std::string_view text) { writeOutput(text); };
    console.flushOutput = [this] { flushOutputBuffer(); };
    console.writeError = [this](std::string_view text) { writeError(text); };
    console.writeDisplay = [this](std::string_view text) { writeDisplay(text); };
    console.flushDisplay = [this] { flushDisplayBuffer(); };
    console.cursorLine = [this] { return line; };
    console.placeCursor = [this](int column, int newLine) { placeCursor(column, newLine); };
    // Only the foreground nibble of a PC attribute has a colour here.
    console.selectAttribute = [this](int attribute) { wantedAttribute = attribute & 0x0F; };
    console.setCursorVisible = [this](bool visible) { setCursorVisible(visible); };
    keyboard.keyWaiting = [this] { return keyWaiting(); };
    keyboard.readKey = [this] { return readKey(); };

    // Registered first, so that a signal right after the mode change still gives it back.
    if (inputIsTerminal || outputIsTerminal || errorIsTerminal) {
        registerEmergencyAction(emergencyRestore, this);
        emergencyRegistered = true;
    }
    if (inputIsTerminal)
        enterRawMode();
}

HostTerminal::~HostTerminal()
{
    restore();
    if (emergencyRegistered)
        unregisterEmergencyAction(emergencyRestore, this);
}

void HostTerminal::enterRawMode()
{
    // Without the old mode there would be nothing to go back to, so the mode is left alone.
    if (tcgetattr(inputFd, &savedInputMode) != 0)
        return;
    termios raw = savedInputMode;
    // Ctrl-C must arrive as a key, not as a signal; output processing stays so "\n" still
    // returns to column 0.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // With IXON off, Ctrl-S and Ctrl-Q arrive as keys; with ICRNL off, Enter arrives as 13 and not
    // 10.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    // A read returns as soon as one byte is there; readWaitingKeys polls first, so it does not
    // block on an idle keyboard.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inputFd, TCSANOW, &raw) == 0)
        inputModeChanged.store(true);
}

void HostTerminal::restore()
{
    // Pending output goes first because it may still move the cursor. moveToFreshLine only fills
    // the display buffer, so that flush has to follow it.
    flushOutputBuffer();
    moveToFreshLine();
    flushDisplayBuffer();
    emergencyRestore(this);
    // The colours were reset on the terminal, so text written later must send its colour again.
    outputColour = NoColour;
    errorColour = NoColour;
    cursorShownVisible = true;
}

void HostTerminal::emergencyRestore(void* context)
{
    HostTerminal& terminal = *static_cast<HostTerminal*>(context);
    // Reading and clearing the flag in one step means a second run finds nothing left to undo.
    if (terminal.errorColoured.exchange(false))
        writeFixed(terminal.errorFd, ResetColours);
    if (terminal.outputColoured.exchange(false))
        writeFixed(terminal.outputFd, ResetColours);
    if (terminal.cursorHidden.exchange(false))
        writeFixed(terminal.errorFd, ShowCursor);
    if (terminal.inputModeChanged.exchange(false))
        tcsetattr(terminal.inputFd, TCSANOW, &terminal.savedInputMode);
}

void HostTerminal::appendColour(std::string& buffer, bool errorStream, std::string_view text)
{
    // Blank text needs no foreground colour, so the change waits for text that shows.
    if (wantedAttribute == NoColour || !hasVisibleText(text))
        return;
    // On a shared terminal a colour sent through one stream also changes the other, so both use
    // errorColour there. Attribute 12 sends Esc [91m once, and nothing more until another
    // attribute is wanted.
    int& emitted = errorStream || sameTerminal ? errorColour : outputColour;
    if (emitted == wantedAttribute)
        return;
    appendSequence(buffer, AnsiForeground[wantedAttribute], 'm');
    emitted = wantedAttribute;
    (errorStream || sameTerminal ? errorColoured : outputColoured).store(true);
}

// Below the lowest text, as the cursor's bookkeeping says.
void HostTerminal::moveToFreshLine()
{
    long long rows = 0;
    bool lineBreak = false;
    if (!cursor.toFreshLine(rows, lineBreak))
        return;
    if (rows < 0)
        appendSequence(displayBuffer, -rows, 'A');
    else if (rows > 0)
        appendSequence(displayBuffer, rows, 'B');
    displayBuffer.append(lineBreak ? "\r\n" : "\r");
}

void HostTerminal::writeOutput(std::string_view text)
{
    flushDisplayBuffer();
    // Ordinary output moves the shared cursor too. It is followed only once a display was drawn,
    // since before that there is nothing to get below.
    if (outputIsTerminal && sameTerminal && cursor.drew)
        cursor.follow(text);
    if (outputIsTerminal)
        appendColour(outputBuffer, false, text);
    outputBuffer.append(text);
    if (outputBuffer.size() >= FlushThresholdBytes)
        flushOutputBuffer();
}

void HostTerminal::writeError(std::string_view text)
{
    // Error text is not buffered: everything written earlier goes out first, then the message at
    // once.
    flushOutputBuffer();
    flushDisplayBuffer();
    std::string message;
    if (errorIsTerminal && cursor.drew)
        cursor.follow(text);
    if (errorIsTerminal)
        appendColour(message, true, text);
    message.append(text);
    writeAll(errorFd, message.data(), message.size());
}

void HostTerminal::writeDisplay(std::string_view text)
{
    // Lines are counted even when the display is dropped, so cursorLine answers the same with
    // redirected output. The limit keeps the int from overflowing.
    for (char c : text)
        if (c == '\n' && line < INT_MAX)
            ++line;
    if (!errorIsTerminal)
        return;
    cursor.drew = true;
    cursor.follow(text);
    flushOutputBuffer();
    appendColour(displayBuffer, true, text);
    for (char c : text)
        displayBuffer.push_back(displayable(c));
    if (displayBuffer.size() >= FlushThresholdBytes)
        flushDisplayBuffer();
}

void HostTerminal::placeCursor(int column, int newLine)
{
    const long long rows = static_cast<long long>(newLine) - line;
    line = newLine;
    if (!errorIsTerminal)
        return;
    cursor.moved(rows, column);
    flushOutputBuffer();
    if (rows < 0)
        appendSequence(displayBuffer, -rows, 'A');
    else if (rows > 0)
        appendSequence(displayBuffer, rows, 'B');
    // Columns count from 0 here and from 1 on the terminal: column 4 sends Esc [5G, and a negative
    // one goes to the first.
    appendSequence(displayBuffer, column > 0 ? static_cast<long long>(column) + 1 : 1, 'G');
}

void HostTerminal::setCursorVisible(bool visible)
{
    if (!errorIsTerminal || visible == cursorShownVisible)
        return;
    flushOutputBuffer();
    displayBuffer.append(visible ? ShowCursor : HideCursor);
    cursorShownVisible = visible;
    cursorHidden.store(!visible);
}

void HostTerminal::flushOutputBuffer()
{
    if (outputBuffer.empty())
        return;
    // After a failure nothing more goes to standard output; a reader that went away (EPIPE) is no failure.
    if (outputFailure == 0 && !outputReaderGone) {
        // writeAll returns 0 on success, which leaves outputFailure at 0.
        if (const int error = writeAll(outputFd, outputBuffer.data(), outputBuffer.size()); error == EPIPE)
            outputReaderGone = true;
        else
            outputFailure = error;
    }
    // Cleared after a failure as well, or text that can no longer be written would pile up.
    outputBuffer.clear();
}

void HostTerminal::flushDisplayBuffer()
{
    if (displayBuffer.empty())
        return;
    writeAll(errorFd, displayBuffer.data(), displayBuffer.size());
    displayBuffer.clear();
}

void HostTerminal::readWaitingKeys()
{
    for (int reads = 0; reads < MaxKeyReads; ++reads) {
        pollfd input{inputFd, POLLIN, 0};
        // A timeout of 0 only looks, so the caller is never held up waiting for a key.
        const int ready = poll(&input, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        // The pause tells the decoder that a lone Esc is the key itself and not the start of an
        // arrow.
        if (ready <= 0 || (input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            keys.inputPaused();
            return;
        }
        uint8_t bytes[KeyReadBytes];
        const ssize_t count = read(inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0) {
            // The terminal hung up: no key will ever come.
            inputClosed = true;
            keys.inputPaused();
            return;
        }
        keys.feed(bytes, static_cast<size_t>(count));
        // One key is enough, unless an Esc was just read: then another round finds either the rest
        // of its sequence or a pause.
        if (!keys.codes.empty() && !keys.awaitingAfterEscape())
            return;
    }
}

bool HostTerminal::keyWaiting()
{
    // Reads only when the queue is empty, so codes already decoded are handed out first.
    if (keys.codes.empty() && inputIsTerminal && !inputClosed)
        readWaitingKeys();
    return !keys.codes.empty();
}

uint8_t HostTerminal::readKey()
{
    // Nothing waiting reads as 0, which every caller takes for "no key".
    if (!keyWaiting())
        return 0;
    // An arrow takes two calls: the first returns 0, the second the scan code.
    const uint8_t code = keys.codes.front();
    keys.codes.pop_front();
    return code;
}
