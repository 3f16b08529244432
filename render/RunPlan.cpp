#include "render/RunPlan.h"

#include <unordered_map>

#include "render/InputList.h"
#include "render/OutputNaming.h"
#include "render/ShardAssignment.h"

std::string planRun(const RenderOptions& options, RunPlan& plan)
{
    std::vector<Planned> all;
    for (const std::string& input : options.files)
        all.push_back(Planned{input, outputPathFor(input, options.outFolder, options.format->extension), {}});
    const bool listed = !options.listFile.empty();
    if (listed) {
        std::vector<std::string> paths;
        if (std::string error = readInputList(options.listFile, paths); !error.empty())
            return error;
        for (std::string& input : paths) {
            Planned planned{std::move(input), {}, {}};
            if (options.outFolder.empty())
                planned.output = outputPathFor(planned.input, {}, options.format->extension);
            else
                planned.output =
                    listedOutputPath(planned.input, options.outFolder, options.format->extension, planned.refusal);
            all.push_back(std::move(planned));
        }
    }

    // A list's files are refused on both sides of a clash, so that none of them depends on the
    // order of the list; the command line's first file keeps its output, as it always has.
    std::unordered_map<std::string, size_t> claimed;  // output -> the first input that writes it
    std::vector<bool> clashed(all.size());
    for (size_t index = 0; index < all.size(); ++index) {
        Planned& planned = all[index];
        if (planned.output.empty())
            continue;
        const auto [it, fresh] = claimed.emplace(planned.output, index);
        if (fresh)
            continue;
        Planned& first = all[it->second];
        planned.refusal = "its output " + planned.output + " is also " + first.input + "'s";
        if (listed && !clashed[it->second])
            first.refusal = "its output " + first.output + " is also " + planned.input + "'s";
        clashed[it->second] = true;
    }

    plan.inputCount = all.size();
    for (Planned& planned : all)
        if (!options.shard || shardOfPath(planned.input, options.shard->count) == options.shard->index)
            plan.files.push_back(std::move(planned));
    return {};
}
