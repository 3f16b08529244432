#pragma once
#include <string>
#include <vector>

#include "platform/RenderHost.h"
#include "render/RunPlan.h"

// Removes the temporary files that a killed run left beside this run's outputs: in each output's
// folder, ".NAME.part-XXXXXX" for an output NAME of `files`, unless a writer still holds it.
// Returns the paths removed. A folder is listed once, however many outputs it holds.
std::vector<std::string> removeLeftoverParts(const std::vector<Planned>& files, const RenderHost& host);
