/*
 * Renders the planned files in two passes over one pool of workers: the first measures the songs,
 * the second renders those still without a result, in order of length. In each pass, worker
 * threads claim files through a shared counter, do each job in a process of their own or in this
 * one, and put the results on the RunBoard. The calling thread wakes on new results or a timeout,
 * lets the Reporter count and print them, and passes a stop request on. Between passes no worker
 * thread runs, which is when the order and the phase change.
 */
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

#include "render/LeftoverParts.h"
#include "render/OutputNaming.h"
#include "render/ProgressView.h"
#include "render/RunPlan.h"
#include "render/RunReport.h"
#include "render/SongRender.h"
#include "render/WorkerJobs.h"

namespace {

// The longest wait between two looks at the board, so it also bounds how late a stop request is
// noticed while no file finishes.
constexpr double RedrawSeconds = 0.2;

// One worker's job at the moment: which file, and how far it has come; and the process that
// does its jobs, while it lasts (without one, they are done in this process).
struct WorkerSlot {
    // An index into the plan, or -1 between jobs. It is atomic, like the flag below, so it can be
    // read without the board's lock.
    std::atomic<int> file{-1};
    JobProgress progress;
    RenderHost::Worker process;
    // True until a process has started, and again for good once it is lost: no other is started in
    // its place.
    std::atomic<bool> processGone{true};
};

// What the workers share with the thread that reports.
struct RunBoard {
    // Held for the finished queue, the results and the count of workers left while threads run.
    // The order and `measuring` are written between passes, when no worker can be reading them.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<size_t> finished;  // files done, in the order they finished, not yet reported
    // Empty until a file is settled. A measured song stays empty here, and that is how the second
    // pass finds it.
    std::vector<std::optional<SongResult>> results;
    std::vector<uint64_t> songFrames;  // what the first pass measured; 0 before
    std::vector<size_t> order;         // the files of the pass, in the order they are begun
    // A position in `order`, not a file index; runPass sets it back to 0.
    std::atomic<size_t> next{0};
    size_t workersLeft = 0;
    bool measuring = true;
};

// One worker: the files of the pass in turn. The first pass measures every song; the second
// renders the measured ones, the longest first, so that no long song is left to the end.
void work(const std::vector<Planned>& plan, const RenderOptions& options, const RenderHost& host, RunBoard& board,
          WorkerSlot& slot)
{
    for (;;) {
        // fetch_add hands each position to one worker. With 3 files and 2 workers the counter ends
        // at 5, as each worker takes one turn past the end to learn that it is done. A turn
        // claimed when a stop has come is dropped, and its file keeps no result.
        const size_t turn = board.next.fetch_add(1);
        if (turn >= board.order.size() || host.stopRequested())
            break;
        const size_t index = board.order[turn];
        const Planned& planned = plan[index];
        // Cleared before the file is published, so the display does not pair the new song's name
        // with the last song's frames.
        slot.progress.framesDone.store(0);
        slot.progress.framesTotal.store(0);
        slot.file.store(static_cast<int>(index));
        SongResult result;
        if (!planned.refusal.empty()) {
            result.reason = planned.refusal;
        } else if (!slot.processGone.load()) {
            // The measured length goes with the request: 0 in the first pass, the song's own
            // frames in the second. Reading it without the lock works because the index belongs to
            // this worker for the pass and the vector is not resized.
            const JobRequest request{board.measuring, board.songFrames[index], planned.input, planned.output};
            bool gone = false;
            result = runJobInWorker(slot.process, request, host, slot.progress, gone);
            // The job's result is still taken as it came back; later jobs of this slot run in this
            // process.
            if (gone)
                slot.processGone.store(true);
        } else if (board.measuring) {
            result = measureSong(planned.input, planned.output, options, host);
        } else {
            result = renderSong(planned.input, planned.output, options, host, slot.progress, board.songFrames[index]);
        }
        // Cleared before the result is posted, so a file the reporter takes from the queue is no
        // longer counted as running as well.
        slot.file.store(-1);
        const std::lock_guard<std::mutex> guard(board.lock);
        // Measuring a song settles nothing to report, so it skips the queue and wakes nobody. Any
        // other outcome, in either pass, is stored and queued, which keeps the file out of a later
        // pass.
        if (result.outcome == SongResult::Outcome::Measured) {
            board.songFrames[index] = result.audioFrames;
            continue;
        }
        board.results[index] = std::move(result);
        board.finished.push_back(index);
        board.changed.notify_all();
    }
    const std::lock_guard<std::mutex> guard(board.lock);
    // Counted down under the lock and after this worker's last result, so whoever sees 0 also sees
    // every result of the pass.
    --board.workersLeft;
    board.changed.notify_all();
}

// The thread that reports: result lines as files finish, the live display on a terminal.
struct Reporter {
    const std::vector<Planned>& plan;
    const RenderOptions& options;
    const RenderHost& host;
    const std::vector<std::unique_ptr<WorkerSlot>>& slots;
    ReportFile& report;
    bool reportFailed = false;
    bool terminal = false;
    // The height of the display as last drawn, which the next redraw needs to move up over it.
    size_t drawnLines = 0;
    size_t filesDone = 0;
    RunSummary summary{};
    double finishedAudioSeconds = 0.0;
    double finishedWork = 0.0;  // audio seconds of the files done, failed ones counting none
    double startSeconds = 0.0;
    double renderStartSeconds = 0.0;
    bool measuring = true;

