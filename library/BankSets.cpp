// The C interface's bank sets: a bank file opened once and shared by the players that use it.
#include <cstring>
#include <new>
#include <string>

#include "library/TonvexPlayer.h"

namespace {

// Turns a bank file, from a path or from memory, into a handle that players can be opened on. Both
// open functions take the same steps: clear the message, null the output, check the arguments,
// parse, then either copy out the parser's error or wrap the banks in a handle. The handle is
// written only on success, so a failed call leaves null there. Name lookup serves loaded sets and
// the built-in one alike.
void copyMessage(const std::string& text, char* message, size_t size)
{
    if (!message || size == 0)
        return;
    // One byte is kept for the terminator: ten characters into a buffer of four copy three and end
    // at index 3.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

int handOut(std::unique_ptr<LoadedBanks> loaded, tonvex_banks** banks)
{
    // If an allocation fails here, the output is still null and the caller's catch reports it.
    auto handle = std::make_unique<tonvex_banks>();
    handle->loaded = std::move(loaded);
    *banks = handle.release();
    return TONVEX_OK;
}

} // namespace

extern "C" {

int tonvex_banks_open_file(const char* path, tonvex_banks** banks, char* message, size_t message_size)
{
    copyMessage("", message, message_size);
    if (!banks)
        return TONVEX_EINVAL;
    *banks = nullptr;
    if (!path)
        return TONVEX_EINVAL;
    try {
        std::string error;
        bool unreadable = false;
        std::unique_ptr<LoadedBanks> loaded = loadBankFile(path, error, &unreadable);
        if (!loaded) {
            copyMessage(error, message, message_size);
            // A file that could not be read is told apart from one that was read but rejected.
            return unreadable ? TONVEX_EREAD : TONVEX_EBANKS;
        }
        return handOut(std::move(loaded), banks);
    } catch (const std::bad_alloc&) {
        copyMessage(tonvex_strerror(TONVEX_ENOMEM), message, message_size);
        return TONVEX_ENOMEM;
    }
}

int tonvex_banks_open_memory(const void* data, size_t size, tonvex_banks** banks, char* message,
                             size_t message_size)
{
    copyMessage("", message, message_size);
    if (!banks)
        return TONVEX_EINVAL;
    *banks = nullptr;
    // Null with size zero passes on to the parser as empty input.
    if (!data && size > 0)
        return TONVEX_EINVAL;
    try {
        std::string error;
        std::unique_ptr<LoadedBanks> loaded = parseBankFile(static_cast<const uint8_t*>(data), size, error);
        if (!loaded) {
            copyMessage(error, message, message_size);
            return TONVEX_EBANKS;
        }
        return handOut(std::move(loaded), banks);
    } catch (const std::bad_alloc&) {
        copyMessage(tonvex_strerror(TONVEX_ENOMEM), message, message_size);
        return TONVEX_ENOMEM;
    }
}

void tonvex_banks_close(tonvex_banks* banks)
{
    // A player opened on the set holds its own share of the banks, so they outlive this handle
    // while it needs them.
    delete banks;
}

const char* tonvex_banks_name(const tonvex_banks* banks, int bank)
{
    if (bank < 0 || bank >= static_cast<int>(BankCount))
        return nullptr;
    return (banks ? banks->loaded->set : builtInBanks()).names[bank];
}

} // extern "C"
