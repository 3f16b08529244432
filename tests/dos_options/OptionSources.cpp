// TONVEX.EXE's host options and port choice, built here for the tests: they are portable, but only
// the DOS build (platform/dos/) compiles them into a program.
#include "platform/dos/main/DosOptions.cpp"
#include "platform/dos/main/OplBasePort.cpp"