    // Counts one result, writes its report entry and returns the lines to print. It must run once
    // for each result, since the totals grow with each call. A skipped file is counted and
    // reported but prints nothing. At 44100 Hz, 441000 frames add 10 seconds.
    std::vector<std::string> reportLines(size_t index, const SongResult& result)
    {
        const Planned& planned = plan[index];
        ReportEntry entry;
        entry.input = planned.input;
        entry.output = planned.output;
        entry.sampleRateHz = options.sampleRateHz;
        std::vector<std::string> lines;
        switch (result.outcome) {
        case SongResult::Outcome::Rendered: {
            const double seconds = static_cast<double>(result.audioFrames) / options.sampleRateHz;
            ++summary.rendered;
            summary.audioSeconds += seconds;
            finishedWork += seconds;
            ++filesDone;
            entry.status = ReportEntry::Status::Rendered;
            entry.frames = result.audioFrames;
            entry.peak = result.peak;
            lines.push_back(renderedLine(planned.input, planned.output, seconds));
            break;
        }
        case SongResult::Outcome::Skipped:
            ++summary.skipped;
            ++filesDone;
            entry.status = ReportEntry::Status::Skipped;
            entry.frames = result.audioFrames;
            break;
        case SongResult::Outcome::Failed:
            ++summary.failed;
            ++filesDone;
            entry.error = result.reason;
            lines.push_back("tonvex-render: " + printableName(planned.input) + ": " + printableName(result.reason));
            break;
        case SongResult::Outcome::Measured:
        case SongResult::Outcome::Stopped:
            // Returned before any count or report entry, so a stopped file ends up among those not
            // rendered.
            return {};
        }
        // A report that cannot be written does not end the run: the error is printed with the
        // file's line and the exit code becomes 1.
        if (const std::string error = report.write(reportLine(entry)); !error.empty()) {
            reportFailed = true;
            lines.push_back("tonvex-render: cannot write the report " + printableName(options.reportFile) + ": " + error);
        }
        return lines;
    }

