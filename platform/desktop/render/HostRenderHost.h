#pragma once
#include "platform/RenderHost.h"

// The machine for tonvex-render: Linux's or Windows's. Its stop requests are Ctrl-C and the
// system's other ways to end a program (SIGINT, SIGTERM and SIGHUP on Linux; Ctrl-C, Ctrl-Break and
// closing the console on Windows), only noted until the run has cleaned up.
RenderHost makeHostRenderHost();
// Ends the program as the stop that came would have ended it; returns when none came.
void endAsTheStopWould();
