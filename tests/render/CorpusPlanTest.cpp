// The pieces of a corpus run on their own: shards, listed paths, the list, the report's lines.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "render/InputList.h"
#include "render/OutputNaming.h"
#include "render/RunReport.h"
#include "render/ShardAssignment.h"

// K counts from 0 and must be below N, and N may be at most 1000000: 999999/1000000 is accepted,
// 4/4 and 0/1000001 are not. Signs, spaces, missing numbers and a third part are refused, as is a
// number too large for 64 bits.
TEST(CorpusPlan, ShardsAreReadAsKOfN)
{
    const std::map<std::string, std::optional<std::pair<uint64_t, uint64_t>>> cases = {
        {"0/1", std::pair<uint64_t, uint64_t>{0, 1}},
        {"3/4", std::pair<uint64_t, uint64_t>{3, 4}},
        {"999999/1000000", std::pair<uint64_t, uint64_t>{999999, 1000000}},
        {"4/4", std::nullopt},
        {"0/0", std::nullopt},
        {"1", std::nullopt},
        {"/4", std::nullopt},
        {"1/", std::nullopt},
        {"-1/4", std::nullopt},
        {"+1/4", std::nullopt},
        {"1/4/5", std::nullopt},
        {"1 /4", std::nullopt},
        {"0/1000001", std::nullopt},
        {"0/99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<Shard> shard = parseShard(text);
        // Stops the test on a mismatch, so the expected pair below is read only when there is one.
        ASSERT_EQ(shard.has_value(), expected.has_value()) << text;
        if (shard) {
            EXPECT_EQ(shard->index, expected->first) << text;
            EXPECT_EQ(shard->count, expected->second) << text;
        }
    }
}

// The index is the task's distance from the array's lowest ID, divided by the step (1 when not
// set), and the count is the number of tasks. ID 14 with minimum 10, step 2 and count 3 gives (14
// - 10) / 2 = 2, so shard 2 of 3.
TEST(CorpusPlan, ASlurmArrayTaskIsItsShard)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::pair<uint64_t, uint64_t>> shard;
        bool error;
    };
    // Without variables there is neither a shard nor an error. Numbers that do not fit are an
    // error: 7 - 1 = 6 is past a count of 3, 0 lies below the minimum 1, and 3 - 0 is no multiple
    // of the step 2. A missing minimum, a word for a number and a count of 0 are errors too.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false},
        {{{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         std::pair<uint64_t, uint64_t>{2, 4}, false},
        {{{"SLURM_ARRAY_TASK_ID", "12"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "5"}},
         std::pair<uint64_t, uint64_t>{2, 5}, false},
        {{{"SLURM_ARRAY_TASK_ID", "14"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "3"},
          {"SLURM_ARRAY_TASK_STEP", "2"}},
         std::pair<uint64_t, uint64_t>{2, 3}, false},
        // One task of an array resubmitted alone (--array=3) would take the whole list: refused
        // only where the numbers do not fit, so the job script passes --shard itself.
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "3"}, {"SLURM_ARRAY_TASK_COUNT", "1"}},
         std::pair<uint64_t, uint64_t>{0, 1}, false},
        {{{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, std::nullopt, true},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, std::nullopt, true},
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"},
          {"SLURM_ARRAY_TASK_STEP", "2"}},
         std::nullopt, true},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, std::nullopt, true},
        {{{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, std::nullopt, true},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "0"}}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Answers from the case's own variables, so the result does not change when the tests
        // themselves run inside a Slurm job.
        const EnvironmentLookup environment = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        std::string error;
        const std::optional<Shard> shard = shardFromSlurm(environment, error);
        // The map is sorted by name, so for a case with variables this is the value of
        // SLURM_ARRAY_TASK_COUNT; several cases share the same label.
        const std::string name = c.variables.empty() ? "none" : c.variables.begin()->second;
        EXPECT_EQ(!error.empty(), c.error) << name << ": " << error;
        ASSERT_EQ(shard.has_value(), c.shard.has_value()) << name;
        if (shard) {
            EXPECT_EQ(shard->index, c.shard->first);
            EXPECT_EQ(shard->count, c.shard->second);
        }
    }
}

// Every path lands in exactly one shard, the same one whatever else is listed, and the shards
// share a corpus out evenly.
TEST(CorpusPlan, AssignmentByPathIsStableAndEven)
{
    // 8000 paths over 8 shards average 1000 each. The bounds below allow 15 percent either way,
    // about five standard deviations of a random spread, and the paths are fixed, so the outcome
    // does not vary between runs.
    constexpr uint64_t Shards = 8;
    std::vector<size_t> sizes(Shards);
    for (int i = 0; i < 8000; ++i) {
        const std::string path = "music/set " + std::to_string(i / 100) + "/song" + std::to_string(i) + ".mid";
        const uint64_t shard = shardOfPath(path, Shards);
        // Has to stop the test, since the shard is used as an index into the sizes below.
        ASSERT_LT(shard, Shards);
        EXPECT_EQ(shardOfPath(path, Shards), shard);
        ++sizes[shard];
    }
    for (const size_t size : sizes) {
        EXPECT_GT(size, 850u);
        EXPECT_LT(size, 1150u);
    }
    // Fixed across machines and versions: a corpus half rendered by one is resumed by another.
    EXPECT_EQ(shardOfPath("corpus/a.mid", 1000), 703u);
    EXPECT_EQ(shardOfPath("b", 7), 2u);
    // With a single shard, 0 is the only index in range.
    EXPECT_EQ(shardOfPath("anything", 1), 0u);
}

