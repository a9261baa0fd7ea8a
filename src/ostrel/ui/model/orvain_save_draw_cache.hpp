#pragma once
// What the save and load page's drawing keeps between frames: the info panel's message
// as glyph items, laid out once for its slot, text, language and text scale, so a steady
// frame allocates nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "render/types.hpp"

namespace ostrel::ui {

struct OrvainSaveDrawCache {
    // What the kept message items were laid out for.
    struct MessageKey {
        int64_t slot = -1;
        uint64_t language = 0;
        float text_scale = 0;
        float y = 0;       // the panel's height, which follows the fade
        float alpha = 0;
        float size_factor = 0;
        uint8_t marker_state = 0;
        bool emphasis = false;
        bool operator==(const MessageKey&) const = default;
    };
    bool message_laid_out = false;
    MessageKey message_key{};
    std::string message_source;  // the saved message as stored
    std::string message_text;    // what it shows: its script-text references expanded
    std::vector<render::DrawItem> message_items;
};

}  // namespace ostrel::ui
