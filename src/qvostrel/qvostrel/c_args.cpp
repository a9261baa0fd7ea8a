/*
 * Turns host C strings into optional text: a plain argument with bad bytes yields an error, while
 * unusable options simply yield no value.
 */
#include "qvostrel/c_args.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace qvostrel {

ostrel::Result<std::optional<std::string>> c_string_arg_to_string(const char* text) {
    if (text == nullptr) return std::optional<std::string>{};
    std::string_view bytes(text);
    if (auto valid = ostrel::utf8::validate(bytes); !valid) {
        ostrel::Error error = std::move(valid).error();
        error.add_context("non-UTF-8 string argument");
        return ostrel::fail(std::move(error));
    }
    std::string_view trimmed = ostrel::utf8::trim(bytes);
    if (trimmed.empty()) return std::optional<std::string>{};
    return std::optional<std::string>(std::string(trimmed));
}

std::optional<std::string> savedata_game_root_from_options(const char* options_json) {
    if (options_json == nullptr) return std::nullopt;
    std::string_view text(options_json);
    if (text.empty() || !ostrel::utf8::is_valid(text)) return std::nullopt;
    // Malformed JSON gives a discarded value here instead of throwing; it is not an object, so the
    // next check also covers parse failures.
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find("game_root");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    const auto& root = it->get_ref<const std::string&>();
    if (root.find('\0') != std::string::npos) return std::nullopt;
    return root;
}

}  // namespace qvostrel
