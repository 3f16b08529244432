#pragma once
#include <string>

#include "tools/banks/TableAssembly.h"

// The C++ source that defines the tables (the committed fm/banks/generated/BankData.cpp).
std::string bankDataSource(const AssembledTables& tables);
