#pragma once
// The runtime's state for the DOS program: one heap, one table of streams, errno, the environment.
#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime/DosFiles.h"
#include "platform/dos/runtime/Heap.h"

namespace dosrt {

extern Heap programHeap;
extern StreamTable programStreams;
extern int programErrno;
// The environment block DOS gave the program (below 1 MB), as far as it may be read.
extern const uint8_t* programEnvironment;
extern size_t programEnvironmentSize;

// Prints "tonvex: <what>" on DOS's standard error and ends the program with status 3, as
// abort does: where the C++ library would throw, and where memory runs out.
[[noreturn]] void failWith(const char* what);

} // namespace dosrt
