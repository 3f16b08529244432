/*
 * Holds the argument count and pointer it is given, unchanged.
 */
#include "platform/desktop/main/ProgramArguments.h"

ProgramArguments::ProgramArguments(int argc, char** argv) : argc(argc), argv(argv)
{
}
