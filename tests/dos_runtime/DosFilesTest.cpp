// C streams over a fake DOS: INT 21h's file functions on files in memory, with DOS's error codes
// on demand, through a small transfer buffer so that transfers come in pieces.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/runtime/DosFiles.h"
#include "platform/dos/runtime/ErrorTexts.h"

namespace {

// Answers the table's DOS calls from memory: serve takes the registers of one call, acts on files
// and handles, and replies in the same registers. A handle holds a name and a position rather than
// data, so a file's bytes outlive the close and two handles on one name see the same bytes.
struct FakeDos {
    static constexpr uint16_t Segment = 0x1234;
    std::vector<uint8_t> transfer = std::vector<uint8_t>(100);
    std::map<std::string, std::vector<uint8_t>> files;
    struct Open {
        std::string name;
        uint32_t position = 0;
        uint8_t access = 0;
    };
    std::map<uint32_t, Open> handles;
    // DOS gives a program handles 0 to 4 already open, so new ones start at 5. Numbers are not
    // reused after a close.
    uint32_t nextHandle = 5;
    uint16_t failNextWith = 0;      // a DOS error code for the next call
    uint8_t failFunction = 0;       // ... only for this function (0: any)
    size_t diskLimit = SIZE_MAX;    // the largest a file may grow to
    int calls = 0;

    // Callers place the path, with its ending zero, at the start of the transfer buffer; the
    // offset in edx is not looked at.
    std::string path() const { return reinterpret_cast<const char*>(transfer.data()); }

    // The function number is in AH. A failure sets the carry flag and puts the code in eax;
    // success leaves the flags as they came, so the caller has to pass the carry clear.
    void serve(DosRegisters& r)
    {
        ++calls;
        const uint8_t function = static_cast<uint8_t>(r.eax >> 8);
        auto fail = [&](uint16_t code) {
            r.eax = code;
            r.flags |= DosCarryFlag;
        };
        // The armed error is used up by one call, before that call has any effect. While
        // failFunction names another function, it stays armed.
        if (failNextWith && (failFunction == 0 || failFunction == function)) {
            fail(failNextWith);
            failNextWith = 0;
            return;
        }
        if (function == 0x3C || function == 0x3D || function == 0x3F || function == 0x40 || function == 0x41) {
            EXPECT_EQ(r.ds, Segment);  // the path or the data is in the transfer buffer
        }
        auto handle = handles.find(r.ebx & 0xFFFF);
        switch (function) {
        case 0x3C:
            files[path()].clear();
            handles[nextHandle] = {path(), 0, 2};
            r.eax = nextHandle++;
            return;
        case 0x3D:
            if (!files.count(path()))
                return fail(2);
            // The low two bits are the access: 0 reads, 1 writes, 2 does both. Reading through 1
            // or writing through 0 gives error 5 below.
            handles[nextHandle] = {path(), 0, static_cast<uint8_t>(r.eax & 3)};
            r.eax = nextHandle++;
            return;
        case 0x3E:
            if (handle == handles.end())
                return fail(6);
            handles.erase(handle);
            return;
        case 0x41:
            if (!files.erase(path()))
                return fail(2);
            return;
        case 0x44:
            if (handle == handles.end())
                return fail(6);
            r.edx = handle->second.name == "CON" ? 0x80 : 0;  // a character device, or a file
            return;
        }
        if (handle == handles.end())
            return fail(6);
        Open& open = handle->second;
        std::vector<uint8_t>& file = files[open.name];
        const uint32_t count = r.ecx & 0xFFFF;
        if (function == 0x3F || function == 0x40) {
            EXPECT_LE(count, transfer.size());
        }
        if (function == 0x3F) {
            if (open.access == 1)
                return fail(5);
            // At or past the end this is 0, which reports the end of the file as a read of no
            // bytes, not as an error.
            const uint32_t available = open.position < file.size() ? static_cast<uint32_t>(file.size()) - open.position : 0;
            const uint32_t got = std::min(count, available);
            std::memcpy(transfer.data(), file.data() + open.position, got);
            open.position += got;
            r.eax = got;
        } else if (function == 0x40) {
            if (open.access == 0)
                return fail(5);
            // A full disk shows as a short count without the carry flag, as in DOS. With a limit
            // of 150, three writes of 100 store 100, 50 and 0 bytes. Testing the position first
            // keeps the subtraction from wrapping.
            const uint32_t put = open.position >= diskLimit ? 0
                : static_cast<uint32_t>(std::min<size_t>(count, diskLimit - open.position));
            if (open.position + put > file.size())
                file.resize(open.position + put);
            std::memcpy(file.data() + open.position, transfer.data(), put);
            open.position += put;
            r.eax = put;
        } else if (function == 0x42) {
            // CX and DX are the high and low halves of a signed offset: -8 arrives as FFFF and
            // FFF8.
            const int32_t offset = static_cast<int32_t>((r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF));
            const uint8_t origin = r.eax & 0xFF;
            const int64_t base = origin == 0 ? 0 : origin == 1 ? open.position : static_cast<int64_t>(file.size());
            // A target before the start is not refused here: 10000 - 20000 would be stored as
            // 4294957296. The refusal that the seek test expects therefore has to come from the
            // table.
            open.position = static_cast<uint32_t>(base + offset);
            r.edx = open.position >> 16;
            r.eax = open.position & 0xFFFF;
        } else {
            fail(1);
        }
    }
};

// The table calls DOS through a plain function pointer that carries no object, so the fake is
// reached through this pointer, which SetUp sets and TearDown clears.
FakeDos* dos = nullptr;

void fakeInterrupt(uint8_t vector, DosRegisters* registers)
{
    ASSERT_EQ(vector, 0x21);
    dos->serve(*registers);
}

struct DosFiles : ::testing::Test {
    FakeDos fake;
    dosrt::StreamTable table;

