/*
 * Turns the bytes of a bank file into a LoadedBanks, or into null and an error text. loadBankFile
 * reads a file into memory up to a limit and hands it to parseBankFile, which can also be given
 * bytes directly. Parsing checks the header and the checksum first, then fills the tables in file
 * order while checking their indices, and builds the set that points into them at the end. The
 * first problem found stops the work, and a half-filled result is discarded.
 */
#include "fm/banks/BankFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t ReadChunkBytes = size_t{1} << 16;

// Built byte by byte, so the address need not be aligned: 0x34 0x12 gives 0x1234. The caller makes
// sure that both bytes exist.
uint16_t little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t little32(const uint8_t* bytes)
{
    // Each byte is widened first, since a shift by 24 in int could reach the sign bit.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

std::string number(size_t value)
{
    return std::to_string(value);
}

// Moves through the body, never past `end` (the checksum's start): every read is checked first.
struct BodyReader {
    const uint8_t* data;
    size_t position;
    size_t end;

    // position does not exceed end, so the subtraction cannot wrap, whereas position + count
    // could.
    bool has(size_t count) const { return count <= end - position; }
    // Checks nothing itself: `has` must already have covered the bytes, for this read or for a
    // whole run of reads.
    const uint8_t* take(size_t count)
    {
        const uint8_t* at = data + position;
        position += count;
        return at;
    }
};

// Appends the names in bank order, so that a name's index is its bank number. After a failure the
// names read so far remain in `banks`, which the caller throws away.
bool readNames(BodyReader& body, LoadedBanks& banks, std::string& error)
{
    for (uint32_t bank = 0; bank < BankCount; ++bank) {
        if (!body.has(1)) {
            error = "cut short: the names end before bank " + number(bank) + "'s";
            return false;
        }
        const uint8_t length = *body.take(1);
        if (length == 0) {
            error = "bank " + number(bank) + "'s name is empty";
            return false;
        }
        if (!body.has(length)) {
            error = "cut short: bank " + number(bank) + "'s name runs past the end";
            return false;
        }
        const uint8_t* text = body.take(length);
        // No accepted byte is 0, so the C string taken from the name later holds all of it.
        for (size_t i = 0; i < length; ++i)
            if (!bankNameByte(text[i])) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", text[i]);
                error = "bank " + number(bank) + "'s name holds byte " + byte + ", not printable ASCII";
                return false;
            }
        banks.nameTexts.emplace_back(reinterpret_cast<const char*>(text), length);
    }
    return true;
}

} // namespace

