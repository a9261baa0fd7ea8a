#pragma once
// The first title's save-tile chapter titles (title table "save_title_rects"): where each
// chapter's title lies in the "savetitle" image, one table for English and one for every
// other language.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "assets/chapter_titles.hpp"
#include "base/error.hpp"

namespace ostrel {

// Chapters 0..37, rectangles in texels as the menu's chapter titles have them.
struct SaveTitleRects {
    ChapterTitleTable english{};
    ChapterTitleTable other{};
    bool operator==(const SaveTitleRects&) const = default;
};

// The "save_title_rects" key of a title-tables document: absent gives none; a present
// key must be an object {"en", "other"} of 38 rows [x0, y0, x1, y1] each, with
// 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers. Errors are documented in
// docs/title-tables.md.
Result<std::optional<SaveTitleRects>> save_title_rects_from_json(const nlohmann::json& doc);

}  // namespace ostrel