    // Must run before the first call on the table. A test may run it again to start the table
    // afresh; files and handles in the fake remain.
    void SetUp() override
    {
        dos = &fake;
        dosrt::DosCalls calls;
        calls.interrupt = fakeInterrupt;
        calls.transfer = fake.transfer.data();
        calls.transferSegment = FakeDos::Segment;
        calls.transferSize = static_cast<uint32_t>(fake.transfer.size());
        table.initialize(calls);
    }
    void TearDown() override { dos = nullptr; }

    // A name that does not exist is created empty by the lookup, so this cannot tell a missing
    // file from an empty one; use files.count for that.
    std::string contents(const std::string& name)
    {
        const std::vector<uint8_t>& file = fake.files[name];
        return std::string(file.begin(), file.end());
    }
};

// 7 and 26 share no factor, so the text runs a, h, o, v, c and on through the 26 letters before it
// repeats, and data shifted by a few bytes does not match.
std::string pattern(size_t size)
{
    std::string text(size, 0);
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i * 7 % 26);
    return text;
}

} // namespace

TEST_F(DosFiles, WritesAndReadsBackAcrossBuffersAndSeeks)
{
    const std::string data = pattern(10000);
    dosrt::Stream* out = table.open("SONG.MID", "wb");
    ASSERT_NE(out, nullptr);
    // Small writes gather in the buffer; a large one goes straight through.
    for (size_t at = 0; at < 5000; at += 7)
        ASSERT_EQ(table.write(out, data.data() + at, std::min<size_t>(7, 5000 - at)), std::min<size_t>(7, 5000 - at));
    ASSERT_EQ(table.write(out, data.data() + 5000, 5000), 5000u);
    EXPECT_EQ(table.tell(out), 10000);
    ASSERT_EQ(table.close(out), 0);
    EXPECT_EQ(contents("SONG.MID"), data);

    dosrt::Stream* in = table.open("SONG.MID", "rb");
    ASSERT_NE(in, nullptr);
    std::string back(10000, 0);
    size_t got = 0;
    // Pieces of 1, 4, 13, 40, 121 and so on run from below the 100-byte transfer size to well
    // above it.
    for (size_t piece = 1; got < back.size(); piece = piece * 3 % 5000 + 1)
        got += table.read(in, back.data() + got, std::min(piece, back.size() - got));
    EXPECT_EQ(back, data);
    // Reading exactly up to the end does not set the mark; the next read, which finds nothing,
    // does.
    EXPECT_FALSE(in->endOfFile);
    char byte;
    EXPECT_EQ(table.read(in, &byte, 1), 0u);
    EXPECT_TRUE(in->endOfFile);

    // fseek and ftell with read-ahead in the buffer.
    ASSERT_EQ(table.seek(in, 1234, SEEK_SET), 0);
    EXPECT_FALSE(in->endOfFile);
    char four[4];
    ASSERT_EQ(table.read(in, four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), data.substr(1234, 4));
    EXPECT_EQ(table.tell(in), 1238);
    ASSERT_EQ(table.seek(in, -8, SEEK_CUR), 0);
    ASSERT_EQ(table.read(in, four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), data.substr(1230, 4));
    ASSERT_EQ(table.seek(in, -3, SEEK_END), 0);
    EXPECT_EQ(table.read(in, back.data(), 10), 3u);
    EXPECT_EQ(back.substr(0, 3), data.substr(9997));
    // Before the start: refused, the position kept.
    EXPECT_EQ(table.seek(in, -20000, SEEK_CUR), -1);
    EXPECT_EQ(table.lastError, EINVAL);
    EXPECT_EQ(table.tell(in), 10000);
    EXPECT_EQ(table.seek(in, -1, SEEK_SET), -1);
    EXPECT_EQ(table.write(in, "x", 1), 0u);  // opened for reading only
    EXPECT_EQ(table.lastError, EBADF);
    EXPECT_TRUE(in->error);
    EXPECT_EQ(table.close(in), 0);
    EXPECT_EQ(fake.handles.size(), 0u);
}

