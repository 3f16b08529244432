#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/banks/BankFormatReader.h"

// A bank manifest: which of a game owner's own files the banks take their instruments from. One
// statement a line, "#" at the start of a word starts a comment:
//
//   bank N melodic RANGE FORMAT FILE        programs RANGE of bank N from FILE
//   bank N percussion RANGE FORMAT FILE     percussion keys RANGE of bank N from FILE
//   bank N name TEXT                        bank N's name in a bank file (in double quotes when it
//                                           holds blanks; 1 to 255 printable ASCII characters)
//
// RANGE is "all" (0-127) or a list like 0-31,40,48-50; FORMAT a bank format word (gtl, op2, ...);
// FILE a path relative to the manifest's folder, in double quotes when it holds blanks.
struct ManifestLine {
    size_t lineNumber = 0;
    uint32_t bank = 0;
    BankRole part = BankRole::Melodic;
    std::string rangeText;        // as written, for messages
    std::vector<uint16_t> slots;  // the bank slots of the range, ascending: program p or 128 + key k
    BankFormat format = BankFormat::DmxOp2;
    std::string fileName;         // as written
    std::string path;             // the file, found from the manifest's folder

    // "my-banks.txt:4"
    std::string where(const std::string& manifestName) const;
};

struct BankName {
    size_t lineNumber = 0;
    uint32_t bank = 0;
    std::string text;
};

struct BankManifest {
    std::string fileName;
    std::vector<ManifestLine> lines;
    std::vector<BankName> names;  // in the manifest's order: a later name of a bank wins

    // The banks the lines name, ascending, each once.
    std::vector<uint32_t> banks() const;
};

// Reads a manifest file. False, with "file:line: message" (or "file: message"), on the first error.
bool readBankManifest(const std::string& path, BankManifest& manifest, std::string& error);

// The same from text in memory; FILE names are taken relative to directory.
bool readBankManifestText(const std::string& text, const std::string& fileName, const std::string& directory,
                          BankManifest& manifest, std::string& error);
