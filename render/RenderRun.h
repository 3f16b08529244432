#pragma once
#include "platform/RenderHost.h"
#include "render/RenderOptions.h"

// How a run ended: the exit status, or a stop request that ended it early.
struct RunOutcome {
    int status = 0;  // 0: all rendered; 1: any failed
    bool stopped = false;
};

// Renders every input in `options.jobs` jobs at once, each job a worker process of its own (a
// thread of this process where none can be started), with progress and a summary on the error
// stream.
RunOutcome runRender(const RenderOptions& options, const RenderHost& host);
