#pragma once
// Values of the titles' data that the engine does not derive from the data itself.
// Each is a named default here; the title tables of a variant
// (title_tables_<variant>.json, "settings") may replace it.

#include <cstdint>

#include "format/font_container.hpp"

namespace ostrel::format {

// Every byte of a decompressed scene script is XOR-ed with this key to give the
// plain script text. The titles' own key comes from the title tables.
inline constexpr uint8_t kSceneScriptXorKey = 0xFF;

struct TitleSettings {
    uint8_t scene_script_xor_key = kSceneScriptXorKey;
    // The console font container's constants (defaults in FontContainerSettings).
    FontContainerSettings font_container;

    bool operator==(const TitleSettings&) const = default;
};

}  // namespace ostrel::format
