/*
 * Reads raw MIDI bytes from a path or standard input on a thread of its own and hands them on
 * through a ring. The thread ends at the end of the input, on an error, on a refused handover or
 * on stop, and in each case sets endReached last. An errno value is kept for readError to turn
 * into text.
 */
#include "platform/desktop/midi/RawMidiInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/desktop/midi/MidiInputThread.h"

namespace {

constexpr int PollMs = 100;  // how soon a stop is noticed
constexpr size_t ReadBytes = 4096;

} // namespace

std::unique_ptr<RawMidiInput> RawMidiInput::open(const std::string& path, std::string& error)
{
    auto input = std::make_unique<RawMidiInput>();
    if (path == "-") {
        // ownsFd is set only on the path below, so the destructor leaves standard input open.
        input->fd = STDIN_FILENO;
        input->name = "standard input";
        return input;
    }
    // Not blocking: a FIFO opens at once and waits for its writer in poll, where a stop reaches it.
    input->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (input->fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    input->ownsFd = true;
    input->name = path;
    return input;
}

RawMidiInput::~RawMidiInput()
{
    stop();
    if (ownsFd && fd >= 0)
        ::close(fd);
}

void RawMidiInput::start(SpscRing<uint8_t>& ring)
{
    reader = std::thread([this, &ring] { run(ring); });
}

void RawMidiInput::stop()
{
    stopping.store(true, std::memory_order_release);
    if (reader.joinable())
        reader.join();
}

std::string RawMidiInput::readError() const
{
    return error ? name + ": " + std::strerror(error) : std::string();
}

void RawMidiInput::run(SpscRing<uint8_t>& ring)
{
    uint8_t bytes[ReadBytes];
    while (!stopping.load(std::memory_order_acquire)) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, PollMs);
        if (ready < 0 && errno != EINTR) {
            error = errno;
            break;
        }
        // Before a FIFO's first writer a read gives 0 too: only a reported event is read.
        if (ready <= 0 || !(waiting.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got < 0) {
            // A signal or a read that finds nothing yet is no failure: the loop goes back to the
            // stop flag and to poll.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errno;
            break;
        }
        // After a reported event, zero bytes mean the end of the input, for a FIFO that its
        // writers have closed it. No error is recorded.
        if (got == 0)
            break;
        if (!handOver(ring, bytes, static_cast<size_t>(got), stopping))
            break;
    }
    // The release store comes after any write to error, so a thread that sees the flag with an
    // acquire load can call readError.
    endReached.store(true, std::memory_order_release);
}
