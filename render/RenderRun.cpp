#include "render/RenderRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "render/OutputNaming.h"
#include "render/ProgressView.h"
#include "render/SongRender.h"

namespace {

constexpr double RedrawSeconds = 0.2;

struct Planned {
    std::string input;
    std::string output;
    std::string refusal;  // set when the file is refused before any rendering
};

// One worker's job at the moment: which file, and how far it has come.
struct WorkerSlot {
    std::atomic<int> file{-1};
    JobProgress progress;
};

// What the workers share with the thread that reports.
struct RunBoard {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<size_t> finished;  // files done, in the order they finished, not yet reported
    std::vector<std::optional<SongResult>> results;
    std::atomic<size_t> next{0};
    size_t workersLeft = 0;
};

std::vector<Planned> planOutputs(const RenderOptions& options)
{
    std::vector<Planned> plan;
    std::map<std::string, std::string> claimed;  // output -> the input that writes it
    for (const std::string& input : options.files) {
        Planned planned{input, outputPathFor(input, options.outFolder, options.format->extension), {}};
        const auto [it, fresh] = claimed.emplace(planned.output, input);
        if (!fresh)
            planned.refusal = "its output " + planned.output + " is also " + it->second + "'s";
        plan.push_back(std::move(planned));
    }
    return plan;
}

void work(const std::vector<Planned>& plan, const RenderOptions& options, const RenderHost& host, RunBoard& board,
          WorkerSlot& slot)
{
    for (;;) {
        const size_t index = board.next.fetch_add(1);
        if (index >= plan.size() || host.stopRequested())
            break;
        slot.progress.framesDone.store(0);
        slot.progress.framesTotal.store(0);
        slot.file.store(static_cast<int>(index));
        SongResult result;
        if (!plan[index].refusal.empty())
            result.reason = plan[index].refusal;
        else
            result = renderSong(plan[index].input, plan[index].output, options, host, slot.progress);
        slot.file.store(-1);
        const std::lock_guard<std::mutex> guard(board.lock);
        board.results[index] = std::move(result);
        board.finished.push_back(index);
        board.changed.notify_all();
    }
    const std::lock_guard<std::mutex> guard(board.lock);
    --board.workersLeft;
    board.changed.notify_all();
}

// The thread that reports: result lines as files finish, the live display on a terminal.
struct Reporter {
    const std::vector<Planned>& plan;
    const RenderOptions& options;
    const RenderHost& host;
    const std::vector<std::unique_ptr<WorkerSlot>>& slots;
    bool terminal = false;
    size_t drawnLines = 0;
    size_t filesDone = 0;
    RunSummary summary{};
    double finishedAudioSeconds = 0.0;
    double finishedWork = 0.0;  // audio seconds of the files done, failed ones counting none
    double startSeconds = 0.0;

    std::vector<std::string> reportLines(size_t index, const SongResult& result)
    {
        const Planned& planned = plan[index];
        switch (result.outcome) {
        case SongResult::Outcome::Rendered: {
            const double seconds = static_cast<double>(result.audioFrames) / options.sampleRateHz;
            ++summary.rendered;
            summary.audioSeconds += seconds;
            finishedWork += seconds;
            ++filesDone;
            return {renderedLine(planned.input, planned.output, seconds)};
        }
        case SongResult::Outcome::Failed:
            ++summary.failed;
            ++filesDone;
            return {"tonvex-render: " + printableName(planned.input) + ": " + printableName(result.reason)};
        case SongResult::Outcome::Stopped:
            break;
        }
        return {};
    }

