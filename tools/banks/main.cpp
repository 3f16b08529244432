// tonvex-banks: the bank compiler. It turns the bank sources (fm/banks/sources) into the constant
// tables of fm/banks/generated/BankData.cpp, builds them with the banks a manifest takes from game
// files, imports DMX GENMIDI banks into source text, and prints the tables compiled into it.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/main/ProgramArguments.h"
#include "tonvex/tonvex.h"
#include "tools/banks/BankDataWriter.h"
#include "tools/banks/BankFormatOp2.h"
#include "tools/banks/BankManifest.h"
#include "tools/banks/BankSources.h"
#include "tools/banks/GenmidiImport.h"
#include "tools/banks/ManifestBanks.h"
#include "tools/banks/TableAssembly.h"
#include "tools/banks/TableText.h"
#include "tools/banks/WholeFiles.h"

namespace {

constexpr const char* SourcesMainFile = "banks.txt";
constexpr const char* DefaultSourcesDirectory = "fm/banks/sources";
constexpr const char* DefaultOutputFile = "fm/banks/generated/BankData.cpp";

constexpr const char* Usage =
    "usage:\n"
    "  tonvex-banks --text\n"
    "      print the tables built into this program\n"
    "  tonvex-banks build [--threads N] [--full-simulation] <sources-dir> <output.cpp>\n"
    "      compile <sources-dir>/banks.txt and what it includes into the tables' C++ source\n"
    "  tonvex-banks build-manifest <manifest> [--sources DIR] [--output FILE] [--threads N]\n"
    "                              [--full-simulation]\n"
    "      the same, with the banks the manifest names taken from your own game files\n"
    "      (DIR defaults to fm/banks/sources, FILE to fm/banks/generated/BankData.cpp)\n"
    "  tonvex-banks import-genmidi <file.wad | file.op2> <output.txt>\n"
    "      write a DMX GENMIDI bank (a WAD's GENMIDI lump or an OP2 file) as bank source text\n"
    "  tonvex-banks --help, --version\n";

// For a wrong command line, hence standard error; --help sends the same text to standard output
// through printText and can exit with 0.
void printUsage()
{
    std::fputs(Usage, stderr);
}

// Help, version and --text: text on standard output, checked as every program checks it.
int printText(const std::string& text)
{
    // A short write passes its errno on, so that the closing step learns of it; the exit code is 0
    // only when that step returns true.
    const int failure = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : errno;
    return closeStandardOutput("tonvex-banks", failure) ? 0 : 1;
}

// Returns the exit code 1, so that a command can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "tonvex-banks: %s\n", message.c_str());
    return 1;
}

// What the command line of either build sets. The two default places matter to build-manifest
// only: build takes its sources from paths[0] and overwrites output with paths[1].
struct BuildOptions {
    MeasurementOptions measurement;
    std::string sourcesDirectory = DefaultSourcesDirectory;
    std::string output = DefaultOutputFile;
    std::vector<std::string> paths;
};

// The options both builds take, and for build-manifest also --sources and --output. False on a
// word it does not know.
bool parseBuildOptions(const std::vector<std::string>& args, bool withPlaces, BuildOptions& options)
{
    // Options and paths may come in any order; paths collects the plain words, and the caller
    // checks how many there are.
    for (size_t i = 0; i < args.size(); ++i) {
        // An option that needs a value but is the last word matches no option branch and ends at
        // the "--" test, so "build a b --threads" is refused.
        const bool hasValue = i + 1 < args.size();
        // The ++i consumes the value, which would otherwise be taken for a path on the next round.
        if (args[i] == "--threads" && hasValue)
            options.measurement.threads = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--full-simulation")
            options.measurement.fullSimulation = true;
        else if (withPlaces && args[i] == "--sources" && hasValue)
            options.sourcesDirectory = args[++i];
        else if (withPlaces && args[i] == "--output" && hasValue)
            options.output = args[++i];
        else if (args[i].starts_with("--"))
            return false;
        else
            options.paths.push_back(args[i]);
    }
    return true;
}

