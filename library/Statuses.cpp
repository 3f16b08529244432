// The C interface's messages and facts: statuses, banks, version.
#include "fm/banks/BankTable.h"
#include "tonvex/tonvex.h"

extern "C" {

// Answers questions that need no player: the text for a status, the number and names of the
// built-in banks, and the version. The status texts are string literals, so they stay valid and
// must not be freed. Bank names go through the bank-set lookup with no set, which keeps its range
// check in one place.
const char* tonvex_strerror(int status)
{
    switch (status) {
    case TONVEX_OK:
        return "success";
    case TONVEX_EREAD:
        return "the file cannot be opened or read";
    case TONVEX_EFORMAT:
        return "not a Standard MIDI File";
    case TONVEX_ERANGE:
        return "a setting or argument is out of range";
    case TONVEX_ESILENT:
        return "the bank consists almost exclusively of four-op instruments and would play silent "
               "without four-op channels";
    case TONVEX_ENOMEM:
        return "out of memory";
    case TONVEX_EINVAL:
        return "a required argument is missing, or the player does not take this call";
    case TONVEX_EFULL:
        return "the synth's message queue is full";
    case TONVEX_EBANKS:
        return "not a usable tonvex bank file";
    // An unlisted number still gets text, so the result is never null.
    default:
        return "unknown status";
    }
}

int tonvex_bank_count(void)
{
    // Valid indexes run from 0 to one less than this.
    return static_cast<int>(BankCount);
}

const char* tonvex_bank_name(int bank)
{
    return tonvex_banks_name(nullptr, bank);  // the built-in set's
}

const char* tonvex_version(void)
{
    return TONVEX_VERSION;
}

} // extern "C"