    ProgressSnapshot snapshot() const
    {
        ProgressSnapshot now;
        now.filesDone = filesDone;
        now.filesTotal = plan.size();
        now.audioSecondsRendered = summary.audioSeconds;
        double runningWork = 0.0;
        double runningTotal = 0.0;
        size_t running = 0;
        for (const auto& slot : slots) {
            const int file = slot->file.load();
            if (file < 0)
                continue;
            ProgressSnapshot::Job job;
            job.name = fileNameOf(plan[static_cast<size_t>(file)].input);
            job.audioSecondsDone = static_cast<double>(slot->progress.framesDone.load()) / options.sampleRateHz;
            job.audioSecondsTotal = static_cast<double>(slot->progress.framesTotal.load()) / options.sampleRateHz;
            now.audioSecondsRendered += job.audioSecondsDone;
            runningWork += job.audioSecondsDone;
            runningTotal += job.audioSecondsTotal;
            running += job.audioSecondsTotal > 0.0;
            now.running.push_back(std::move(job));
        }
        // Files not yet begun are taken to be as long as the average song seen so far.
        const size_t known = summary.rendered + running;
        if (known > 0) {
            const double average = (finishedWork + runningTotal) / static_cast<double>(known);
            const size_t unknown = plan.size() - filesDone - running;
            const double total = finishedWork + runningTotal + average * static_cast<double>(unknown);
            now.secondsLeft = estimateSecondsLeft(finishedWork + runningWork, total, host.secondsNow() - startSeconds);
        }
        return now;
    }

    void show(const std::vector<std::string>& lines, bool final)
    {
        if (!terminal) {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            if (!text.empty())
                host.writeErrors(text);
            return;
        }
        const std::vector<std::string> live = final ? std::vector<std::string>{} : progressLines(snapshot(), host.terminalColumns());
        host.writeErrors(redrawProgress(drawnLines, lines, live));
        drawnLines = live.size();
    }
};

} // namespace

RunOutcome runRender(const RenderOptions& options, const RenderHost& host)
{
    const std::vector<Planned> plan = planOutputs(options);
    if (!options.outFolder.empty()) {
        if (const int error = host.makeFolders(options.outFolder); error != 0) {
            host.writeErrors("tonvex-render: cannot make " + printableName(options.outFolder) + ": " +
                             std::strerror(error) + "\n");
            return RunOutcome{1, false};
        }
    }

    RunBoard board;
    board.results.resize(plan.size());
    const size_t workerCount = std::min(plan.size(), static_cast<size_t>(options.jobs));
    std::vector<std::unique_ptr<WorkerSlot>> slots;
    for (size_t i = 0; i < workerCount; ++i)
        slots.push_back(std::make_unique<WorkerSlot>());
    Reporter reporter{.plan = plan, .options = options, .host = host, .slots = slots};
    reporter.terminal = host.errorsOnTerminal();
    reporter.startSeconds = host.secondsNow();

    board.workersLeft = workerCount;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < workerCount; ++i)
        workers.emplace_back(work, std::cref(plan), std::cref(options), std::cref(host), std::ref(board),
                             std::ref(*slots[i]));

    std::vector<std::string> lines;
    for (;;) {
        lines.clear();
        bool over = false;
        {
            std::unique_lock<std::mutex> guard(board.lock);
            board.changed.wait_for(guard, std::chrono::duration<double>(RedrawSeconds),
                                   [&] { return !board.finished.empty() || board.workersLeft == 0; });
            while (!board.finished.empty()) {
                const size_t index = board.finished.front();
                board.finished.pop_front();
                for (std::string& line : reporter.reportLines(index, *board.results[index]))
                    lines.push_back(std::move(line));
            }
            over = board.workersLeft == 0;
        }
        if (over)
            break;
        reporter.show(lines, false);
    }
    for (std::thread& worker : workers)
        worker.join();

    // The lines of the files finished in the last wait, then the summary below the cleared display.
    RunSummary& summary = reporter.summary;
    summary.notRendered = plan.size() - summary.rendered - summary.failed;
    summary.wallSeconds = host.secondsNow() - reporter.startSeconds;
    const bool stopped = summary.notRendered > 0;
    lines.push_back(summaryLine(summary));
    reporter.show(lines, true);
    return RunOutcome{summary.failed > 0 ? 1 : 0, stopped};
}
