#pragma once
#include <functional>

#include "platform/RenderHost.h"

// A worker on Windows, which has no fork: the program started again with the same command line,
// told by an environment variable of the pipes to its parent and of the event that asks it to
// stop. It parses the command line as the parent did and serves the parent's jobs instead of
// running them itself. The workers end with the parent: they are in a job object that closes
// with it.
RenderHost::Worker startWorkerProcess();
// In a worker: runs `serve` on the link to the parent and returns true; false in the parent.
bool serveParentIfWorker(const std::function<void(const RenderHost::Worker& parent)>& serve);
// A worker's stop: the parent asked (true), beside Ctrl-C, which reaches the worker itself.
bool parentAskedToStop();
