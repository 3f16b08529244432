/*
 * Checks the bytes and terminal modes that HostTerminal produces, using pseudo-terminals and pipes
 * in place of a real screen and keyboard. Text passes through the console to a descriptor, and
 * collectWritten reads it back at the other end, so the expected strings fix the exact escape
 * sequences and their order. Display text is buffered, so a test flushes or restores before it
 * looks. Keys go the other way, from the master side through the keyboard to console codes. The
 * restore tests check that each change is undone once, on a normal end and on a fatal signal.
 */
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/desktop/capture/EmergencyCleanup.h"
#include "platform/linux/terminal/HostTerminal.h"
#include "tests/host_terminal/TerminalStreams.h"

namespace {

// A descriptor that is not a terminal and swallows its output, for streams whose bytes a test does
// not look at. It closes fd itself, so it must not be copied.
struct NullStream {
    int fd = open("/dev/null", O_RDWR);
    ~NullStream() { close(fd); }
};

termios modeOf(int fd)
{
    // Zeroed first, so that a failed tcgetattr gives a fixed value and not stack garbage.
    termios mode{};
    tcgetattr(fd, &mode);
    return mode;
}

// The emergency tests come first: the cleanup table has a fixed number of slots.

TEST(HostTerminalRestore, FatalSignalGivesTheTerminalBack)
{
    PseudoTerminal input(false);
    PseudoTerminal display;
    const termios original = modeOf(input.slave);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installEmergencySignalHandlers();
        // The descriptors are input, output, and the one that both the display and the error
        // messages go to.
        HostTerminal terminal(input.slave, display.slave, display.slave);
        terminal.console.selectAttribute(4);
        terminal.console.writeDisplay("x");
        terminal.console.setCursorVisible(false);
        // Puts the drawing on the terminal before the signal, so that what follows it in the
        // expected text comes from the emergency action.
        terminal.console.flushDisplay();
        raise(SIGTERM);
        // Reached only if the handler returned without ending the process; WIFSIGNALED below would
        // then fail.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The mode belongs to the terminal and outlives the child, so a raw mode left behind would
    // show here.
    EXPECT_TRUE(sameMode(modeOf(input.slave), original));
    // The emergency action resets the colour and shows the cursor, but adds no line break after
    // the x, unlike restore().
    EXPECT_EQ(collectWritten(display), "\x1b[31mx\x1b[?25l\x1b[0m\x1b[?25h");
}

TEST(HostTerminalRestore, EmergencyActionUndoesOnlyOnce)
{
    PseudoTerminal input(false);
    PseudoTerminal display;
    const termios original = modeOf(input.slave);
    HostTerminal terminal(input.slave, display.slave, display.slave);
    terminal.console.setCursorVisible(false);
    terminal.console.flushDisplay();

    runEmergencyActions();
    EXPECT_TRUE(sameMode(modeOf(input.slave), original));
    // No colour was ever sent, so only the cursor is given back.
    EXPECT_EQ(collectWritten(display), "\x1b[?25l\x1b[?25h");
    terminal.restore();
    EXPECT_EQ(collectWritten(display), "");
}

TEST(HostTerminalRestore, RawModeWithoutEchoThenTheSavedModeComesBack)
{
    PseudoTerminal input(false);
    NullStream null;
    const termios original = modeOf(input.slave);
    HostTerminal terminal(input.slave, null.fd, null.fd);

    const termios raw = modeOf(input.slave);
    // With these flags off, bytes arrive one by one and unchanged: Ctrl-C is read as 3 and raises
    // no signal, Enter stays 13, and Ctrl-S and Ctrl-Q do not stop the output.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag, original.c_oflag) << "output processing must stay as it was";

    terminal.restore();
    EXPECT_TRUE(sameMode(modeOf(input.slave), original));
    // A change made after restore is not undone by a second restore.
    termios changed = original;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(input.slave, TCSANOW, &changed);
    terminal.restore();
    EXPECT_TRUE(sameMode(modeOf(input.slave), changed));
}

TEST(HostTerminalRestore, UndoesOnlyWhatChangedAfterFlushing)
{
    // A pipe has no terminal mode to save, so this test is about the display alone.
    Pipe input;
    PseudoTerminal display;
    {
        // The inner scope runs the destructor too, before the display is read: neither it nor
        // restore() may write anything when nothing was changed.
        HostTerminal untouched(input.readEnd, display.slave, display.slave);
        untouched.restore();
    }
    EXPECT_EQ(collectWritten(display), "");

    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    // The colour is chosen before the cursor is hidden but sent after it, because a colour waits
    // for the text that needs it. Nothing is flushed here: restore() must send the buffered text
    // before it undoes anything.
    terminal.console.selectAttribute(14);
    terminal.console.setCursorVisible(false);
    terminal.console.writeDisplay("x");
    terminal.restore();
    // The display ends on a fresh line of its own, then the colours and the cursor come back.
    EXPECT_EQ(collectWritten(display), "\x1b[?25l\x1b[93mx\r\n\x1b[0m\x1b[?25h");
    terminal.restore();
    EXPECT_EQ(collectWritten(display), "");
}

TEST(HostTerminalColours, SixteenAttributesAsAnsiForegrounds)
{
    Pipe input;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    // Attributes count blue as 1 and red as 4, ANSI colours the other way round, so those two bits
    // swap places; 8 selects the bright range from 90. Attribute 4 gives 30 + 1 = 31, and 11 (8 +
    // 2 + 1) gives 90 + 2 + 4 = 96.
    const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    std::string wanted;
    for (int attribute = 0; attribute < 16; ++attribute) {
        terminal.console.selectAttribute(attribute);
        terminal.console.writeDisplay("x");
        wanted += "\x1b[" + std::to_string(expected[attribute]) + "mx";
    }
    terminal.console.flushDisplay();
    EXPECT_EQ(collectWritten(display), wanted);
}

TEST(HostTerminalColours, EmittedLazilyAndOnlyOnChange)
{
    Pipe input;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    Console& console = terminal.console;
    console.writeDisplay("a");  // nothing selected yet: the terminal's own colour
    console.selectAttribute(14);
    console.writeDisplay("b");
    console.selectAttribute(14);
    console.writeDisplay("c");
    console.selectAttribute(2);
    console.selectAttribute(14);  // changed back before any text: nothing to emit
    console.writeDisplay("d");
    console.selectAttribute(4);
    console.writeDisplay("\n");  // a bare line break needs no colour
    console.writeDisplay("e");
    console.flushDisplay();
    // The colour is compared when text is written, not when it is selected: b sends 93, c and d
    // find it already set, and 4 waits past the line break until e.
    EXPECT_EQ(collectWritten(display), "a\x1b[93mbcd\n\x1b[31me");
}

TEST(HostTerminalColours, EachTerminalKeepsItsOwnColourState)
{
    Pipe input;
    PseudoTerminal output;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, output.slave, display.slave);
    terminal.console.selectAttribute(10);
    terminal.console.writeOutput("o");
    terminal.console.writeDisplay("d");
    terminal.console.writeError("e");
    terminal.console.flushOutput();
    terminal.console.flushDisplay();
    // The colour sent to one terminal says nothing about the other, so each gets its own sequence
    // before its first text. The e follows d on the same terminal and needs none.
    EXPECT_EQ(collectWritten(output), "\x1b[92mo");
    EXPECT_EQ(collectWritten(display), "\x1b[92mde");
}