// Assembles the tables of the sources and writes their C++ source in place of output.
int assembleAndWrite(const BankSources& sources, const BuildOptions& options, const TableOrigin& origin)
{
    // The time reported covers measuring, assembling and writing, but not the reading of the
    // sources. A steady clock keeps it right when the system time is changed meanwhile.
    const auto began = std::chrono::steady_clock::now();
    AssembledTables tables;
    std::string error;
    // Assembling comes before the output is touched, so clashing pins or a gap leave an existing
    // file as it was.
    if (!assembleTables(sources, options.measurement, tables, error))
        return fail(error);
    if (!replaceWholeFile(options.output, bankDataSource(tables, origin), error))
        return fail(error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The summary goes to standard error because output may be /dev/stdout, where it would mix
    // with the C++ source.
    std::fprintf(stderr, "tonvex-banks: %zu pairs, %zu entries, %zu instruments measured, %.1f s\n",
                 tables.pairs.size(), tables.entries.size(), tables.measuredCount, seconds);
    return 0;
}

int build(const std::vector<std::string>& args)
{
    BuildOptions options;
    // Passing false makes --sources and --output unknown words here, as both places are given as
    // paths.
    if (!parseBuildOptions(args, false, options) || options.paths.size() != 2) {
        printUsage();
        return 1;
    }
    options.output = options.paths[1];
    BankSources sources;
    std::string error;
    if (!readBankSources(options.paths[0] + "/" + SourcesMainFile, sources, error))
        return fail(error);
    // The empty origin stands for tables that no manifest contributed to.
    return assembleAndWrite(sources, options, {});
}

int buildManifest(const std::vector<std::string>& args)
{
    BuildOptions options;
    if (!parseBuildOptions(args, true, options) || options.paths.size() != 1) {
        printUsage();
        return 1;
    }
    BankManifest manifest;
    BankSources sources;
    std::vector<std::string> notes;
    std::string error;
    // The order matters: placing changes the sources, so they must have been read first. The chain
    // stops at the first failure, so error holds that step's message and half-changed sources
    // never reach assembleAndWrite.
    if (!readBankManifest(options.paths[0], manifest, error) ||
        !readBankSources(options.sourcesDirectory + "/" + SourcesMainFile, sources, error) ||
        !placeManifestBanks(manifest, sources, notes, error))
        return fail(error);
    // Printed ahead of the measuring, so the notes appear even when assembling or writing then
    // fails.
    for (const std::string& note : notes)
        std::fprintf(stderr, "tonvex-banks: %s\n", note.c_str());
    // The origin hands the manifest's file name and its banks to the writer of the C++ source.
    return assembleAndWrite(sources, options, {manifest.fileName, manifest.banks()});
}

int importGenmidi(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        printUsage();
        return 1;
    }
    std::vector<uint8_t> file;
    std::string error;
    // The whole file is held in memory, up to the limit for input files, since the reader works on
    // its bytes and not on a stream.
    if (!readWholeFile(args[0], LargestInputFileBytes, file, error))
        return fail(error);
    BankFileContents contents;
    BankFormatError fault;
    // Format errors arrive in their own type and are turned into a message here; the path goes
    // along as the name of the file.
    if (!readGenmidiFile(file, args[0], contents, fault))
        return fail(fault.text());
    // The output is opened only after the input was read and converted, so a bad bank leaves an
    // older text file alone. The input path also becomes the origin named in the header comment.
    if (!replaceWholeFile(args[1], genmidiSourceText(contents, args[0]), error))
        return fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const ProgramArguments arguments(argc, argv);
    argc = arguments.argc;
    argv = arguments.argv;
    // Drops the program name. With an argc of 0 there is none to drop, and starting at argv + 1
    // would put the start of the range behind its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ignoreClosedPipes();
    // These three count only as the sole word: "--help build" passes them by, matches no command
    // below and ends in the usage text with exit code 1.
    if (args.size() == 1 && args[0] == "--text")
        return printText(compiledTablesText());
    if (args.size() == 1 && args[0] == "--help")
        return printText(Usage);
    if (args.size() == 1 && args[0] == "--version")
        return printText(std::string("tonvex-banks ") + tonvex_version() + "\n");
    // Without arguments the command is empty, which equals none of the names below.
    const std::string command = args.empty() ? "" : args[0];
    // The words after the command; the test keeps the start from passing the end when there are
    // none.
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (command == "build")
        return build(rest);
    if (command == "build-manifest")
        return buildManifest(rest);
    if (command == "import-genmidi")
        return importGenmidi(rest);
    // Reached without arguments, with an unknown command, or with extra words after --text, --help
    // or --version.
    printUsage();
    return 1;
}