uint32_t bankFileChecksum(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is 1 and 0 otherwise, so the polynomial is applied
        // without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::unique_ptr<LoadedBanks> parseBankFile(const uint8_t* data, size_t size, std::string& error)
{
    if (!data)
        size = 0;
    // No bytes at all are no wrong magic: they are cut short, below. memcmp is never given null.
    if (size > 0 && std::memcmp(data, BankFileMagic, std::min(size, sizeof BankFileMagic)) != 0) {
        error = "not a tonvex bank file";
        return nullptr;
    }
    // Past this check the header and checksum, 24 + 4 = 28 bytes, are known to exist, which the
    // fixed offsets below and the subtraction for `body` rely on.
    if (size < BankFileHeaderBytes + BankFileChecksumBytes) {
        error = "cut short: " + number(size) + " bytes, less than a bank file's header";
        return nullptr;
    }
    const uint16_t version = little16(data + 8);
    if (version != BankFileVersion) {
        error = "bank file version " + number(version) + "; this tonvex reads version " + number(BankFileVersion);
        return nullptr;
    }
    const uint32_t length = little32(data + 20);
    // A difference in either direction is an error: for a stated length of 100, 90 bytes are cut
    // short and 110 have 10 after the end.
    if (length != size) {
        error = length > size ? "cut short: " + number(size) + " of its " + number(length) + " bytes"
                              : number(size - length) + " bytes after its end (it has " + number(length) + ")";
        return nullptr;
    }
    const size_t body = size - BankFileChecksumBytes;
    // Covers the header as well, so the counts below are read only once they have passed it.
    if (bankFileChecksum(data, body) != little32(data + body)) {
        error = "bad checksum: the file is damaged";
        return nullptr;
    }
    const uint16_t bankCount = little16(data + 10);
    const uint16_t slotCount = little16(data + 12);
    const uint16_t pairCount = little16(data + 14);
    const uint16_t entryCount = little16(data + 16);
    if (bankCount != BankCount || slotCount != SlotCount) {
        error = number(bankCount) + " banks of " + number(slotCount) + " slots; a bank file holds " +
                number(BankCount) + " of " + number(SlotCount);
        return nullptr;
    }
    // Both fixed indices must exist, so 190 pairs and 199 entries are the least. The silent pair
    // is looked up by its index further down.
    if (pairCount <= SilentPair || entryCount <= BlankInstrument) {
        error = number(pairCount) + " operator pairs and " + number(entryCount) +
                " instrument entries: too few to hold the silent pair " + number(SilentPair) +
                " and the blank instrument " + number(BlankInstrument);
        return nullptr;
    }
    if (little16(data + 18) != 0) {
        error = "the header's reserved field is not 0";
        return nullptr;
    }
    BodyReader reader{data, BankFileHeaderBytes, body};
    // One check covers every take up to the names. The least counts need 190 * 12 + 199 * 9 +
    // 26624 = 30695 bytes, and as the counts have 16 bits the sum cannot overflow.
    const size_t tableBytes = pairCount * BankFilePairBytes + entryCount * BankFileEntryBytes + BankCount * SlotCount * 2;
    if (!reader.has(tableBytes)) {
        error = "cut short: its tables need " + number(BankFileHeaderBytes + tableBytes) + " bytes before the names";
        return nullptr;
    }

    auto banks = std::make_unique<LoadedBanks>();
    banks->pairs.resize(pairCount);
    for (OperatorPair& pair : banks->pairs) {
        const uint8_t* b = reader.take(BankFilePairBytes);
        pair = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], static_cast<int8_t>(b[11])};
    }
    const OperatorPair& silent = banks->pairs[SilentPair];
    const OperatorPair& builtInSilent = builtInBanks().pairs[SilentPair];
    if (std::memcmp(&silent, &builtInSilent, sizeof silent) != 0) {
        error = "operator pair " + number(SilentPair) + " is not the silent pair";
        return nullptr;
    }
    banks->entries.resize(entryCount);
    for (size_t i = 0; i < entryCount; ++i) {
        const uint8_t* b = reader.take(BankFileEntryBytes);
        InstrumentEntry& entry = banks->entries[i];
        entry = {little16(b), little16(b + 2), b[4], little16(b + 5), little16(b + 7)};
        // Picks the first pair if that is out of range and the second otherwise, so one test
        // covers both. With 200 pairs, 10 and 250 give 250 and fail, while 10 and 20 give 20 and
        // pass.
        const uint16_t beyond = entry.firstPair >= pairCount ? entry.firstPair : entry.secondPair;
        if (beyond >= pairCount) {
            error = "instrument entry " + number(i) + " names operator pair " + number(beyond) + " of " +
                    number(pairCount);
            return nullptr;
        }
    }
    banks->slotValues.resize(BankCount * SlotCount);
    for (size_t i = 0; i < banks->slotValues.size(); ++i) {
        const uint16_t index = little16(reader.take(2));
        if (index >= entryCount) {
            // The flat index splits back into bank and slot: 600 is bank 2, slot 88.
            error = "bank " + number(i / SlotCount) + " slot " + number(i % SlotCount) + " names instrument entry " +
                    number(index) + " of " + number(entryCount);
            return nullptr;
        }
        banks->slotValues[i] = index;
    }
    if (!readNames(reader, *banks, error))
        return nullptr;
    if (reader.position != body) {
        error = number(body - reader.position) + " bytes between the last name and the checksum";
        return nullptr;
    }

    // Comes last because the set points into these vectors and strings: growing one of them
    // afterwards could leave it with dangling pointers.
    const LoadedBanks& tables = *banks;
    banks->set = bankSetOver(
        tables.pairs.data(), tables.pairs.size(), tables.entries.data(), tables.entries.size(),
        [&](uint32_t bank) { return tables.slotValues.data() + bank * SlotCount; },
        [&](uint32_t bank) { return tables.nameTexts[bank].c_str(); });
    return banks;
}

std::unique_ptr<LoadedBanks> loadBankFile(const char* path, std::string& error, bool* unreadable)
{
    // Set before anything can fail and cleared only after the whole read, so each early return in
    // between reports an unreadable file.
    if (unreadable)
        *unreadable = true;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    // Read in chunks up to one byte more than the largest bank file: no size is trusted ahead of its bytes.
    std::vector<uint8_t> bytes;
    bool failed = false;
    // Ends on a short read or once the limit is passed. The limit is 1416199 bytes, so at most 22
    // chunks of 65536 are read.
    while (bytes.size() <= BankFileLargestBytes) {
        const size_t used = bytes.size();
        bytes.resize(used + ReadChunkBytes);
        // Cleared so that a value found after the loop comes from the last read.
        errno = 0;
        const size_t got = std::fread(bytes.data() + used, 1, ReadChunkBytes, file);
        bytes.resize(used + got);
        // A short count means end of file or an error, and ferror tells which.
        if (got < ReadChunkBytes) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    // Saved before fclose, which may change errno itself.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        // EIO stands in when the read failed without setting errno.
        error = std::string(path) + ": " + std::strerror(readError != 0 ? readError : EIO);
        return nullptr;
    }
    if (unreadable)
        *unreadable = false;
    if (bytes.size() > BankFileLargestBytes) {
        error = std::string(path) + ": larger than any bank file";
        return nullptr;
    }
    // An empty file may give a null pointer here, which the parser treats as 0 bytes and reports
    // as cut short.
    std::unique_ptr<LoadedBanks> banks = parseBankFile(bytes.data(), bytes.size(), error);
    if (!banks)
        error = std::string(path) + ": " + error;
    return banks;
}