TEST(HostTerminalColours, OneTerminalBehindBothStreamsSwitchesColourOnce)
{
    Pipe input;
    PseudoTerminal screen;
    HostTerminal terminal(input.readEnd, screen.slave, screen.slave);
    terminal.console.selectAttribute(10);
    terminal.console.writeOutput("o");
    terminal.console.writeDisplay("d");
    terminal.console.writeError("e");
    terminal.console.selectAttribute(12);
    terminal.console.writeOutput("p");
    terminal.restore();
    // With one terminal behind both streams the colour state has to be shared: o, d and e need a
    // single 92. The p leaves the cursor in mid-line, so restore() ends the line before it resets
    // the colour.
    EXPECT_EQ(collectWritten(screen), "\x1b[92mode\x1b[91mp\r\n\x1b[0m");
}

TEST(HostTerminalStreams, RedirectedOutputIsPlainText)
{
    Pipe input;
    Pipe output;
    PseudoTerminal display;
    // Output is a pipe here, so it must stay free of escape sequences even though the same
    // attribute colours the display.
    HostTerminal terminal(input.readEnd, output.writeEnd, display.slave);
    terminal.console.selectAttribute(12);
    terminal.console.writeOutput("banner\n");
    terminal.console.flushOutput();
    terminal.console.writeDisplay("x");
    terminal.restore();
    EXPECT_EQ(collectWritten(output), "banner\n");
    EXPECT_EQ(collectWritten(display), "\x1b[91mx\r\n\x1b[0m");
}

