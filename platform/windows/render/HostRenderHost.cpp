// tonvex-render's machine on Windows: the console's stop events, its width, the cores, the files
// through the wide-character calls (names are UTF-8) and the workers as processes of their own.
#include "platform/desktop/render/HostRenderHost.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <sys/stat.h>
#include <system_error>
#include <string_view>
#include <thread>

#include "render/WorkerProcess.h"
#include "system/UniqueSuffix.h"
#include "system/WideText.h"
#include "system/WindowsErrors.h"

namespace {

constexpr DWORD ControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT: how Windows ends a program at Ctrl-C
// Windows ends a program this long after it was told its console closes.
constexpr DWORD CloseGraceMs = 4500;
constexpr int TemporaryAttempts = 100;

std::atomic<bool> stopCame{false};
HANDLE cleanedUp = nullptr;

// A stop is only noted: the run removes its temporary files and ends. Closing the console, logging
// off or shutting down end the process when this returns: it waits for the run to clean up.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    stopCame.store(true);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    if (cleanedUp)
        WaitForSingleObject(cleanedUp, CloseGraceMs);
    return FALSE;
}

std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(wideFromUtf8(utf8));
}

RenderHost::TemporaryFile createTemporary(const std::string& folder, const std::string& stem)
{
    static std::atomic<unsigned> made{0};
    RenderHost::TemporaryFile temporary;
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        const std::string name = folder + "/" + stem + uniqueSuffix(made.fetch_add(1));
        // Held while it is written: open without sharing its deletion, so that a later run
        // removes only the ones nobody holds.
        const int fd = _wopen(wideFromUtf8(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            temporary.fd = fd;
            temporary.path = name;
            temporary.error = 0;
            return temporary;
        }
        temporary.error = errno;
        if (errno != EEXIST)
            break;
    }
    return temporary;
}

// A file another process still writes cannot be deleted: the writers share no deletion.
bool removeIfAbandoned(const std::string& path)
{
    return DeleteFileW(wideFromUtf8(path).c_str()) != 0;
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error))
        names.push_back(utf8FromWide(it->path().filename().wstring()));
    return names;
}

int publish(const std::string& from, const std::string& to, bool replace)
{
    // Without replacing, an output that appeared while the song was rendered stays (EEXIST).
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return 0;
    return errnoFromWindowsError(GetLastError());
}

void writeAll(HANDLE handle, std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

bool errorsOnConsole()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The progress view's two terminal sequences, made with the console's own calls (a console before
// Windows 10, and Wine's, print them as text): ESC [ n A, up n rows; ESC [ J, clear from the cursor
// to the end of the screen.
void consoleSequence(HANDLE console, long rows, char final)
{
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(console, &screen))
        return;
    COORD at = screen.dwCursorPosition;
    if (final == 'A') {
        at.Y = static_cast<SHORT>(std::max<long>(0, at.Y - std::max(rows, 1L)));
        SetConsoleCursorPosition(console, at);
    } else if (final == 'J') {
        const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y - at.Y) - at.X;
        DWORD done = 0;
        FillConsoleOutputCharacterW(console, L' ', cells, at, &done);
        FillConsoleOutputAttribute(console, screen.wAttributes, cells, at, &done);
    }
}

void writeErrors(const std::string& text)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!errorsOnConsole())
        return writeAll(error, text);
    std::string_view rest(text);
    for (size_t escape; (escape = rest.find("\033[")) != std::string_view::npos;) {
        writeAll(error, rest.substr(0, escape));
        size_t end = escape + 2;
        long count = 0;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9' && count < 100000)
            count = count * 10 + (rest[end++] - '0');
        if (end == rest.size())
            return;
        consoleSequence(error, count, rest[end]);
        rest.remove_prefix(end + 1);
    }
    writeAll(error, rest);
}

int consoleColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen) && screen.srWindow.Right > screen.srWindow.Left)
        return screen.srWindow.Right - screen.srWindow.Left + 1;
    return 80;
}

int usableCores()
{
    const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (cores > 0)
        return static_cast<int>(cores);
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? static_cast<int>(threads) : 1;
}

} // namespace

void endAsTheStopWould()
{
    if (!stopCame.load())
        return;
    if (cleanedUp)
        SetEvent(cleanedUp);
    ExitProcess(ControlCExit);
}

RenderHost makeHostRenderHost()
{
    cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    RenderHost host;
    host.stopRequested = [] { return stopCame.load() || parentAskedToStop(); };
    host.errorsOnTerminal = errorsOnConsole;
    host.terminalColumns = consoleColumns;
    host.secondsNow = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    host.coreCount = usableCores;
    host.writeErrors = writeErrors;
    host.fileExists = [](const std::string& path) {
        return GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    host.makeFolders = [](const std::string& folder) {
        std::error_code error;
        std::filesystem::create_directories(pathOf(folder), error);
        return error ? (error.category() == std::system_category() ? errnoFromWindowsError(error.value()) : error.value())
                     : 0;
    };
    host.createTemporary = createTemporary;
    host.publish = publish;
    host.removeFile = [](const std::string& path) { DeleteFileW(wideFromUtf8(path).c_str()); };
    host.listFolder = listFolder;
    host.removeIfAbandoned = removeIfAbandoned;
    host.startWorker = [](const std::function<void(const RenderHost::Worker&)>&) { return startWorkerProcess(); };
    host.serveAsWorker = serveParentIfWorker;
    return host;
}
