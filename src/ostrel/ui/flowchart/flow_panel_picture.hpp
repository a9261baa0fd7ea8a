#pragma once
// Which part of a flowchart node's picture the node panel shows. A few pictures of the
// multi-language edition hold the four languages in bands one above the other.

#include <cstdint>
#include <optional>

namespace ostrel::ui {

// The band of one language: its top and height in texels, and its width on the canvas
// (the band is drawn at its own height).
struct PictureBand {
    float top = 0;
    float height = 0;
    float width = 0;
};

// The band of `language` in picture `picture`; none for a picture drawn whole.
std::optional<PictureBand> flow_picture_band(int32_t picture, uint64_t language, bool multi_language);

}  // namespace ostrel::ui