    // Reads the slots while the workers change them, so the figures are a close view and not an
    // exact one. A slot that goes idle during the loop is just left out.
    ProgressSnapshot snapshot(const std::vector<uint64_t>& songFrames) const
    {
        ProgressSnapshot now;
        now.filesDone = filesDone;
        now.filesTotal = plan.size();
        now.audioSecondsRendered = summary.audioSeconds;
        double runningWork = 0.0;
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
            now.running.push_back(std::move(job));
        }
        // The work is the songs' audio as measured; the time left is known once the first pass is over.
        if (!measuring) {
            // Example: songs of 60 and 120 seconds make a total of 180. With the first finished
            // and 30 seconds of the second rendered, the estimate is given 90 of 180. A file
            // settled in the first pass has 0 measured frames and adds nothing to the total.
            double total = 0.0;
            for (size_t index = 0; index < plan.size(); ++index)
                total += static_cast<double>(songFrames[index]) / options.sampleRateHz;
            now.secondsLeft =
                estimateSecondsLeft(finishedWork + runningWork, total, host.secondsNow() - renderStartSeconds);
        }
        return now;
    }

    // Without a terminal only the finished lines are written, with no live display and nothing at
    // all when there are none. On a terminal, `final` draws an empty display, which clears the old
    // one and leaves the lines on the screen.
    void show(const std::vector<std::string>& lines, bool final, const std::vector<uint64_t>& songFrames)
    {
        if (!terminal) {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            if (!text.empty())
                host.writeErrors(text);
            return;
        }
        const std::vector<std::string> live = final ? std::vector<std::string>{} : progressLines(snapshot(songFrames), host.terminalColumns());
        host.writeErrors(redrawProgress(drawnLines, lines, live));
        drawnLines = live.size();
    }
};

} // namespace

