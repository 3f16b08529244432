#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One process's share of a corpus: shard `index` of `count`.
struct Shard {
    uint64_t index = 0;
    uint64_t count = 1;
};

// The most shards a run is split into.
constexpr uint64_t MaxShards = 1000000;

// "K/N", K from 0 to N-1.
std::optional<Shard> parseShard(std::string_view text);

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The shard of a task of a Slurm job array: SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN (in
// steps of SLURM_ARRAY_TASK_STEP) of SLURM_ARRAY_TASK_COUNT. Outside an array, nullopt and no
// error; an array whose task numbers do not make shards 0 to N-1 is an error.
std::optional<Shard> shardFromSlurm(const EnvironmentLookup& environment, std::string& error);

// The shard a path belongs to: a hash of the path alone, so that the order of the list, and
// whatever else it holds, never moves a file.
uint64_t shardOfPath(std::string_view path, uint64_t count);
