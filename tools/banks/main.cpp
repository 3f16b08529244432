// tonvex-banks: the bank compiler. It turns the bank sources (fm/banks/sources) into the constant
// tables of fm/banks/generated/BankData.cpp, imports DMX GENMIDI banks into source text, and prints
// the tables compiled into it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/banks/BankDataWriter.h"
#include "tools/banks/BankSources.h"
#include "tools/banks/GenmidiImport.h"
#include "tools/banks/TableAssembly.h"
#include "tools/banks/TableText.h"
#include "tools/banks/WadLumps.h"

namespace {

constexpr const char* SourcesMainFile = "banks.txt";

void printUsage()
{
    std::fputs("usage:\n"
               "  tonvex-banks --text\n"
               "      print the tables built into this program\n"
               "  tonvex-banks build [--threads N] [--full-simulation] <sources-dir> <output.cpp>\n"
               "      compile <sources-dir>/banks.txt and what it includes into the tables' C++ source\n"
               "  tonvex-banks import-genmidi <file.wad | file.op2> <output.txt>\n"
               "      write a DMX GENMIDI bank (a WAD's GENMIDI lump or an OP2 file) as bank source text\n",
               stderr);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int build(const std::vector<std::string>& args)
{
    MeasurementOptions options;
    std::vector<std::string> paths;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--threads" && i + 1 < args.size()) {
            options.threads = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else if (args[i] == "--full-simulation") {
            options.fullSimulation = true;
        } else if (args[i].starts_with("--")) {
            printUsage();
            return 1;
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2) {
        printUsage();
        return 1;
    }
    const auto began = std::chrono::steady_clock::now();
    BankSources sources;
    std::string error;
    if (!readBankSources(paths[0] + "/" + SourcesMainFile, sources, error)) {
        std::fprintf(stderr, "tonvex-banks: %s\n", error.c_str());
        return 1;
    }
    AssembledTables tables;
    if (!assembleTables(sources, options, tables, error)) {
        std::fprintf(stderr, "tonvex-banks: %s\n", error.c_str());
        return 1;
    }
    if (!writeWholeFile(paths[1], bankDataSource(tables))) {
        std::fprintf(stderr, "tonvex-banks: cannot write %s\n", paths[1].c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "tonvex-banks: %zu pairs, %zu entries, %zu instruments measured, %.1f s\n",
                 tables.pairs.size(), tables.entries.size(), tables.measuredCount, seconds);
    return 0;
}

int importGenmidi(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        printUsage();
        return 1;
    }
    std::vector<uint8_t> file;
    if (!readWholeFile(args[0], file)) {
        std::fprintf(stderr, "tonvex-banks: cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::span<const uint8_t> lump(file);
    std::string error;
    if (file.size() >= 4 && (std::memcmp(file.data(), "IWAD", 4) == 0 || std::memcmp(file.data(), "PWAD", 4) == 0) &&
        !findWadLump(file, "GENMIDI", lump, error)) {
        std::fprintf(stderr, "tonvex-banks: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    std::vector<GenmidiInstrument> instruments;
    if (!readGenmidi(lump, instruments, error)) {
        std::fprintf(stderr, "tonvex-banks: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    if (!writeWholeFile(args[1], genmidiSourceText(instruments, args[0]))) {
        std::fprintf(stderr, "tonvex-banks: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.size() == 1 && args[0] == "--text") {
        const std::string text = compiledTablesText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "build")
        return build({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "import-genmidi")
        return importGenmidi({args.begin() + 1, args.end()});
    printUsage();
    return 1;
}
