/*
 * Decides which share of the inputs a process takes. The shard comes either from a K/N text or
 * from Slurm's array variables, and both ways yield an index below a nonzero count. shardOfPath
 * turns a path into a number to compare with that index, so processes with the same count and
 * different indexes divide the paths without talking to each other.
 */
#include "render/ShardAssignment.h"

#include "cli/OptionValues.h"

namespace {

constexpr long MaxTaskNumber = 2000000000;

bool readNumber(std::string_view text, long maximum, uint64_t& value)
{
    long number = 0;
    if (!readWholeNumber(text, 0, maximum, number))
        return false;
    value = static_cast<uint64_t>(number);
    return true;
}

} // namespace

std::optional<Shard> parseShard(std::string_view text)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    Shard shard;
    // "3/4" is the last of four shards; "4/4" and "0/0" are refused.
    if (!readNumber(text.substr(0, slash), MaxShards - 1, shard.index) ||
        !readNumber(text.substr(slash + 1), MaxShards, shard.count) || shard.count == 0 || shard.index >= shard.count)
        return std::nullopt;
    return shard;
}

std::optional<Shard> shardFromSlurm(const EnvironmentLookup& environment, std::string& error)
{
    error.clear();
    const std::optional<std::string> id = environment("SLURM_ARRAY_TASK_ID");
    // The empty error tells this case, no array at all, from the failures below.
    if (!id)
        return std::nullopt;
    const std::optional<std::string> minimum = environment("SLURM_ARRAY_TASK_MIN");
    const std::optional<std::string> count = environment("SLURM_ARRAY_TASK_COUNT");
    const std::optional<std::string> step = environment("SLURM_ARRAY_TASK_STEP");
    uint64_t idNumber = 0;
    uint64_t minimumNumber = 0;
    uint64_t countNumber = 0;
    uint64_t stepNumber = 1;
    if (!readNumber(*id, MaxTaskNumber, idNumber) || !minimum || !readNumber(*minimum, MaxTaskNumber, minimumNumber) ||
        !count || !readNumber(*count, static_cast<long>(MaxShards), countNumber) || countNumber == 0 ||
        (step && !readNumber(*step, MaxTaskNumber, stepNumber)) || stepNumber == 0) {
        error = "the Slurm array's variables are incomplete (SLURM_ARRAY_TASK_ID, _MIN, _COUNT): give --shard=K/N";
        return std::nullopt;
    }
    // An id below the minimum gets an offset that divides to exactly countNumber, so the range
    // check refuses it instead of the subtraction wrapping. With minimum 10, step 3 and count 3,
    // task 16 has offset 6 and is shard 2.
    const uint64_t offset = idNumber >= minimumNumber ? idNumber - minimumNumber : countNumber * stepNumber;
    if (offset % stepNumber != 0 || offset / stepNumber >= countNumber) {
        error = "the Slurm array's task " + *id + " is not one of " + std::to_string(countNumber) +
                " tasks numbered from " + *minimum + " in even steps: give --shard=K/N";
        return std::nullopt;
    }
    return Shard{offset / stepNumber, countNumber};
}

uint64_t shardOfPath(std::string_view path, uint64_t count)
{
    // 64-bit FNV-1a: the same number on every machine, whatever its library's std::hash.
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : path) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the hash would differ between machines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    // Mixed once more, so that paths that differ in their last letters spread over small counts.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    return count > 0 ? hash % count : 0;
}