TEST_F(DosFiles, UpdateAndAppendModes)
{
    fake.files["LOG.TXT"] = {'a', 'b', 'c', 'd'};
    dosrt::Stream* both = table.open("LOG.TXT", "r+b");
    ASSERT_NE(both, nullptr);
    char two[2];
    ASSERT_EQ(table.read(both, two, 2), 2u);
    // A write after a read lands where the reader stands, not after the read-ahead.
    ASSERT_EQ(table.write(both, "XY", 2), 2u);
    ASSERT_EQ(table.seek(both, 0, SEEK_SET), 0);
    char all[4];
    ASSERT_EQ(table.read(both, all, 4), 4u);
    EXPECT_EQ(std::string(all, 4), "abXY");
    table.close(both);

    dosrt::Stream* append = table.open("LOG.TXT", "a");
    ASSERT_NE(append, nullptr);
    ASSERT_EQ(table.write(append, "12", 2), 2u);
    table.close(append);
    EXPECT_EQ(contents("LOG.TXT"), "abXY12");
    dosrt::Stream* fresh = table.open("NEW.TXT", "a");  // created where missing
    ASSERT_NE(fresh, nullptr);
    table.close(fresh);
    EXPECT_TRUE(fake.files.count("NEW.TXT"));

    // Exclusive creation has to refuse before DOS's create call, which would empty the file; the
    // contents check shows it.
    EXPECT_EQ(table.open("LOG.TXT", "wx"), nullptr);
    EXPECT_EQ(table.lastError, EEXIST);
    EXPECT_EQ(contents("LOG.TXT"), "abXY12");
    dosrt::Stream* truncated = table.open("LOG.TXT", "w");
    ASSERT_NE(truncated, nullptr);
    table.close(truncated);
    EXPECT_EQ(contents("LOG.TXT"), "");
    EXPECT_EQ(table.open("LOG.TXT", "q"), nullptr);
    EXPECT_EQ(table.lastError, EINVAL);
    EXPECT_EQ(table.removeFile("LOG.TXT"), 0);
    EXPECT_EQ(table.removeFile("LOG.TXT"), -1);
    EXPECT_EQ(table.lastError, ENOENT);
}

