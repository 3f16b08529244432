// A corpus run by the real program: a list with folders, shards, a report, a resumed run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "render/RenderRig.h"

namespace {

// Taken from the source tree, not from a build folder; the merge test hands it to python3 as a
// script.
const std::string MergeTool = std::string(TONVEX_SOURCE_DIR) + "/tools/tonvex-render-merge";

// Runs the renderer inside the scratch folder, so relative names in arguments, in lists and in the
// expected messages all refer to that folder.
ProgramRun renderIn(const ScratchFolder& folder, const std::vector<std::string>& arguments)
{
    RunSetup setup;
    setup.folder = folder.path.string();
    return runProgramAt(TONVEX_RENDER, arguments, 120, setup);
}

// Splits at newlines and drops them. A final newline adds no empty last line, but an empty line in
// between is kept: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // Without a further newline, end is npos and the count becomes huge; substr cuts it down
        // to what is left of the text.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Every file under `root`, relative to it, sorted.
std::vector<std::string> filesUnder(const std::string& root)
{
    // The iterator also returns names that begin with a dot, which the resume test needs to see
    // the renderer's .part files.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory())
            found.push_back(std::filesystem::relative(entry.path(), root).string());
    // Directory iteration promises no order, so without the sort a comparison with a literal list
    // could fail at random.
    std::sort(found.begin(), found.end());
    return found;
}

// The value of `"key":` in a report line: a JSON string with its quotes, a number or null.
std::string field(const std::string& line, const std::string& key)
{
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "<none>";
    // The 3 stands for the key's two quotes and the colon. In {"frames":44100} the match is at 1
    // and the key has 6 characters, so the value starts at 10.
    const size_t start = at + key.size() + 3;
    size_t end = start;
    if (line[start] == '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. The step after the loop moves past the closing quote, which keeps both quotes in
        // the result.
        for (end = start + 1; end < line.size() && line[end] != '"'; ++end)
            if (line[end] == '\\')
                ++end;
        ++end;
    } else {
        // Numbers and null have no quotes and end at the next comma or at the closing brace.
        end = line.find_first_of(",}", start);
    }
    return line.substr(start, end - start);
}

// Keys and values keep their JSON quotes, as field returns them, so expected values must be
// written with quotes too. The map makes comparisons independent of the order of the report's
// lines; if an input occurs twice, its later line wins.
std::map<std::string, std::string> statusByInput(const std::string& report)
{
    std::map<std::string, std::string> statuses;
    for (const std::string& line : linesOf(report))
        statuses[field(line, "input")] = field(line, "status");
    return statuses;
}

} // namespace

