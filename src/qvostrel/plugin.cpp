// The library's C boundary: the descriptor, the exported functions and the entry
// points that need no session. Every entry point contains every exception: nothing
// ever unwinds into the host.

#include <cstdint>
#include <string>
#include <utility>

#include "c_args.hpp"
#include "last_error.hpp"
#include "qvostrel/qvostrel.h"

namespace qvostrel {
namespace {

constexpr const char kEngineId[] = QVOSTREL_ENGINE_ID;
// One static text: the descriptor's version_text and qvostrel_version() return the
// same address.
constexpr const char kVersionText[] = "qvostrel 0.1.0 (ostrel 0.9.10)";

// Zero-initialised; filled once by fill_plugin_descriptor. The reserved word and the
// slots of entry points this library does not provide stay 0.
PluginDescriptor g_descriptor;

// Runs `body`, turning any exception into the entry point's failure value.
template <typename R, typename F>
R contain(R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return failure;
    }
}

int32_t inspect_game(const char* game_root, char* out, size_t size) noexcept {
    return contain<int32_t>(-1, [&] {
        clear_last_error();
        set_last_error_str("game inspection is not available in this build");
        return int32_t{-1};
    });
}

int32_t inspect_savedata(const uint8_t* save_bytes, size_t save_size, const char* game_root, char* out,
                         size_t size) noexcept {
    return contain<int32_t>(0, [&] {
        clear_last_error();
        if (save_bytes == nullptr || save_size == 0) {
            set_last_error_str("empty save file");
            return int32_t{0};
        }
        set_last_error_str("save data inspection is not available in this build");
        return int32_t{0};
    });
}

const char* last_error_text(PluginHandle* handle) noexcept {
    // Handles come only from the create entry point, which this build does not
    // provide, so every query answers from the process last error.
    (void)handle;
    return contain<const char*>("", [] { return publish_last_error_text(process_last_error().value_or("")); });
}

}  // namespace
}  // namespace qvostrel

extern "C" {

static int32_t plugin_inspect_game(const char* game_root, const void* /*reserved*/, char* out,
                                   size_t size) noexcept {
    return qvostrel::inspect_game(game_root, out, size);
}

static int32_t plugin_inspect_savedata(const uint8_t* save_bytes, size_t save_size, const char* options_json,
                                       char* out, size_t size) noexcept {
    return qvostrel::contain<int32_t>(0, [&] {
        std::optional<std::string> game_root = qvostrel::savedata_game_root_from_options(options_json);
        return qvostrel::inspect_savedata(save_bytes, save_size, game_root ? game_root->c_str() : nullptr, out,
                                          size);
    });
}

static const char* plugin_last_error(PluginHandle* handle) noexcept { return qvostrel::last_error_text(handle); }

static void fill_plugin_descriptor() noexcept {
    PluginDescriptor& d = qvostrel::g_descriptor;
    d.descriptor_version = QVOSTREL_DESCRIPTOR_VERSION;
    d.engine_id = qvostrel::kEngineId;
    d.version_text = qvostrel::kVersionText;
    d.abi_word_1 = 1;
    d.abi_word_2 = 1;
    d.inspect_game = plugin_inspect_game;
    d.inspect_savedata = plugin_inspect_savedata;
    d.last_error = plugin_last_error;
}

QVOSTREL_EXPORT const PluginDescriptor* qv_android_engine_plugin_v1(void) {
    // A function-local static is a one-time initialiser: concurrent first callers
    // wait until the record is filled.
    static const bool filled = (fill_plugin_descriptor(), true);
    (void)filled;
    return &qvostrel::g_descriptor;
}

QVOSTREL_EXPORT int32_t qvostrel_abi_version(void) { return QVOSTREL_ABI_VERSION; }

QVOSTREL_EXPORT const char* qvostrel_version(void) { return qvostrel::kVersionText; }

QVOSTREL_EXPORT int32_t qvostrel_inspect_game(const char* game_root, char* out, size_t size) {
    return qvostrel::inspect_game(game_root, out, size);
}

QVOSTREL_EXPORT int32_t qvostrel_inspect_savedata(const uint8_t* save_bytes, size_t save_size,
                                                  const char* game_root, char* out, size_t size) {
    return qvostrel::inspect_savedata(save_bytes, save_size, game_root, out, size);
}

QVOSTREL_EXPORT int32_t qv_android_copy_text_layout_v1(PluginHandle* handle, uint64_t* digest, char* out,
                                                       size_t size) {
    if (handle == nullptr) return -1;
    return qvostrel::contain<int32_t>(-1, [] {
        qvostrel::set_last_error_str("text layout is not available in this build");
        return int32_t{-1};
    });
}

}  // extern "C"
