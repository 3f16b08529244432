#pragma once
#include <windows.h>

// The errno value whose text says what a Windows error code says (EIO for the rest), so that the
// programs' messages read as on Linux: "No such file or directory", "Permission denied".
int errnoFromWindowsError(DWORD error);
