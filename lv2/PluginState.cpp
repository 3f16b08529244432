// The plugin's state as the host keeps it in its sessions: the bank file's path. The controls
// are ports, which the host keeps itself.
#include <cstdlib>
#include <cstring>
#include <string>

#include <lv2/core/lv2_util.h>

#include "lv2/TonvexPlugin.h"

namespace {

// A path the host made: given back through its own free_path where it has one.
void freeHostPath(const LV2_State_Free_Path* freePath, char* path)
{
    if (freePath)
        freePath->free_path(freePath->handle, path);
    else
        std::free(path);
}

} // namespace

LV2_State_Status TonvexPlugin::saveState(LV2_State_Store_Function store, LV2_State_Handle handle,
                                         const LV2_Feature* const* features)
{
    std::string path;
    {
        const std::lock_guard<std::mutex> held(savedLock);
        path = savedPath;
    }
    if (path.empty())
        return LV2_STATE_SUCCESS;
    // Where the host maps paths, it keeps the file with the session as it sees fit.
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
    char* abstract = mapPath ? mapPath->abstract_path(mapPath->handle, path.c_str()) : nullptr;
    const char* stored = abstract ? abstract : path.c_str();
    const LV2_State_Status status = store(handle, uris.bankFile, stored, std::strlen(stored) + 1, uris.atomPath,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (abstract)
        freeHostPath(freePath, abstract);
    return status;
}

LV2_State_Status TonvexPlugin::restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                            const LV2_Feature* const* features)
{
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const auto* value = static_cast<const char*>(retrieve(handle, uris.bankFile, &size, &type, &flags));
    std::string path;
    if (value && type == uris.atomPath && size > 0 && size <= MaxBankPathBytes && std::memchr(value, 0, size)) {
        const auto* mapPath = static_cast<const LV2_State_Map_Path*>(lv2_features_data(features, LV2_STATE__mapPath));
        const auto* freePath =
            static_cast<const LV2_State_Free_Path*>(lv2_features_data(features, LV2_STATE__freePath));
        char* absolute = mapPath ? mapPath->absolute_path(mapPath->handle, value) : nullptr;
        path = absolute ? absolute : value;
        if (absolute)
            freeHostPath(freePath, absolute);
    }
    // A state without a bank file plays the built-in banks. Not in the audio thread: the file is read here.
    tonvex_banks* loaded = nullptr;
    if (!path.empty()) {
        char message[512];
        if (path.size() >= MaxBankPathBytes ||
            tonvex_banks_open_file(path.c_str(), &loaded, message, sizeof message) != TONVEX_OK) {
            lv2_log_error(&logger, "tonvex: %s (the banks stay as they were)\n",
                          path.size() >= MaxBankPathBytes ? "the bank file's path is too long" : message);
            return LV2_STATE_SUCCESS;
        }
    }
    {
        const std::lock_guard<std::mutex> held(savedLock);
        savedPath = path;
    }
    adoptBanks(loaded, path.c_str());
    return LV2_STATE_SUCCESS;
}
