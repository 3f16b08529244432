// The standard streams and the files carry the program's bytes as they are, as on Linux: no
// "\r\n" for "\n", no end of input at a Ctrl-Z. A console shows the program's text as UTF-8, and
// gets its own code page back when the program ends.
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "platform/desktop/capture/EmergencyCleanup.h"

namespace {

struct StandardStreams {
    UINT consoleOutputCodePage = 0;

    // Also on a way out through the emergency actions (Ctrl-C, the window closing).
    static void restoreCodePage(void* self)
    {
        const UINT codePage = static_cast<StandardStreams*>(self)->consoleOutputCodePage;
        if (codePage != 0 && codePage != CP_UTF8)
            SetConsoleOutputCP(codePage);
    }

    StandardStreams()
    {
        _fmode = _O_BINARY;
        for (FILE* stream : {stdin, stdout, stderr})
            _setmode(_fileno(stream), _O_BINARY);
        consoleOutputCodePage = GetConsoleOutputCP();
        if (consoleOutputCodePage != 0 && consoleOutputCodePage != CP_UTF8) {
            SetConsoleOutputCP(CP_UTF8);
            registerEmergencyAction(restoreCodePage, this);
        }
    }

    ~StandardStreams()
    {
        unregisterEmergencyAction(restoreCodePage, this);
        restoreCodePage(this);
    }
};

// Made before main and ended after it returns or calls exit.
StandardStreams streams;

} // namespace
