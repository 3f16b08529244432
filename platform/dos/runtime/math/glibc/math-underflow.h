#pragma once
// Only the floating-point flags would change: the program never reads them.
#define math_check_force_underflow(x) ((void)0)
