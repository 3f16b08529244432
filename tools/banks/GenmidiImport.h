#pragma once
#include <string>

#include "tools/banks/BankFormatReader.h"

// The bank source text for a DMX GENMIDI bank as the OP2 reader gives it: a pair per half, an
// instrument per record and the set "freedoom" that puts them in their slots. Records whose halves
// are all fully attenuated are left out. origin names the file in the header comment.
std::string genmidiSourceText(const BankFileContents& contents, const std::string& origin);
