/*
 * Gives a test its own directory below the test framework's temporary folder and hands out paths
 * inside it. The name joins test name, process id and a running number, so tests in parallel
 * processes and several folders within one test stay apart.
 */
#pragma once
// A folder of its own for a test's files, removed with everything in it when the test ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

struct ScratchFolder {
    std::filesystem::path path;

    ScratchFolder()
    {
        static int made = 0;
        // Null when no test is running, hence the fallback name.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::path(testing::TempDir()) /
               ("tonvex-" + std::string(test ? test->name() : "test") + "-" + std::to_string(getpid()) + "-" +
                std::to_string(made++));
        // A process that died early may have left a folder behind, and process ids are reused.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, which would end the
        // program from a destructor.
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Only builds the path; nothing is created.
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is closed on return, so the bytes are written out before the caller uses the
        // path.
        return file(name);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The names of the files in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order.
        std::sort(found.begin(), found.end());
        return found;
    }
};
