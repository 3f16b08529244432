// tonvex-banks: the bank compiler. It turns the bank sources (fm/banks/sources) into the constant
// tables of fm/banks/generated/BankData.cpp or into a bank file, builds them with the banks a
// manifest takes from game files, imports DMX GENMIDI banks into source text, and prints the tables
// compiled into it or a bank file's.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fm/banks/BankFile.h"
#include "platform/desktop/capture/StandardOutput.h"
#include "platform/desktop/main/ProgramArguments.h"
#include "tonvex/tonvex.h"
#include "tools/banks/BankDataWriter.h"
#include "tools/banks/BankFormatOp2.h"
#include "tools/banks/BankManifest.h"
#include "tools/banks/BankSetSources.h"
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
    "  tonvex-banks --text [<bank-file>]\n"
    "      print the tables built into this program, or those of a bank file\n"
    "  tonvex-banks build [--threads N] [--full-simulation] <sources-dir> <output.cpp>\n"
    "  tonvex-banks build [--threads N] [--full-simulation] <sources-dir> --bank-file FILE\n"
    "      compile <sources-dir>/banks.txt and what it includes into the tables' C++ source,\n"
    "      or into a bank file that the programs load with --bank-file\n"
    "  tonvex-banks build-manifest <manifest> [--sources DIR] [--output FILE] [--bank-file FILE]\n"
    "                              [--threads N] [--full-simulation]\n"
    "      the same, with the banks the manifest names taken from your own game files\n"
    "      (DIR defaults to fm/banks/sources, or without one to the tables built into this\n"
    "      program; FILE to fm/banks/generated/BankData.cpp unless a bank file is asked)\n"
    "  tonvex-banks import-genmidi <file.wad | file.op2> <output.txt>\n"
    "      write a DMX GENMIDI bank (a WAD's GENMIDI lump or an OP2 file) as bank source text\n"
    "  tonvex-banks --help, --version\n";

void printUsage()
{
    std::fputs(Usage, stderr);
}

// Help, version and --text: text on standard output, checked as every program checks it.
int printText(const std::string& text)
{
    const int failure = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : errno;
    return closeStandardOutput("tonvex-banks", failure) ? 0 : 1;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "tonvex-banks: %s\n", message.c_str());
    return 1;
}

struct BuildOptions {
    MeasurementOptions measurement;
    std::string sourcesDirectory = DefaultSourcesDirectory;
    std::string output;    // the C++ source, if any
    std::string bankFile;  // the bank file, if any
    bool sourcesGiven = false;
    std::vector<std::string> paths;
};

// The options both builds take (with --bank-file), and for build-manifest also --sources and
// --output. False on a word it does not know.
bool parseBuildOptions(const std::vector<std::string>& args, bool withPlaces, BuildOptions& options)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--threads" && hasValue)
            options.measurement.threads = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--full-simulation")
            options.measurement.fullSimulation = true;
        else if (args[i] == "--bank-file" && hasValue)
            options.bankFile = args[++i];
        else if (withPlaces && args[i] == "--sources" && hasValue) {
            options.sourcesDirectory = args[++i];
            options.sourcesGiven = true;
        }
        else if (withPlaces && args[i] == "--output" && hasValue)
            options.output = args[++i];
        else if (args[i].starts_with("--"))
            return false;
        else
            options.paths.push_back(args[i]);
    }
    return true;
}