TEST_F(DosFiles, DosErrorsBecomeErrnoWithGlibcTexts)
{
    struct Case {
        uint16_t dosError;
        int error;
    };
    const Case cases[] = {{0x02, ENOENT}, {0x03, ENOENT}, {0x04, EMFILE}, {0x05, EACCES}, {0x06, EBADF},
        {0x08, ENOMEM}, {0x0C, EACCES}, {0x0F, ENODEV}, {0x13, EROFS}, {0x15, EIO}, {0x1F, EIO}, {0x20, EACCES},
        {0x27, ENOSPC}, {0x50, EEXIST}, {0x01, ENOSYS}};
    fake.files["SONG.MID"] = {1, 2, 3};
    for (const Case& c : cases) {
        fake.failNextWith = c.dosError;
        EXPECT_EQ(table.open("SONG.MID", "rb"), nullptr) << c.dosError;
        EXPECT_EQ(table.lastError, c.error) << c.dosError;
        char unknown[32];
        EXPECT_STREQ(dosrt::errorText(table.lastError, unknown), std::strerror(c.error));
    }
    EXPECT_EQ(table.open("MISSING.MID", "rb"), nullptr);
    EXPECT_EQ(table.lastError, ENOENT);
    EXPECT_EQ(table.open(std::string(150, 'A').c_str(), "rb"), nullptr);  // longer than the transfer buffer
    EXPECT_EQ(table.lastError, ENAMETOOLONG);

    // A read that fails part-way marks the stream.
    dosrt::Stream* in = table.open("SONG.MID", "rb");
    ASSERT_NE(in, nullptr);
    fake.failNextWith = 0x1E;
    char byte;
    EXPECT_EQ(table.read(in, &byte, 1), 0u);
    EXPECT_TRUE(in->error);
    EXPECT_EQ(table.lastError, EIO);
    table.close(in);

    // Every slot taken: EMFILE from the table itself.
    std::vector<dosrt::Stream*> open;
    for (dosrt::Stream* stream; (stream = table.open("SONG.MID", "rb"));)
        open.push_back(stream);
    // Three slots are taken from the start. Reaching the full count also shows that the failed
    // opens above gave their slots back.
    EXPECT_EQ(open.size(), static_cast<size_t>(dosrt::StreamTable::Capacity - 3));
    EXPECT_EQ(table.lastError, EMFILE);
    for (dosrt::Stream* stream : open)
        table.close(stream);
}

TEST_F(DosFiles, AFullDiskFailsTheFlushWithEnospc)
{
    dosrt::Stream* out = table.open("OPL.LOG", "w");
    ASSERT_NE(out, nullptr);
    fake.diskLimit = 150;
    const std::string data = pattern(1000);
    ASSERT_EQ(table.write(out, data.data(), 1000), 1000u);  // buffered: nothing written yet
    EXPECT_EQ(table.flush(out), EOF);
    EXPECT_EQ(table.lastError, ENOSPC);
    EXPECT_TRUE(out->error);
    EXPECT_EQ(contents("OPL.LOG"), data.substr(0, 150));
    // The failed flush dropped the other 850 bytes, so close has no reason to fail.
    EXPECT_EQ(table.close(out), 0);  // nothing left to write
}

TEST_F(DosFiles, StandardOutputIsLineBufferedOnTheConsoleOnly)
{
    // On the console a line reaches DOS at once.
    fake.handles[1] = {"CON", 0, 1};
    table.write(table.standardOutput(), "half", 4);
    EXPECT_EQ(contents("CON"), "");
    // One line break in the piece sends everything gathered so far, including the text after it.
    table.write(table.standardOutput(), " line\nrest", 10);
    EXPECT_EQ(contents("CON"), "half line\nrest");

    // Redirected to a file (TONVEX > OUT.TXT), lines wait for the buffer to fill or a flush.
    SetUp();
    fake.handles[1] = {"OUT.TXT", 0, 1};
    table.write(table.standardOutput(), "one\ntwo\n", 8);
    EXPECT_EQ(contents("OUT.TXT"), "");
    EXPECT_EQ(table.flush(nullptr), 0);
    EXPECT_EQ(contents("OUT.TXT"), "one\ntwo\n");
    // Standard error is never held back.
    fake.handles[2] = {"ERR.TXT", 0, 1};
    table.write(table.standardError(), "now", 3);
    EXPECT_EQ(contents("ERR.TXT"), "now");
}

TEST(ErrorTexts, AreGlibcsForEveryErrnoTheRuntimeNames)
{
    int named = 0;
    for (int error = -2; error < 200; ++error) {
        // Texts for unknown numbers are written into this buffer, so comparing the returned
        // pointer with it tells named errors from unknown ones.
        char unknown[32];
        const char* text = dosrt::errorText(error, unknown);
        // The runtime names the errors it sets; the rest are unknown to it, in glibc's words.
        if (text != unknown || std::strncmp(std::strerror(error), "Unknown error", 13) == 0) {
            EXPECT_STREQ(text, std::strerror(error)) << error;
        }
        named += text != unknown;
    }
    // An error glibc names but the runtime does not is skipped above, so this keeps the loop from
    // passing with next to nothing named.
    EXPECT_GT(named, 20);
}