// The path is worked out from its text: empty parts and "." drop out, ".." takes back the folder
// before it, and the last extension gives way to the output format's. Taking back more folders
// than were entered is refused.
TEST(CorpusPlan, AListedPathKeepsItsFoldersUnderTheOutputFolder)
{
    struct Case {
        std::string listed;
        std::string output;   // "" when refused
        std::string refusal;  // a part of the reason
    };
    // In a/../b/song.mid the ".." cancels a, which leaves b/song. A name that only starts with a
    // dot has no extension, so .hidden becomes .hidden.flac. The paths a/../.. and .. also climb
    // out, yet the reason expected for them is that they name a folder. The last case passes its
    // length, as the zero byte would otherwise cut it to "a".
    const std::vector<Case> cases = {
        {"song.mid", "out/song.flac", ""},
        {"a/b/song.mid", "out/a/b/song.flac", ""},
        {"./a//b/./song.MID", "out/a/b/song.flac", ""},
        {"a/../b/song.mid", "out/b/song.flac", ""},
        {"a/.hidden", "out/a/.hidden.flac", ""},
        {"a/song.tar.mid", "out/a/song.tar.flac", ""},
        {"a/noextension", "out/a/noextension.flac", ""},
        {"/music/song.mid", "", "absolute"},
        {"../song.mid", "", "climbs out"},
        {"a/../../song.mid", "", "climbs out"},
        {"a/../..", "", "names a folder"},
        {"a/b/", "", "names a folder"},
        {"a/.", "", "names a folder"},
        {"..", "", "names a folder"},
        {std::string("a\0b.mid", 7), "", "zero byte"},
    };
    for (const Case& c : cases) {
        std::string refusal;
        // Exactly one of the two results is filled: the output path, or the reason with an empty
        // path.
        EXPECT_EQ(listedOutputPath(c.listed, "out", "flac", refusal), c.output) << c.listed;
        if (c.refusal.empty())
            EXPECT_EQ(refusal, "") << c.listed;
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.listed << ": " << refusal;
    }
    std::string refusal;
    // A slash at the end of the output folder is not doubled.
    EXPECT_EQ(listedOutputPath("a/song.mid", "out/", "wav", refusal), "out/a/song.wav");
}

TEST(CorpusPlan, AListIsOnePathALine)
{
    // Carriage returns at line ends and empty lines go, spaces stay because they may belong to a
    // name, and the second a.mid is dropped while the first keeps its place. The last line counts
    // without a newline.
    EXPECT_EQ(splitInputList("a.mid\r\n\nb/c.mid\n  spaced .mid\na.mid\nd.mid"),
              (std::vector<std::string>{"a.mid", "b/c.mid", "  spaced .mid", "d.mid"}));
    EXPECT_EQ(splitInputList(""), std::vector<std::string>{});
    EXPECT_EQ(splitInputList("\n\r\n\n"), std::vector<std::string>{});
    // The zero byte stays in the path here; turning such a path into an output name is what
    // refuses it.
    EXPECT_EQ(splitInputList(std::string("x\0y\n", 4)), std::vector<std::string>{std::string("x\0y", 3)});
}

TEST(CorpusPlan, ReportLinesAreJsonWithNullsWhereNothingIsKnown)
{
    ReportEntry rendered;
    rendered.input = "a/song.mid";
    rendered.output = "out/a/song.flac";
    rendered.status = ReportEntry::Status::Rendered;
    rendered.frames = 88200;
    rendered.sampleRateHz = 44100;
    rendered.peak = 16384;
    // 88200 frames at 44100 Hz are 2.000 s, and a peak of 16384 is half of full scale 32768: 20 *
    // log10(0.5) = -6.02 dB.
    EXPECT_EQ(reportLine(rendered), "{\"input\":\"a/song.mid\",\"output\":\"out/a/song.flac\",\"status\":\"rendered\","
                                    "\"seconds\":2.000,\"frames\":88200,\"peak_dbfs\":-6.02,\"error\":null}\n");
    ReportEntry silent = rendered;
    // The logarithm of zero has no finite value, so a silent file's peak is written as null.
    silent.peak = 0;
    silent.status = ReportEntry::Status::Skipped;
    EXPECT_NE(reportLine(silent).find("\"status\":\"skipped\",\"seconds\":2.000,\"frames\":88200,\"peak_dbfs\":null"),
              std::string::npos);
    // The status is left at its default, which the line must show as failed.
    ReportEntry failed;
    failed.input = "/abs.mid";
    failed.error = "its listed path is absolute";
    EXPECT_EQ(reportLine(failed), "{\"input\":\"/abs.mid\",\"output\":null,\"status\":\"failed\",\"seconds\":null,"
                                  "\"frames\":null,\"peak_dbfs\":null,\"error\":\"its listed path is absolute\"}\n");
}

TEST(CorpusPlan, JsonStringsEscapeAndKeepBytesThatAreNotUtf8)
{
    // The invalid cases are escaped byte by byte: c0 af is a two-byte form of a slash, which UTF-8
    // forbids, ed a0 80 encodes a surrogate, and e2 82 is a euro sign without its last byte.
    const std::map<std::string, std::string> cases = {
        {"plain", "\"plain\""},
        {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
        {"line\nfeed\ttab\x01", "\"line\\nfeed\\ttab\\u0001\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"latin\xe9", "\"latin\\udce9\""},
        {"cut\xe2\x82", "\"cut\\udce2\\udc82\""},
        {"overlong\xc0\xaf", "\"overlong\\udcc0\\udcaf\""},
        {"surrogate\xed\xa0\x80", "\"surrogate\\udced\\udca0\\udc80\""},
        {std::string("zero\0byte", 9), "\"zero\\u0000byte\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(jsonString(text), json) << json;
}