// Assembles the tables of the sources and writes their C++ source in place of output, and a bank
// file with these names in place of bankFile, for those asked.
int assembleAndWrite(const BankSources& sources, const BuildOptions& options, const TableOrigin& origin,
                     const std::array<std::string, BankCount>& names)
{
    const auto began = std::chrono::steady_clock::now();
    AssembledTables tables;
    std::string error;
    if (!assembleTables(sources, options.measurement, tables, error))
        return fail(error);
    if (!options.output.empty() && !replaceWholeFile(options.output, bankDataSource(tables, origin), error))
        return fail(error);
    if (!options.bankFile.empty()) {
        const std::vector<uint8_t> bytes = bankFileBytes(bankSetOf(tables, names));
        if (!replaceWholeFile(options.bankFile, std::string(bytes.begin(), bytes.end()), error))
            return fail(error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "tonvex-banks: %zu pairs, %zu entries, %zu instruments measured, %.1f s\n",
                 tables.pairs.size(), tables.entries.size(), tables.measuredCount, seconds);
    return 0;
}

// The names of the built-in banks, which the sources do not hold.
std::array<std::string, BankCount> builtInNames()
{
    std::array<std::string, BankCount> names;
    for (uint32_t bank = 0; bank < BankCount; ++bank)
        names[bank] = builtInBanks().names[bank];
    return names;
}

int build(const std::vector<std::string>& args)
{
    BuildOptions options;
    if (!parseBuildOptions(args, false, options) || options.paths.size() != (options.bankFile.empty() ? 2u : 1u)) {
        printUsage();
        return 1;
    }
    if (options.paths.size() == 2)
        options.output = options.paths[1];
    BankSources sources;
    std::string error;
    if (!readBankSources(options.paths[0] + "/" + SourcesMainFile, sources, error))
        return fail(error);
    return assembleAndWrite(sources, options, {}, builtInNames());
}

bool isFile(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int buildManifest(const std::vector<std::string>& args)
{
    BuildOptions options;
    if (!parseBuildOptions(args, true, options) || options.paths.size() != 1) {
        printUsage();
        return 1;
    }
    // Without a sources folder (an installed tonvex-banks) the build starts from the built-in tables.
    const std::string mainFile = options.sourcesDirectory + "/" + SourcesMainFile;
    const bool fromBuiltIn = !options.sourcesGiven && !isFile(mainFile);
    if (options.output.empty() && options.bankFile.empty()) {
        if (fromBuiltIn)
            return fail("no " + mainFile + " here to rebuild the program from: give --bank-file FILE, or --sources DIR");
        options.output = DefaultOutputFile;
    }
    BankManifest manifest;
    BankSources sources;
    std::vector<std::string> notes;
    std::string error;
    if (!readBankManifest(options.paths[0], manifest, error))
        return fail(error);
    if (fromBuiltIn)
        sources = sourcesOfBankSet(builtInBanks());
    else if (!readBankSources(mainFile, sources, error))
        return fail(error);
    if (!placeManifestBanks(manifest, sources, notes, error))
        return fail(error);
    if (fromBuiltIn)
        std::fprintf(stderr, "tonvex-banks: no %s here: the banks the manifest does not name are those built into "
                             "tonvex-banks\n", mainFile.c_str());
    for (const std::string& note : notes)
        std::fprintf(stderr, "tonvex-banks: %s\n", note.c_str());
    std::array<std::string, BankCount> names = builtInNames();
    for (const BankName& name : manifest.names) {
        names[name.bank] = name.text;
        if (options.bankFile.empty())
            std::fprintf(stderr, "tonvex-banks: %s:%zu: a bank's name reaches bank files only; the program's own are "
                                 "in fm/banks/BankNames.cpp\n", manifest.fileName.c_str(), name.lineNumber);
    }
    return assembleAndWrite(sources, options, {manifest.fileName, manifest.banks()}, names);
}

int importGenmidi(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        printUsage();
        return 1;
    }
    std::vector<uint8_t> file;
    std::string error;
    if (!readWholeFile(args[0], LargestInputFileBytes, file, error))
        return fail(error);
    BankFileContents contents;
    BankFormatError fault;
    if (!readGenmidiFile(file, args[0], contents, fault))
        return fail(fault.text());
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
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ignoreClosedPipes();
    if ((args.size() == 1 || args.size() == 2) && args[0] == "--text") {
        std::unique_ptr<LoadedBanks> loaded;
        if (args.size() == 2) {
            std::string error;
            loaded = loadBankFile(args[1].c_str(), error);
            if (!loaded)
                return fail(error);
        }
        return printText(tablesText(loaded ? loaded->set : builtInBanks()));
    }
    if (args.size() == 1 && args[0] == "--help")
        return printText(Usage);
    if (args.size() == 1 && args[0] == "--version")
        return printText(std::string("tonvex-banks ") + tonvex_version() + "\n");
    const std::string command = args.empty() ? "" : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (command == "build")
        return build(rest);
    if (command == "build-manifest")
        return buildManifest(rest);
    if (command == "import-genmidi")
        return importGenmidi(rest);
    printUsage();
    return 1;
}
