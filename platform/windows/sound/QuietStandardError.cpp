#include "platform/desktop/sound/QuietStandardError.h"

// SDL's Windows drivers print nothing while they look for a device: nothing to silence.
QuietStandardError::QuietStandardError()
{
}

QuietStandardError::~QuietStandardError()
{
}
