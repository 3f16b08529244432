#pragma once
#include "platform/RenderHost.h"

// The Linux machine for tonvex-render. Installs handlers for SIGINT and SIGTERM that only note
// the signal; stopSignal() tells which came (0: none).
RenderHost makeHostRenderHost();
int stopSignal();
