/*
 * Reads input files whole and replaces output files whole, so that callers see complete content or
 * an error message. Reading collects chunks in a local vector and hands them over at the end;
 * writing goes through an OutputTarget that is opened, filled, closed and then published or
 * removed.
 */
#include "tools/banks/WholeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "platform/desktop/capture/OutputTarget.h"

namespace {

struct OpenFile {
    FILE* file = nullptr;
    ~OpenFile()
    {
        if (file)
            std::fclose(file);
    }
};

// Reads errno, so call it before another library call can change it.
std::string failure(const std::string& path, const std::string& what)
{
    return path + ": " + what + ": " + std::strerror(errno);
}

} // namespace

bool readWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    OpenFile in{std::fopen(path.c_str(), "rb")};
    if (!in.file) {
        error = failure(path, "cannot be opened");
        return false;
    }
    std::vector<uint8_t> read;
    uint8_t buffer[65536];
    for (;;) {
        const size_t count = std::fread(buffer, 1, sizeof buffer, in.file);
        // Subtracting cannot wrap, since read never grows past maxBytes. With a limit of 100000,
        // the first 65536 bytes leave 34464, and a second chunk of 34465 is refused.
        if (count > maxBytes - read.size()) {
            error = path + ": larger than " + std::to_string(maxBytes) + " bytes, more than any bank file";
            return false;
        }
        read.insert(read.end(), buffer, buffer + count);
        // A short count means end of file or an error; ferror below tells which.
        if (count < sizeof buffer)
            break;
    }
    if (std::ferror(in.file)) {
        error = failure(path, "cannot be read");
        return false;
    }
    bytes = std::move(read);
    return true;
}

bool replaceWholeFile(const std::string& path, const std::string& text, std::string& error)
{
    OutputTarget target;
    if (const int refused = target.open(path, OutputPlacement::AppearsWhenComplete); refused != 0) {
        error = path + ": cannot be created: " + std::strerror(refused);
        return false;
    }
    int failure = 0;
    for (size_t done = 0; done < text.size() && failure == 0;) {
        const ssize_t written = ::write(target.fd, text.data() + done, text.size() - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written == 0 || errno != EINTR)
            failure = written == 0 ? EIO : errno;
    }
    // Closes after a failed write too, but the first error is the one kept.
    if (const int closed = target.close(); failure == 0)
        failure = closed;
    // Publishing comes last, so that text cut short by a write or close error never takes the
    // place of the old file.
    if (failure == 0)
        failure = target.publish();
    else
        target.remove();
    if (failure != 0) {
        error = path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}