// Listed files are written at their listed paths under --out; a path that would leave it, two
// files with one output and a missing file each fail with their reason, in the report too, and
// nothing is written anywhere else.
TEST(RenderCorpus, ListedFilesKeepTheirFoldersAndRefusalsAreReported)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("music/a/b"));
    std::filesystem::create_directories(folder.file("music/c"));
    folder.write("music/a/b/one.mid", releasedNoteSong());
    folder.write("music/c/two.mid", heldNoteSong());
    folder.write("music/c/clash.mid", releasedNoteSong());
    folder.write("music/c/clash.kar", releasedNoteSong());
    // The list mixes a CRLF ending, a path with ./ and a doubled slash, and a blank line with the
    // entries to be refused. The blank line counts for nothing, which leaves seven files.
    folder.write("list", "music/a/b/one.mid\r\n./music//c/two.mid\n\n" + folder.file("music/c/two.mid") +
                             "\nmusic/../../up.mid\nmusic/c/clash.mid\nmusic/c/clash.kar\nmusic/gone.mid\n");
    const ProgramRun run = renderIn(folder, {"--format=wav", "--from=list", "--out=out", "--report=report.jsonl"});
    // Five failures make the status 1 although two files are rendered.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(filesUnder(folder.file("out")), (std::vector<std::string>{"music/a/b/one.wav", "music/c/two.wav"}));
    expectSongThenTail(decodeAudio(folder.file("out/music/a/b/one.wav")), folder.file("music/a/b/one.mid"));
    // Four songs, the list, the report and two outputs make eight. Following music/../../up.mid
    // from out would put a file beside out, and this count would show it.
    EXPECT_EQ(filesUnder(folder.path.string()).size(), 8u) << "written outside --out";

    const std::string absolute = folder.file("music/c/two.mid");
    // Both files of the clash are refused and each message names the other file, so neither wins
    // by coming first in the list.
    for (const std::string& line :
         {"tonvex-render: " + absolute + ": its listed path is absolute (outputs stay under --out)\n",
          std::string("tonvex-render: music/../../up.mid: its listed path climbs out of --out with ..\n"),
          std::string("tonvex-render: music/c/clash.mid: its output out/music/c/clash.wav is also music/c/clash.kar's\n"),
          std::string("tonvex-render: music/c/clash.kar: its output out/music/c/clash.wav is also music/c/clash.mid's\n"),
          std::string("tonvex-render: music/gone.mid: No such file or directory\n"),
          std::string("7 files: 2 rendered, 5 failed;")})
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << run.errors;

    const std::vector<std::string> report = linesOf(readWholeFile(folder.file("report.jsonl")));
    ASSERT_EQ(report.size(), 7u);
    // Lines are looked up by the input exactly as it was listed: ./music//c/two.mid keeps its odd
    // spelling there, while its output path is the tidied one.
    std::map<std::string, std::string> byInput;
    for (const std::string& line : report)
        byInput[field(line, "input")] = line;
    const std::string one = byInput["\"music/a/b/one.mid\""];
    EXPECT_EQ(field(one, "output"), "\"out/music/a/b/one.wav\"");
    EXPECT_EQ(field(one, "status"), "\"rendered\"");
    // The expected figures are computed from the decoded file, so the report is held against what
    // was really written.
    const Decoded written = decodeAudio(folder.file("out/music/a/b/one.wav"));
    EXPECT_EQ(field(one, "frames"), std::to_string(written.frames()));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(written.frames()) / 44100);
    EXPECT_EQ(field(one, "seconds"), seconds);
    char peak[32];
    // The peak is in decibels relative to 32768, the full scale of 16-bit samples: a peak of 16384
    // would read -6.02.
    std::snprintf(peak, sizeof peak, "%.2f", 20 * std::log10(peakOf(written.samples, 0, written.frames()) / 32768.0));
    EXPECT_EQ(field(one, "peak_dbfs"), peak);
    EXPECT_EQ(field(one, "error"), "null");
    EXPECT_EQ(field(byInput["\"./music//c/two.mid\""], "output"), "\"out/music/c/two.wav\"");
    // Comparing the whole line also fixes the order of the keys and the nulls of a file that was
    // refused before it had an output path.
    EXPECT_EQ(byInput["\"" + absolute + "\""],
              "{\"input\":\"" + absolute + "\",\"output\":null,\"status\":\"failed\",\"seconds\":null,\"frames\":null,"
              "\"peak_dbfs\":null,\"error\":\"its listed path is absolute (outputs stay under --out)\"}");
    // A missing input still has a valid output path, so the report names it here, unlike for the
    // refused absolute path.
    EXPECT_EQ(field(byInput["\"music/gone.mid\""], "output"), "\"out/music/gone.wav\"");
    EXPECT_EQ(field(byInput["\"music/gone.mid\""], "error"), "\"No such file or directory\"");
}

