// libFuzzer target: the first byte picks a bank format, the rest is the file. Every reader must
// either refuse the bytes with an error and nothing read, or produce instruments that the tables
// can hold. Any crash, read outside the bytes, hang or undefined behaviour is a bug.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/banks/BankFormatReader.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr size_t FormatCount = std::size(AllBankFormats);
    const BankFormat format = AllBankFormats[data[0] % FormatCount];
    // A copy of exactly the file's size, so that a read past its end is caught.
    const std::vector<uint8_t> file(data + 1, data + size);
    BankFileContents contents;
    BankFormatError error;
    if (!readBankFile(format, file, "fuzz", contents, error)) {
        check(contents.records.empty() && contents.remarks.empty());
        check(!error.message.empty());
        return 0;
    }
    for (const BankFileRecord& record : contents.records) {
        const SourceInstrument& instrument = record.instrument;
        check(instrument.first.feedbackConnection <= 0x0F);
        check(!instrument.fourOp || (instrument.second.feedbackConnection <= 0x0F &&
                                     !samePair(instrument.first, instrument.second)));
        check(!record.slot || *record.slot < 256);
        check(record.offset < file.size());
    }
    return 0;
}
