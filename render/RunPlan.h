#pragma once
#include <string>
#include <vector>

#include "render/RenderOptions.h"

// One input of a run and where it goes.
struct Planned {
    std::string input;
    std::string output;   // "" when the input has none (a listed path that would leave --out)
    std::string refusal;  // set when the file is refused before any rendering
};

// What this process renders: its shard of the inputs (the command line's, then the list's),
// each given its output; an output that two inputs would write refused over all of them,
// whatever the shard.
struct RunPlan {
    std::vector<Planned> files;
    size_t inputCount = 0;  // of every shard
};

// Empty, or why the list cannot be read.
std::string planRun(const RenderOptions& options, RunPlan& plan);
