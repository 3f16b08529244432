#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/RenderHost.h"
#include "render/RenderOptions.h"
#include "render/SongRender.h"

// One job of a run (measuring or rendering one song) done in a worker process, where the
// emulator's state is the job's own.
struct JobRequest {
    bool measure = true;
    uint64_t songFrames = 0;  // rendering: the length the measuring pass found
    std::string input;
    std::string output;
};

std::string encodeRequest(const JobRequest& request);
std::optional<JobRequest> decodeRequest(const std::string& message);

// The worker's side: does the jobs it is sent until the link ends. Back go the job's progress
// (a few times a second), its temporary file as soon as it is made, then its result.
void serveJobs(const RenderOptions& options, const RenderHost& host, const RenderHost::Worker& parent);

// The run's side: sends the job and waits for its result, keeping `progress` up to date. When
// the worker ends in the middle, `gone` is set, the job's temporary file is removed and the
// job fails (or stops, when a stop has come).
SongResult runJobInWorker(const RenderHost::Worker& worker, const JobRequest& request, const RenderHost& host,
                          JobProgress& progress, bool& gone);
