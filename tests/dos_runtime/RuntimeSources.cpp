// The DOS runtime's portable logic, built here for the tests: the main build has no library of it
// (on DOS, platform/dos/CMakeLists.txt builds it with its C bindings).
#include "platform/dos/runtime/BigNumber.cpp"
#include "platform/dos/runtime/CommandLine.cpp"
#include "platform/dos/runtime/DecimalDigits.cpp"
#include "platform/dos/runtime/DosFiles.cpp"
#include "platform/dos/runtime/Environment.cpp"
#include "platform/dos/runtime/ErrorTexts.cpp"
#include "platform/dos/runtime/FormatOutput.cpp"
#include "platform/dos/runtime/Heap.cpp"
#include "platform/dos/runtime/NumberParsing.cpp"
