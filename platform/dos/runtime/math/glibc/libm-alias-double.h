#pragma once
// The public names come from the runtime's own wrappers.
#define libm_alias_double(from, to)
#define libm_alias_double_other(from, to)
