#pragma once
// The tables a host shares with the engine, compiled into both: the keys of the JSON
// options text read at create, and the font files looked for in the host's font
// folder. The engine reads options only through this table, so what a host lists or
// checks is what the engine reads. Header-only, without engine types.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvostrel {

enum class CreateOptionKey : uint8_t {
    Language,
    BackingScale,
    RenderResolution,
    RenderResolutionCamel,
    SkipIntro,
    SkipMovies,
    Corvaline,
    ModRoot,
    CustomFontPath,
    CustomFontPolicy,
    StartScene,
};

struct CreateOptionInfo {
    CreateOptionKey key;
    std::string_view name;
    std::string_view accepts;  // the values read, in a host's words
};

inline constexpr std::array<CreateOptionInfo, 11> kCreateOptions = {{
    {CreateOptionKey::Language, "language",
     "\"ja\", \"en\", \"zc\" (simplified Chinese), \"zt\" (traditional Chinese), \"auto\"; or -1 .. 3"},
    {CreateOptionKey::BackingScale, "backing_scale", "a render scale 0.5 .. 2.0, or a render_resolution word"},
    {CreateOptionKey::RenderResolution, "render_resolution",
     "\"720p\", \"1080p\", \"1440p\", \"4k\" (and \"half\", \"high\", \"2x\", ...) or a scale as text"},
    {CreateOptionKey::RenderResolutionCamel, "renderResolution", "as render_resolution, read when that is absent"},
    {CreateOptionKey::SkipIntro, "skip_intro", "true or false: start at the title, past the logos and cards"},
    {CreateOptionKey::SkipMovies, "skip_movies", "true or false: skip the movies"},
    {CreateOptionKey::Corvaline, "corvaline", "true, false or \"auto\": the fan-translation mode"},
    {CreateOptionKey::ModRoot, "mod_root", "a folder whose files replace the game's"},
    {CreateOptionKey::CustomFontPath, "custom_font_path", "a font file drawn before the game's fonts"},
    {CreateOptionKey::CustomFontPolicy, "custom_font_policy", "\"force\": the custom font draws every character"},
    {CreateOptionKey::StartScene, "start_scene",
     "a scene by name or number, optionally \":LABEL\"; the game starts there instead of at its title"},
}};

// The key's name; the table is in the enum's order.
constexpr std::string_view create_option_name(CreateOptionKey key) {
    return kCreateOptions[static_cast<size_t>(key)].name;
}

constexpr bool create_options_in_enum_order() {
    for (size_t i = 0; i < kCreateOptions.size(); ++i)
        if (static_cast<size_t>(kCreateOptions[i].key) != i) return false;
    return true;
}
static_assert(create_options_in_enum_order());

// Whether `name` is a key the engine reads.
constexpr bool is_create_option(std::string_view name) {
    for (const CreateOptionInfo& o : kCreateOptions)
        if (o.name == name) return true;
    return false;
}

// The files looked for in the host's font folder, in order of preference.
inline constexpr std::array<std::string_view, 7> kFontRootFiles = {
    "Konatu.ttf",  "ume-pmo3.ttf", "KonatuTohaba.ttf", "ume-tmo3.ttf", "NotoSansCJKsc-Regular.otf",
    "NotoSansCJKkr-Regular.otf", "NotoSansCJK-Regular.ttc",
};
// The files looked for in the folder "translation" beside the host's font folder.
inline constexpr std::array<std::string_view, 4> kTranslationFontFiles = {
    "NotoSansCJKsc-Regular.otf", "NotoSansCJKtc-Regular.otf", "NotoSansCJKkr-Regular.otf",
    "NotoSansCJK-Regular.ttc",
};

}  // namespace qvostrel