RunOutcome runRender(const RenderOptions& options, const RenderHost& host)
{
    // Comes before everything else because a process that serves as a worker must not plan, make
    // folders, open the report or print; it answers its parent's jobs and leaves with code 0.
    if (host.serveAsWorker &&
        host.serveAsWorker([&](const RenderHost::Worker& parent) { serveJobs(options, host, parent); }))
        return RunOutcome{0, false};
    RunPlan runPlan;
    if (const std::string error = planRun(options, runPlan); !error.empty()) {
        host.writeErrors("tonvex-render: cannot read the list " + printableName(options.listFile) + ": " + error + "\n");
        // Code 2 is for a list that cannot be read; a folder or report that cannot be opened gives
        // 1, like a run with failed files.
        return RunOutcome{2, false};
    }
    const std::vector<Planned>& plan = runPlan.files;
    if (!options.outFolder.empty()) {
        if (const int error = host.makeFolders(options.outFolder); error != 0) {
            host.writeErrors("tonvex-render: cannot make " + printableName(options.outFolder) + ": " +
                             std::strerror(error) + "\n");
            return RunOutcome{1, false};
        }
    }
    ReportFile report;
    if (!options.reportFile.empty()) {
        if (const std::string error = report.open(options.reportFile); !error.empty()) {
            host.writeErrors("tonvex-render: cannot write the report " + printableName(options.reportFile) + ": " +
                             error + "\n");
            return RunOutcome{1, false};
        }
    }
    if (options.shard)
        host.writeErrors("shard " + std::to_string(options.shard->index) + " of " + std::to_string(options.shard->count) +
                         ": " + std::to_string(plan.size()) + " of " + std::to_string(runPlan.inputCount) + " files\n");
    // Done before any worker is started, so no job of this run has begun a temporary file yet.
    for (const std::string& removed : removeLeftoverParts(plan, host))
        host.writeErrors("removed " + printableName(removed) + ", left by a run that was killed\n");

    RunBoard board;
    // Sized once for the whole run: workers reach their own entries by index, and growing a vector
    // would move them.
    board.results.resize(plan.size());
    board.songFrames.resize(plan.size());
    // No more workers than files: 3 files with --jobs=8 get 3. An empty plan gets none, and each
    // pass then ends at its first look at the board.
    const size_t workerCount = std::min(plan.size(), static_cast<size_t>(options.jobs));
    std::vector<std::unique_ptr<WorkerSlot>> slots;
    for (size_t i = 0; i < workerCount; ++i)
        slots.push_back(std::make_unique<WorkerSlot>());
    // A process for each job, started before any thread: the fast core's state is per process.
    for (auto& slot : slots) {
        if (!host.startWorker)
            break;
        slot->process = host.startWorker(
            [&](const RenderHost::Worker& parent) { serveJobs(options, host, parent); });
        // A worker without a `send` did not start; its slot's jobs are then done in this process.
        slot->processGone.store(!slot->process.send);
    }
    Reporter reporter{.plan = plan, .options = options, .host = host, .slots = slots, .report = report};
    reporter.terminal = host.errorsOnTerminal();
    reporter.startSeconds = host.secondsNow();

    std::vector<std::string> lines;
    bool stopPassedOn = false;
    // Runs one pass over board.order and returns with its threads joined. `lines` and
    // `stopPassedOn` live outside it, so what the last round left unprinted and the fact that a
    // stop was passed on outlast the pass.
    const auto runPass = [&] {
        board.next.store(0);
        // Set before the first thread starts, or a quick worker could count down from a stale
        // number.
        board.workersLeft = workerCount;
        std::vector<std::thread> workers;
        for (size_t i = 0; i < workerCount; ++i)
            workers.emplace_back(work, std::cref(plan), std::cref(options), std::cref(host), std::ref(board),
                                 std::ref(*slots[i]));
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
                // Read under the same lock as the emptied queue. Workers post before they count
                // down, so at 0 nothing is left to collect.
                over = board.workersLeft == 0;
            }
            // Leaves without printing: the lines just collected are shown by the code after the
            // pass, above the next display or the summary.
            if (over)
                break;
            // A signal that came to this process alone reaches the jobs' processes too.
            if (!stopPassedOn && host.stopRequested()) {
                // Passed on once for the whole run, even if the stop spans both passes.
                stopPassedOn = true;
                for (const auto& slot : slots)
                    if (slot->process.stop)
                        slot->process.stop();
            }
            reporter.show(lines, false, board.songFrames);
        }
        for (std::thread& worker : workers)
            worker.join();
    };

    for (size_t index = 0; index < plan.size(); ++index)
        board.order.push_back(index);
    runPass();
    board.order.clear();
    for (size_t index = 0; index < plan.size(); ++index)
        if (!board.results[index])
            board.order.push_back(index);
    // Stable, so songs of equal length keep the plan's order: lengths 100, 300 and 300 give the
    // order 1, 2, 0.
    std::stable_sort(board.order.begin(), board.order.end(),
                     [&](size_t a, size_t b) { return board.songFrames[a] > board.songFrames[b]; });
    board.measuring = false;
    reporter.measuring = false;
    reporter.renderStartSeconds = host.secondsNow();
    // After a stop in the first pass nothing is rendered, and the lines still waiting are printed
    // with the summary.
    if (!host.stopRequested()) {
        // The lines of the first pass's last failures wait for the first redraw.
        std::vector<std::string> pending = lines;
        reporter.show(pending, false, board.songFrames);
        runPass();
    }

    // The same processes serve both passes, so they are ended only here.
    for (const auto& slot : slots)
        if (slot->process.finish)
            slot->process.finish();

    // The lines of the files finished in the last wait, then the summary below the cleared display.
    RunSummary& summary = reporter.summary;
    // Each file is counted at most once, so this cannot go below 0: of 10 files with 6 rendered, 1
    // skipped and 1 failed, 2 are left.
    summary.notRendered = plan.size() - summary.rendered - summary.skipped - summary.failed;
    summary.wallSeconds = host.secondsNow() - reporter.startSeconds;
    const bool stopped = summary.notRendered > 0;
    lines.push_back(summaryLine(summary));
    reporter.show(lines, true, board.songFrames);
    // A stop does not change the code: a stopped run without failures gives 0 and says so through
    // the second field.
    return RunOutcome{summary.failed > 0 || reporter.reportFailed ? 1 : 0, stopped};
}