// The shell's prompt goes below everything the display drew, wherever the cursor was parked.
TEST(HostTerminalRestore, EndsOnAFreshLineBelowTheDisplay)
{
    struct Case {
        const char* name;
        void (*draw)(Console& console);
        const char* ending;  // what restore writes
    };
    const Case cases[] = {
        {"parked above the lowest text", [](Console& c) { c.writeDisplay("a\nb\nc"); c.placeCursor(0, 0); }, "\x1b[2B\r\n"},
        {"parked beside the text, empty rows below", [](Console& c) { c.writeDisplay("a\n\n\n"); c.placeCursor(5, 0); }, "\x1b[1B\r"},
        {"text after the display ended its line", [](Console& c) { c.writeDisplay("a"); c.writeError("bye\n\n"); }, ""},
        {"nothing displayed", [](Console& c) { c.writeError("usage\n"); }, ""},
    };
    for (const Case& c : cases) {
        Pipe input;
        PseudoTerminal display;
        HostTerminal terminal(input.readEnd, display.slave, display.slave);
        c.draw(terminal.console);
        terminal.console.flushDisplay();
        // Throws away the drawing itself, so that the next read holds only what restore() wrote.
        collectWritten(display);
        terminal.restore();
        EXPECT_EQ(collectWritten(display), c.ending) << c.name;
    }
}

TEST(HostTerminalStreams, RedirectedErrorGetsMessagesButNoDisplay)
{
    Pipe input;
    NullStream null;
    Pipe errors;
    HostTerminal terminal(input.readEnd, null.fd, errors.writeEnd);
    Console& console = terminal.console;
    console.selectAttribute(3);
    console.writeDisplay("abc\n\n");
    // The line is still counted although no display text is sent to a redirected stream, so
    // callers can place the cursor as usual.
    EXPECT_EQ(console.cursorLine(), 2);
    console.placeCursor(4, 0);
    EXPECT_EQ(console.cursorLine(), 0);
    console.setCursorVisible(false);
    console.flushDisplay();
    console.writeError("oops\n");
    terminal.restore();
    EXPECT_EQ(collectWritten(errors), "oops\n");
}

TEST(HostTerminalStreams, DisplayIsBufferedAndStreamsKeepTheOrderOfTheCalls)
{
    Pipe input;
    PseudoTerminal screen;
    HostTerminal terminal(input.readEnd, screen.slave, screen.slave);
    Console& console = terminal.console;
    console.writeDisplay("d1");
    ASSERT_EQ(write(screen.slave, "|", 1), 1);  // lands before the buffered display text
    console.flushDisplay();
    EXPECT_EQ(collectWritten(screen), "|d1");

    // Only the output is flushed at the end, so d2 must have been sent when text for another
    // stream followed it. Otherwise it would be late or missing on the shared terminal.
    console.writeOutput("o1");
    console.writeDisplay("d2");
    console.writeOutput("o2");
    console.writeError("e");
    console.writeOutput("o3");
    console.flushOutput();
    EXPECT_EQ(collectWritten(screen), "o1d2o2eo3");
}

TEST(HostTerminalDisplay, PlacementMovesRelativeToTheCursorLine)
{
    Pipe input;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    Console& console = terminal.console;
    EXPECT_EQ(console.cursorLine(), 0);
    console.writeDisplay("a\nb\n");
    EXPECT_EQ(console.cursorLine(), 2);
    console.flushDisplay();
    EXPECT_EQ(collectWritten(display), "a\nb\n");

    struct Case {
        int column, line;
        const char* written;
    };
    const Case cases[] = {
        {5, 0, "\x1b[2A\x1b[6G"},
        {0, 3, "\x1b[3B\x1b[1G"},
        {7, 3, "\x1b[8G"},
        {-4, 3, "\x1b[1G"},
        {79, -2, "\x1b[5A\x1b[80G"},
    };
    for (const Case& c : cases) {
        console.placeCursor(c.column, c.line);
        EXPECT_EQ(console.cursorLine(), c.line);
        console.flushDisplay();
        EXPECT_EQ(collectWritten(display), c.written) << "placeCursor(" << c.column << ", " << c.line << ")";
    }
}

TEST(HostTerminalDisplay, ControlBytesInTextShowAsQuestionMarks)
{
    Pipe input;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    struct Case {
        std::string text;
        const char* shown;
    };
    // Replacement goes byte by byte, so the two bytes of a UTF-8 letter become two question marks;
    // 0x9B is replaced as well, since some terminals take it as the start of an escape sequence.
    // Space and ~ are the ends of the printable range, and only CR and LF pass from below it. The
    // explicit length keeps the text after the zero byte.
    const Case cases[] = {
        {"\x1b[2J", "?[2J"},
        {"a\tb\x07\x08", "a?b??"},
        {std::string("n\0l", 3), "n?l"},
        {"del\x7f", "del?"},
        {"\xc3\xa9\x9b", "???"},
        {"keeps\r\n", "keeps\r\n"},
        {" ~", " ~"},
    };
    for (const Case& c : cases) {
        terminal.console.writeDisplay(c.text);
        terminal.console.flushDisplay();
        EXPECT_EQ(collectWritten(display), c.shown);
    }
}

