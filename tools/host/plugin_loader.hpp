#pragma once
// Loads the engine plug-in with dlopen and resolves its exported functions. The host
// knows the library only through the public header.

#include <expected>
#include <filesystem>
#include <string>

#include "qvostrel/qvostrel.h"

namespace host {

struct PluginApi {
    void* library = nullptr;
    decltype(&qv_android_engine_plugin_v1) engine_plugin = nullptr;
    decltype(&qvostrel_abi_version) abi_version = nullptr;
    decltype(&qvostrel_version) version = nullptr;
    decltype(&qvostrel_inspect_game) inspect_game = nullptr;
    decltype(&qvostrel_inspect_savedata) inspect_savedata = nullptr;
    decltype(&qv_android_copy_text_layout_v1) copy_text_layout = nullptr;
    const PluginDescriptor* descriptor = nullptr;
};

// Opens the library, resolves all six exported functions and fetches the descriptor.
// The library stays loaded for the life of the process.
std::expected<PluginApi, std::string> load_plugin(const std::filesystem::path& path);

// The last-error text of the plug-in (for `handle`, or the process's when null);
// "(no error text)" when the plug-in has no last-error entry or reports nothing.
std::string plugin_error_text(const PluginApi& api, PluginHandle* handle);

}  // namespace host
