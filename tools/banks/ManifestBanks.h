#pragma once
#include <string>
#include <vector>

#include "tools/banks/BankManifest.h"
#include "tools/banks/BankSources.h"

// Puts the instruments of the files a manifest names into their banks. Every bank the manifest
// names starts empty (each slot plays BlankInstrument until a line fills it); the lines then fill
// it in order, a later line replacing what an earlier one put into a slot. A format that files its
// instruments by number (gtl, op2, hmi, hmi-drums, ibk, ibk-drums) gives each instrument of the
// line's part its own slot when that lies in the range; bnk and sbi, which do not, fill the
// range's slots in file order. An op2 file may also be a WAD with a GENMIDI lump.
//
// Banks the manifest does not name keep what the sources give them. The placed instruments have
// no durations and no pins: they are measured as the sources' own are.
//
// False on the first file that cannot be read ("path: offset N: why (manifest:line)") or a line that
// fills no slot ("manifest:line: why"); sources is then half changed and must not be used. notes
// gets a line for each manifest line and each thing a reader could not hold exactly.
bool placeManifestBanks(const BankManifest& manifest, BankSources& sources, std::vector<std::string>& notes,
                        std::string& error);
