/*
 * Opens the plug-in library, fills a PluginApi with its exported functions and checks the
 * descriptor before a caller gets to see it. Each failing step ends the load with a text that
 * names the library's path. load_plugin has to succeed first; plugin_error_text then reads error
 * texts through the descriptor it fetched.
 */
#include "plugin_loader.hpp"

#include <dlfcn.h>

namespace host {
namespace {

// Fn is the pointer type of the field to be filled. The cast checks nothing, so the symbol name
// and the field must belong together.
template <typename Fn>
std::expected<Fn, std::string> resolve(void* library, const std::filesystem::path& path, const char* name) {
    // Drops an error text left by an earlier call; failure is judged by the null result below.
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return std::unexpected("plug-in " + path.string() + " does not export " + name);
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

std::expected<PluginApi, std::string> load_plugin(const std::filesystem::path& path) {
    // Never unloaded: the library may keep per-thread state of this process's threads
    // alive, and unloading it would only cut short the diagnostics of tools such as
    // leak checkers.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror also clears it, so the text is fetched once and kept; it may be null.
        const char* why = dlerror();
        return std::unexpected("cannot load plug-in " + path.string() + ": " + (why ? why : "unknown error"));
    }
    PluginApi api;
    api.library = library;
// The return inside leaves load_plugin itself, so the first missing symbol ends the load. The
// macro uses the local names api, library and path, and takes each type from the field.
#define HOST_RESOLVE(field, symbol)                                                       \
    do {                                                                                  \
        auto fn = resolve<decltype(api.field)>(library, path, #symbol);                   \
        if (!fn) return std::unexpected(fn.error());                                      \
        api.field = *fn;                                                                  \
    } while (0)
    HOST_RESOLVE(engine_plugin, qv_android_engine_plugin_v1);
    HOST_RESOLVE(abi_version, qvostrel_abi_version);
    HOST_RESOLVE(version, qvostrel_version);
    HOST_RESOLVE(inspect_game, qvostrel_inspect_game);
    HOST_RESOLVE(inspect_savedata, qvostrel_inspect_savedata);
    HOST_RESOLVE(copy_text_layout, qv_android_copy_text_layout_v1);
#undef HOST_RESOLVE

    api.descriptor = api.engine_plugin();
    if (api.descriptor == nullptr) return std::unexpected("plug-in " + path.string() + " returned no descriptor");
    // The version is compared before other descriptor fields are read, because a different version
    // may lay them out differently.
    if (api.descriptor->descriptor_version != QVOSTREL_DESCRIPTOR_VERSION)
        return std::unexpected("plug-in " + path.string() + " has descriptor version " +
                               std::to_string(api.descriptor->descriptor_version) + ", expected " +
                               std::to_string(QVOSTREL_DESCRIPTOR_VERSION));
    if (api.descriptor->engine_id == nullptr || api.descriptor->version_text == nullptr)
        return std::unexpected("plug-in " + path.string() + " has a descriptor without identity texts");
    return api;
}

// The last_error entry is optional, unlike the identity texts. The text is copied into the result,
// so callers hold no pointer into the plug-in.
std::string plugin_error_text(const PluginApi& api, PluginHandle* handle) {
    if (api.descriptor == nullptr || api.descriptor->last_error == nullptr) return "(no error text)";
    const char* text = api.descriptor->last_error(handle);
    if (text == nullptr || *text == '\0') return "(no error text)";
    return text;
}

}  // namespace host
