#include "tools/banks/WholeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace {

struct OpenFile {
    FILE* file = nullptr;
    ~OpenFile()
    {
        if (file)
            std::fclose(file);
    }
    // Closes now, so that a failing final flush is seen.
    bool close()
    {
        FILE* closing = file;
        file = nullptr;
        return std::fclose(closing) == 0;
    }
};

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
        if (count > maxBytes - read.size()) {
            error = path + ": larger than " + std::to_string(maxBytes) + " bytes, more than any bank file";
            return false;
        }
        read.insert(read.end(), buffer, buffer + count);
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
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    OpenFile out{std::fopen(temporary.c_str(), "wb")};
    if (!out.file) {
        error = failure(temporary, "cannot be created");
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out.file) == text.size();
    if (!out.close() || !written) {
        error = failure(temporary, "cannot be written");
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = failure(path, "cannot be replaced");
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
