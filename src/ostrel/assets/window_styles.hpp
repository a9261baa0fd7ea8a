#pragma once
// The second title's message window styles (title table "window_styles"): one record
// per style, from style 0 on, as that title's window art places them.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

// The second title has at most this many window styles.
inline constexpr size_t kMaxWindowStyles = 99;

struct WindowStyleRecord {
    float frame_x = 0;  // frame position, 640x448 space
    float frame_y = 0;
    float scale_x = 1;  // frame scales
    uint16_t part = 0;  // frame part id of the message window part set
    float scale_y = 1;
    float origin_x = 0;  // text origin, 1024x576 space
    float origin_y = 0;
    float text_width = 0;
    bool operator==(const WindowStyleRecord&) const = default;
};

// The "window_styles" key of a title-tables document: absent gives none; a present key
// must be a list of at most 99 rows of [frame x, frame y, scale x, part, scale y,
// origin x, origin y, text width], finite numbers with a 16-bit part id.
Result<std::optional<std::vector<WindowStyleRecord>>> window_styles_from_json(const nlohmann::json& doc);

}  // namespace ostrel