// Three shards of one list, each in a process of its own: every file once, in whichever shard;
// a clash is refused in every shard, whichever holds its files. A list on standard input, and
// a Slurm array's variables, give the same shards.
TEST(RenderCorpus, ShardsTogetherRenderEveryFileOnce)
{
    ScratchFolder folder;
    std::string list;
    std::set<std::string> listed;
    // Twelve songs go round three folders, so set0 gets songs 0, 3, 6 and 9.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "set" + std::to_string(i % 3) + "/song" + std::to_string(i) + ".mid";
        std::filesystem::create_directories(folder.file("set" + std::to_string(i % 3)));
        folder.write(name, releasedNoteSong());
        list += name + "\n";
        listed.insert("\"" + name + "\"");
    }
    // This one would also be written to set0/song0.wav, so it clashes with song0.mid and brings
    // the list to 13 files.
    folder.write("set0/song0.kar", releasedNoteSong());
    folder.write("list", list + "set0/song0.kar\n");

    std::map<std::string, std::string> reported;
    // Shards are numbered from 0, so the last of three is 2/3. They run one after another into the
    // same output folder, but each writes a report of its own.
    for (int shard = 0; shard < 3; ++shard) {
        const std::string report = "report" + std::to_string(shard);
        const ProgramRun run = renderIn(
            folder, {"--format=wav", "--from=list", "--out=out", "--shard=" + std::to_string(shard) + "/3", "--report=" + report});
        EXPECT_NE(run.errors.find("shard " + std::to_string(shard) + " of 3: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(" of 13 files\n"), std::string::npos) << run.errors;
        for (const auto& [input, status] : statusByInput(readWholeFile(folder.file(report))))
            EXPECT_TRUE(reported.emplace(input, status).second) << input << " in two shards";
    }
    // Since emplace found no input twice, 13 entries mean that each listed file was reported by
    // exactly one shard.
    EXPECT_EQ(reported.size(), 13u);
    for (const auto& [input, status] : reported)
        EXPECT_EQ(status, input == "\"set0/song0.mid\"" || input == "\"set0/song0.kar\"" ? "\"failed\"" : "\"rendered\"")
            << input;
    // The 13 files less the two that clash.
    EXPECT_EQ(filesUnder(folder.file("out")).size(), 11u);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out/set0/song0.wav")));

    // The middle shard is the reference for the two runs below. They write to other output
    // folders, so their reports differ in the output paths and only inputs and statuses are
    // compared.
    const std::string shardOne = readWholeFile(folder.file("report1"));
    // A shell is needed here to feed the list to standard input and, in the runs below, to set the
    // variables for one command only.
    const ProgramRun fromStandardInput = runProgramAt(
        "/bin/sh", {"-c", "cd " + folder.path.string() + " && " + TONVEX_RENDER +
                              " --format=wav --from=- --out=stdin --shard=1/3 --report=report-stdin < list"});
    EXPECT_EQ(statusByInput(readWholeFile(folder.file("report-stdin"))), statusByInput(shardOne)) << fromStandardInput.errors;
    // Slurm's task numbers need not start at 0: task 11 of an array that starts at 10 and has 3
    // tasks is 11 - 10 = 1, the same as --shard=1/3.
    const ProgramRun fromSlurm = runProgramAt(
        "/bin/sh", {"-c", "cd " + folder.path.string() +
                              " && SLURM_ARRAY_TASK_ID=11 SLURM_ARRAY_TASK_MIN=10 SLURM_ARRAY_TASK_COUNT=3 " +
                              TONVEX_RENDER + " --format=wav --from=list --out=slurm --report=report-slurm"});
    EXPECT_EQ(statusByInput(readWholeFile(folder.file("report-slurm"))), statusByInput(shardOne)) << fromSlurm.errors;
    // Files on the command line alone are not a corpus: the array's variables leave them whole.
    const ProgramRun plain = runProgramAt(
        "/bin/sh", {"-c", "cd " + folder.path.string() +
                              " && SLURM_ARRAY_TASK_ID=11 SLURM_ARRAY_TASK_MIN=10 SLURM_ARRAY_TASK_COUNT=3 " +
                              TONVEX_RENDER + " --format=wav --out=plain set0/*.mid"});
    // The shell pattern leaves out song0.kar, so song0.mid has nothing to clash with and all four
    // songs of set0 are rendered.
    EXPECT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(filesUnder(folder.file("plain")).size(), 4u);
}

// A resumed run: the complete output stays as it is, a missing one and one cut short are
// rendered, the temporary file of a killed run goes, and one a live writer holds stays, as does
// one of an output that is not this run's.
TEST(RenderCorpus, ResumeSkipsCompleteOutputsAndRendersTheRest)
{
    for (const std::string format : {"wav", "flac"}) {
        ScratchFolder folder;
        std::filesystem::create_directories(folder.file("m"));
        folder.write("m/kept.mid", releasedNoteSong());
        folder.write("m/gone.mid", heldNoteSong());
        folder.write("m/cut.mid", heldNoteSong(2));
        folder.write("list", "m/kept.mid\nm/gone.mid\nm/cut.mid\n");
        const std::vector<std::string> arguments = {"--format=" + format, "--from=list", "--out=out", "--resume",
                                                    "--report=report"};
        // The first run has to complete all three outputs; the steps below then damage that state
        // for the second run to repair.
        ASSERT_EQ(renderIn(folder, arguments).status, 0);
        const std::string out = folder.file("out/m/");
        // Decoded before the file is cut, to be compared with the new rendering at the end.
        const Decoded cutBefore = decodeAudio(out + "cut." + format);
        std::filesystem::remove(out + "gone." + format);
        // Half the file is still there under its final name, so its mere existence must not count
        // as complete.
        std::filesystem::resize_file(out + "cut." + format, std::filesystem::file_size(out + "cut." + format) / 2);
        struct stat kept {};
        stat((out + "kept." + format).c_str(), &kept);
        // Temporary files lie beside their output, named with a leading dot and a .part- suffix.
        // No process holds this one, so the resumed run may remove it.
        folder.write("out/m/.gone." + format + ".part-Ab12Cd", std::string("left by a killed run"));
        folder.write("out/m/.cut." + format + ".part-Zz99Yy", std::string("still being written"));
        // No listed song has an output called other, so this file must stay even though nobody
        // holds a lock on it.
        folder.write("out/m/.other." + format + ".part-Qq11Qq", std::string("another shard's"));
        // An flock lock lasts as long as the open file does, so this process plays the live
        // writer. The descriptor must stay open until the resumed run has ended.
        const int held = open(folder.file("out/m/.cut." + format + ".part-Zz99Yy").c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX), 0);

        const ProgramRun resumed = renderIn(folder, arguments);
        close(held);
        EXPECT_EQ(resumed.status, 0) << resumed.errors;
        EXPECT_NE(resumed.errors.find("removed out/m/.gone." + format + ".part-Ab12Cd, left by a run that was killed\n"),
                  std::string::npos)
            << resumed.errors;
        EXPECT_NE(resumed.errors.find("3 files: 2 rendered, 1 skipped (complete), 0 failed;"), std::string::npos)
            << resumed.errors;
        EXPECT_EQ(statusByInput(readWholeFile(folder.file("report"))),
                  (std::map<std::string, std::string>{{"\"m/kept.mid\"", "\"skipped\""},
                                                      {"\"m/gone.mid\"", "\"rendered\""},
                                                      {"\"m/cut.mid\"", "\"rendered\""}}));
        // At the top level nothing new may appear beside the inputs, the output folder and the
        // report.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"list", "m", "out", "report"}));
        // Only the abandoned .gone file has disappeared. Names with a dot sort before the letters,
        // so the two remaining .part files come first.
        EXPECT_EQ(filesUnder(folder.file("out")),
                  (std::vector<std::string>{"m/.cut." + format + ".part-Zz99Yy", "m/.other." + format + ".part-Qq11Qq",
                                            "m/cut." + format, "m/gone." + format, "m/kept." + format}));
        struct stat keptAfter {};
        stat((out + "kept." + format).c_str(), &keptAfter);
        // A new file moved into place would have another inode, and one rewritten in place another
        // modification time; together they show that the kept output was not touched.
        EXPECT_EQ(keptAfter.st_ino, kept.st_ino);
        EXPECT_EQ(keptAfter.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
        EXPECT_EQ(decodeAudio(out + "cut." + format).samples, cutBefore.samples);
        // The first line belongs to m/kept.mid, the first in the list. That it is a skipped line
        // also shows that the second run replaced the earlier report and did not append to it.
        const std::string skipped = linesOf(readWholeFile(folder.file("report")))[0];
        EXPECT_EQ(field(skipped, "frames"), std::to_string(decodeAudio(out + "kept." + format).frames()));
        EXPECT_EQ(field(skipped, "peak_dbfs"), "null");
    }
}

// An output that other settings made is not this run's, however complete: a resume renders it
// again, and skips it once it is what the settings make. Each step changes one setting of the one
// before; naming the bank's own four-op choice (bank 0 takes none, bank 8 all six) changes none.
TEST(RenderCorpus, ResumeRendersAgainAnOutputThatOtherSettingsMade)
{
    ScratchFolder folder;
    folder.write("loop.mid", loopingSong());
    // One run of the sequence. Order matters, because each step finds the output that the step
    // before it left behind.
    struct Step {
        std::vector<std::string> settings;
        bool rendered;
        std::string comment;  // the output's afterwards
    };
    // Used for two steps in a row: the first renders with the new fade, the second finds its own
    // settings recorded and skips.
    const std::vector<std::string> last = {"--bank=8", "--four-op=2", "--emulator=fast", "--loops=2", "--fade=0.5"};
    const Step steps[] = {
        {{"--bank=0"}, true, settingsComment(0, 0)},
        {{"--bank=8"}, true, settingsComment(8, 6)},
        {{"--bank=8", "--four-op=6"}, false, settingsComment(8, 6)},
        {{"--bank=8", "--four-op=2"}, true, settingsComment(8, 2)},
        {{"--bank=8", "--four-op=2", "--emulator=fast"}, true, settingsComment(8, 2, "fast")},
        {{"--bank=8", "--four-op=2", "--emulator=fast", "--loops=2"}, true, settingsComment(8, 2, "fast", 2)},
        {last, true, settingsComment(8, 2, "fast", 2, "0.5")},
        {last, false, settingsComment(8, 2, "fast", 2, "0.5")},
    };
    for (const Step& step : steps) {
        // Without --out the output goes beside its input, as loop.flac in the scratch folder.
        std::vector<std::string> arguments = {"--format=flac", "--resume"};
        arguments.insert(arguments.end(), step.settings.begin(), step.settings.end());
        arguments.push_back("loop.mid");
        const ProgramRun run = renderIn(folder, arguments);
        // Labels a failure with the step's last option, the one that was added or changed.
        const std::string said = step.settings.back();
        EXPECT_EQ(run.status, 0) << said << ": " << run.errors;
        EXPECT_NE(run.errors.find(step.rendered ? "1 file: 1 rendered" : "1 file: 0 rendered, 1 skipped (complete)"),
                  std::string::npos)
            << said << ": " << run.errors;
        // Checked after skipped steps too, where the comment must still be the one that the
        // earlier rendering wrote.
        EXPECT_EQ(decodeAudio(folder.file("loop.flac")).comment, step.comment) << said;
    }

    // Every format keeps the record: the same settings skip the output, another bank renders it again.
    for (const std::string format : {"wav", "ogg", "opus", "mp3"}) {
        // Three runs for each format: bank 0 renders, bank 0 again skips, bank 8 renders. The
        // extension differs, so each format starts with no output of its own.
        for (const auto& [bank, rendered] : {std::pair{0, true}, std::pair{0, false}, std::pair{8, true}}) {
            const ProgramRun run =
                renderIn(folder, {"--format=" + format, "--resume", "--bank=" + std::to_string(bank), "loop.mid"});
            EXPECT_EQ(run.status, 0) << format << ": " << run.errors;
            EXPECT_NE(run.errors.find(rendered ? "1 file: 1 rendered" : "1 file: 0 rendered, 1 skipped (complete)"),
                      std::string::npos)
                << format << ", bank " << bank << ": " << run.errors;
            EXPECT_EQ(decodeAudio(folder.file("loop." + format)).comment, settingsComment(bank, bank == 8 ? 6 : 0))
                << format;
        }
    }
}

// What a corpus run refuses before it renders anything.
TEST(RenderCorpus, AListOrReportThatCannotBeUsedEndsTheRunAtOnce)
{
    ScratchFolder folder;
    folder.write("song.mid", releasedNoteSong());
    folder.write("list", "song.mid\n");
    const ProgramRun noList = renderIn(folder, {"--from=missing-list", "--out=out"});
    // An unreadable list gives status 2, an unwritable report below gives 1.
    EXPECT_EQ(noList.status, 2);
    EXPECT_EQ(noList.errors, "tonvex-render: cannot read the list missing-list: No such file or directory\n");
    const ProgramRun noReport = renderIn(folder, {"--from=list", "--out=out", "--report=no/such/folder/report"});
    EXPECT_EQ(noReport.status, 1);
    EXPECT_EQ(noReport.errors, "tonvex-render: cannot write the report no/such/folder/report: No such file or directory\n");
    // The refused runs still leave the --out folder made, but no output has appeared beside the
    // song.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"list", "out", "song.mid"}));

    // A report that fills up: said once, the files rendered all the same, and the status says so.
    folder.write("list", "song.mid\nsong.mid\nsong.kar\n");
    // With song.mid and song.kar there is more than one line to report, so a complaint repeated
    // for each line would show up.
    folder.write("song.kar", releasedNoteSong());
    // Linux lets /dev/full be opened but fails writes to it for lack of space, so the error comes
    // while the report is being written, not when it is opened.
    const ProgramRun fullReport = renderIn(folder, {"--format=wav", "--from=list", "--report=/dev/full", "song.mid"});
    EXPECT_EQ(fullReport.status, 1);
    const std::string said = "tonvex-render: cannot write the report /dev/full: No space left on device\n";
    const size_t first = fullReport.errors.find(said);
    EXPECT_NE(first, std::string::npos) << fullReport.errors;
    // Searching on from just behind the first match must find nothing, so the message occurs
    // exactly once.
    EXPECT_EQ(fullReport.errors.find(said, first + 1), std::string::npos) << fullReport.errors;
}

// A name that is not UTF-8 goes through the report byte for byte: the merge finds it in the list.
TEST(RenderCorpus, TheMergeMatchesReportsToTheListByteForByte)
{
    ScratchFolder folder;
    // The byte E9 is é in Latin-1, but followed by a dot it is not valid UTF-8.
    const std::string latin = "caf\xe9.mid";
    folder.write(latin, releasedNoteSong());
    folder.write("other.mid", releasedNoteSong());
    folder.write("list", latin + "\nother.mid\nmissing.mid\n");
    for (int shard = 0; shard < 2; ++shard)
        renderIn(folder, {"--from=list", "--out=out", "--shard=" + std::to_string(shard) + "/2",
                          "--report=r" + std::to_string(shard)});
    // JSON text cannot hold the raw byte, so it is written as the lone surrogate DC00 + E9 = DCE9,
    // the form that Python's surrogateescape turns back into the byte. Both reports are searched
    // together because either shard may hold the file.
    EXPECT_NE((readWholeFile(folder.file("r0")) + readWholeFile(folder.file("r1"))).find("\"caf\\udce9.mid\""),
              std::string::npos);
    // On disk the name keeps its original byte; only the report uses the escape.
    EXPECT_TRUE(std::filesystem::exists(folder.file("out/caf\xe9.flac")));
    const ProgramRun merged =
        runProgramAt("/usr/bin/python3", {MergeTool, folder.file("list"), folder.file("r0"), folder.file("r1")});
    // One failed file is enough for status 1. Since missing.mid has a report line, it counts as
    // failed, and the missing count stays 0.
    EXPECT_EQ(merged.status, 1) << merged.errors;
    EXPECT_EQ(merged.output, "failed: missing.mid: No such file or directory\n"
                             "3 listed: 2 rendered, 0 skipped, 1 failed, 0 missing\n");
}