TEST(HostTerminalDisplay, CursorShapeSequencesOnlyOnChangeAndShownCursorIsLeftAlone)
{
    Pipe input;
    PseudoTerminal display;
    HostTerminal terminal(input.readEnd, display.slave, display.slave);
    // The cursor is taken to be visible at the start, so this call sends nothing.
    terminal.console.setCursorVisible(true);
    terminal.console.setCursorVisible(false);
    terminal.console.setCursorVisible(false);
    terminal.console.setCursorVisible(true);
    terminal.restore();  // the cursor is visible again: nothing to give back
    EXPECT_EQ(collectWritten(display), "\x1b[?25l\x1b[?25h");
}

// Types the bytes on the master side and returns every code the keyboard then offers. The results
// {-1} (write failed) and {-2} (nothing arrived) match no expected codes, so such a failure shows
// up in the comparison.
std::vector<int> keysAfterTyping(HostTerminal& terminal, const PseudoTerminal& input, const std::string& typed)
{
    if (write(input.master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        return {-1};
    // Bytes may reach the slave a little after the write; without this wait the loop could find no
    // key yet. It also relies on the raw mode set by HostTerminal, as otherwise input without a
    // line end would not count as ready.
    pollfd arrived{input.slave, POLLIN, 0};
    if (poll(&arrived, 1, 5000) <= 0)
        return {-2};
    std::vector<int> codes;
    // An arrow key gives two codes, 0 and then its scan code, so keyWaiting must stay true between
    // them.
    while (terminal.keyboard.keyWaiting())
        codes.push_back(terminal.keyboard.readKey());
    return codes;
}

TEST(HostTerminalKeys, TerminalBytesArriveAsConsoleCodes)
{
    PseudoTerminal input(false);
    NullStream null;
    HostTerminal terminal(input.slave, null.fd, null.fd);
    struct Case {
        std::string typed;
        std::vector<int> codes;
    };
    // A lone escape byte is the Esc key, while one that starts a sequence is read together with
    // the rest. Arrows are known in both the [ and the O form. A sequence without a code of its
    // own is dropped whole, and the x typed after it survives.
    const Case cases[] = {
        {"q", {'q'}},
        {"\x03", {3}},
        {"\r", {13}},
        {"\x1b", {27}},
        {"\x1b[A", {0, 0x48}},
        {"\x1bOB", {0, 0x50}},
        {"\x1b[C\x1b[D", {0, 0x4D, 0, 0x4B}},
        {"\x1b[5~x", {'x'}},
        {"ab", {'a', 'b'}},
    };
    // The cases share one terminal, so bytes left over from one would spoil the next.
    for (const Case& c : cases)
        EXPECT_EQ(keysAfterTyping(terminal, input, c.typed), c.codes) << "typed " << testing::PrintToString(c.typed);
    EXPECT_FALSE(terminal.keyboard.keyWaiting());
    // Without a key, readKey returns 0 and does not block. As 0 also begins an arrow key, callers
    // must ask keyWaiting first.
    EXPECT_EQ(terminal.keyboard.readKey(), 0);
}

TEST(HostTerminalKeys, NoKeyWaitsWithoutATerminal)
{
    Pipe input;
    NullStream null;
    // The bytes are there before the terminal is opened, so the keyboard stays silent because a
    // pipe is no terminal, not because it is empty.
    ASSERT_EQ(write(input.writeEnd, "q\x1b", 2), 2);
    HostTerminal terminal(input.readEnd, null.fd, null.fd);
    EXPECT_FALSE(terminal.keyboard.keyWaiting());
    EXPECT_EQ(terminal.keyboard.readKey(), 0);
}

TEST(HostTerminalKeys, HungUpTerminalStopsOffering)
{
    PseudoTerminal input(false);
    NullStream null;
    HostTerminal terminal(input.slave, null.fd, null.fd);
    // Closing the master hangs up the slave, which then polls as ready although no byte will come.
    // That must not count as a key, on the first call or on a later one, or a loop like the one in
    // keysAfterTyping would never end.
    close(input.master);
    input.master = -1;
    EXPECT_FALSE(terminal.keyboard.keyWaiting());
    EXPECT_FALSE(terminal.keyboard.keyWaiting());
}

} // namespace
