#pragma once

namespace dosrt {

// strerror's text, as glibc words it, for the errno values this runtime sets; "Unknown error N"
// for the rest. Writes into `buffer` only for the unknown ones.
const char* errorText(int error, char (&buffer)[32]);

// The errno value for a DOS error code (INT 21h's AX when it sets the carry flag).
int errnoOfDosError(unsigned dosError);

} // namespace dosrt
