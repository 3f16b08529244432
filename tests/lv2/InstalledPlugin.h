#pragma once
#include <lilv/lilv.h>

#include <cstdlib>
#include <string>

#include "lv2/PluginPorts.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

// The plugin as a host finds it: the build's bundle installed with `cmake --install` into a
// scratch prefix and found by lilv through LV2_PATH.
struct InstalledPlugin {
    ScratchFolder prefix;
    std::string lv2Path;
    std::string failure;  // empty when the plugin was found
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    InstalledPlugin()
    {
        const ProgramRun install = runProgramAt(TONVEX_CMAKE, {"--install", TONVEX_BINARY_DIR, "--prefix",
                                                               prefix.path.string(), "--component", "lv2"});
        if (install.status != 0) {
            failure = "cmake --install failed: " + install.output + install.errors;
            return;
        }
        lv2Path = prefix.file("lib/lv2");
        setenv("LV2_PATH", lv2Path.c_str(), 1);
        world = lilv_world_new();
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, PluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (!plugin)
            failure = std::string("no plugin ") + PluginUri + " under " + lv2Path;
    }
    ~InstalledPlugin() { lilv_world_free(world); }
    InstalledPlugin(const InstalledPlugin&) = delete;
    InstalledPlugin& operator=(const InstalledPlugin&) = delete;
};
