/*
 * Carries jobs over the link between a run and its worker process, with the code for both ends.
 * runJobInWorker sends a request and then reads messages until a result comes; serveJobs decodes
 * the request, calls measureSong or renderSong and answers. Progress and the temporary file's path
 * may come before the result, which is a job's last message. When the link fails or a message
 * makes no sense, the run's side gives up the worker and cleans up from the last path it was told.
 */
#include "render/WorkerJobs.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr double ProgressSeconds = 0.1;

// The messages: a kind byte, then fixed-size numbers (little-endian) and strings (a 32-bit
// length, then the bytes).
constexpr char RequestKind = 'J';
constexpr char ProgressKind = 'P';
constexpr char TemporaryKind = 'T';
constexpr char ResultKind = 'R';

// Writes the low byte first: 0x1234 in 2 bytes becomes 34 12. Higher bytes that do not fit are
// dropped without notice, so the width must suit the largest value.
void putNumber(std::string& message, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        message.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void putText(std::string& message, const std::string& text)
{
    putNumber(message, text.size(), 4);
    message += text;
}

// Reads a message from its second byte; `ok` turns false at the first field that is not there.
struct MessageReader {
    // Held by reference, so the message must outlive the reader. It must also hold its kind byte:
    // `at` starts at 1, and on an empty message the subtractions below would wrap around.
    const std::string& message;
    size_t at = 1;
    bool ok = true;

    uint64_t number(int bytes)
    {
        // Comparing with what is left, rather than adding to `at`, cannot overflow, as `at` never
        // passes the end. Once false, `ok` stays false, so callers can read all fields and test it
        // once.
        if (message.size() - at < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t{static_cast<unsigned char>(message[at + i])} << (8 * i);
        at += static_cast<size_t>(bytes);
        return value;
    }

    std::string text()
    {
        const uint64_t size = number(4);
        // The length comes from the message itself and is checked before use: a length of 5 with 3
        // bytes left fails instead of giving a shortened text.
        if (!ok || message.size() - at < size) {
            ok = false;
            return {};
        }
        std::string value = message.substr(at, size);
        at += size;
        return value;
    }
};

std::string progressMessage(uint64_t done, uint64_t total)
{
    std::string message{ProgressKind};
    putNumber(message, done, 8);
    putNumber(message, total, 8);
    return message;
}

std::string temporaryMessage(const std::string& path)
{
    std::string message{TemporaryKind};
    putText(message, path);
    return message;
}

std::string resultMessage(const SongResult& result)
{
    std::string message{ResultKind};
    // The enumerator's number goes over the link, from Measured as 0 to Stopped as 4. decodeResult
    // takes Stopped as the upper bound, so it must remain the last one.
    putNumber(message, static_cast<uint64_t>(result.outcome), 1);
    putNumber(message, result.audioFrames, 8);
    // Two bytes suffice for the largest peak, 32768, because the reader takes them as unsigned.
    putNumber(message, static_cast<uint64_t>(result.peak), 2);
    putText(message, result.reason);
    return message;
}

std::optional<SongResult> decodeResult(const std::string& message)
{
    MessageReader reader{message};
    const uint64_t outcome = reader.number(1);
    SongResult result;
    result.audioFrames = reader.number(8);
    result.peak = static_cast<int>(reader.number(2));
    result.reason = reader.text();
    // The range is checked before the cast, so an unknown number cannot become an Outcome.
    if (!reader.ok || outcome > static_cast<uint64_t>(SongResult::Outcome::Stopped))
        return std::nullopt;
    result.outcome = static_cast<SongResult::Outcome>(outcome);
    return result;
}

// Passes a render's progress on while the job runs, from a thread of its own.
struct ProgressSender {
    // Both arguments are kept as references and used by the thread, so they must outlive the
    // sender.
    ProgressSender(const JobProgress& progress, const std::function<void(const std::string&)>& send)
        : progress(progress), send(send), thread([this] { run(); })
    {
    }
    ~ProgressSender()
    {
        {
            // Setting `done` under the lock keeps the wake-up from falling between the thread's
            // test of `done` and its sleep. After the join no further progress can be sent.
            const std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

    void run()
    {
        uint64_t sentDone = 0;
        uint64_t sentTotal = 0;
        std::unique_lock<std::mutex> guard(lock);
        // wait_for gives false when the interval has passed, which runs the body, and true as soon
        // as `done` is set, which ends the loop without waiting out the interval.
        while (!woken.wait_for(guard, std::chrono::duration<double>(ProgressSeconds), [this] { return done; })) {
            const uint64_t doneFrames = progress.framesDone.load();
            const uint64_t totalFrames = progress.framesTotal.load();
            // Unchanged counts are not sent again. The comparison starts from 0 and 0, so nothing
            // goes out before the job has set a count.
            if (doneFrames == sentDone && totalFrames == sentTotal)
                continue;
            sentDone = doneFrames;
            sentTotal = totalFrames;
            send(progressMessage(doneFrames, totalFrames));
        }
    }

    const JobProgress& progress;
    const std::function<void(const std::string&)>& send;
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;  // last: it starts when the rest is ready
};

SongResult endedResult(const std::string& reason, bool stopped)
{
    SongResult result;
    result.outcome = stopped ? SongResult::Outcome::Stopped : SongResult::Outcome::Failed;
    result.reason = reason;
    return result;
}

} // namespace

std::string encodeRequest(const JobRequest& request)
{
    std::string message{RequestKind};
    putNumber(message, request.measure ? 1 : 0, 1);
    putNumber(message, request.songFrames, 8);
    putText(message, request.input);
    putText(message, request.output);
    return message;
}

std::optional<JobRequest> decodeRequest(const std::string& message)
{
    if (message.empty() || message[0] != RequestKind)
        return std::nullopt;
    MessageReader reader{message};
    JobRequest request;
    request.measure = reader.number(1) != 0;
    request.songFrames = reader.number(8);
    request.input = reader.text();
    request.output = reader.text();
    // The fields must use up the message exactly; bytes left over make the request invalid just as
    // missing ones do.
    if (!reader.ok || reader.at != message.size())
        return std::nullopt;
    return request;
}

void serveJobs(const RenderOptions& options, const RenderHost& host, const RenderHost::Worker& parent)
{
    std::mutex sending;  // the progress thread and the job's own messages
    // The lock keeps messages from the two threads from being sent at the same time.
    const std::function<void(const std::string&)> send = [&](const std::string& message) {
        const std::lock_guard<std::mutex> guard(sending);
        parent.send(message);
    };
    // The run removes the temporary file of a worker that ends in the middle of a job.
    RenderHost jobHost = host;
    jobHost.createTemporary = [&](const std::string& folder, const std::string& stem) {
        // Calls the original host, not the copy, which would call itself. The path is sent before
        // renderSong gets the file, so the run hears of it before any sound is written.
        RenderHost::TemporaryFile temporary = host.createTemporary(folder, stem);
        if (temporary.fd >= 0)
            send(temporaryMessage(temporary.path));
        return temporary;
    };
    std::string message;
    while (parent.receive(message)) {
        const std::optional<JobRequest> request = decodeRequest(message);
        if (!request)
            return;
        SongResult result;
        if (request->measure) {
            result = measureSong(request->input, request->output, options, jobHost);
        } else {
            // The sender is destroyed at the end of this block, before `progress` and before the
            // result is sent. Its thread is joined by then, so no progress message can follow the
            // result.
            JobProgress progress;
            const ProgressSender sender(progress, send);
            result = renderSong(request->input, request->output, options, jobHost, progress, request->songFrames);
        }
        send(resultMessage(result));
    }
}

SongResult runJobInWorker(const RenderHost::Worker& worker, const JobRequest& request, const RenderHost& host,
                          JobProgress& progress, bool& gone)
{
    std::string temporary;
    // A request that cannot be sent takes the same way out as a worker that ends during the job.
    if (worker.send(encodeRequest(request))) {
        std::string message;
        while (worker.receive(message)) {
            if (message.empty())
                break;
            MessageReader reader{message};
            if (message[0] == ProgressKind) {
                const uint64_t done = reader.number(8);
                const uint64_t total = reader.number(8);
                // Both numbers are read before either is stored, so a message cut short leaves the
                // progress as it was.
                if (reader.ok) {
                    progress.framesDone.store(done, std::memory_order_relaxed);
                    progress.framesTotal.store(total, std::memory_order_relaxed);
                }
            } else if (message[0] == TemporaryKind) {
                temporary = reader.text();
            } else if (message[0] == ResultKind) {
                // After a readable result the remembered path is not needed: renderSong has
                // already published or removed its temporary file.
                if (std::optional<SongResult> result = decodeResult(message))
                    return *result;
                break;
            } else {
                break;
            }
        }
    }
    gone = true;
    const std::string end = worker.finish();
    if (!temporary.empty())
        host.removeFile(temporary);
    // An empty text from finish gives "its worker process ended". The reason is filled in even
    // when a stop request makes the outcome Stopped.
    return endedResult("its worker process " + (end.empty() ? std::string("ended") : end), host.stopRequested());
}
