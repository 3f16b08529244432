#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/RenderHost.h"

// The parent's ends of the links of the workers started so far, which every new worker closes:
// a worker then sees its link end when the parent closes it, not when the last copy goes.
struct WorkerLinks {
    std::mutex lock;
    std::vector<int> parentSides;
};

// Forks a worker that runs `serve` with its side of a socket pair of length-prefixed messages,
// then ends. The worker is sent SIGTERM when the program ends first.
RenderHost::Worker startWorkerProcess(const std::shared_ptr<WorkerLinks>& links,
                                      const std::function<void(const RenderHost::Worker& parent)>& serve);
