#pragma once
// The first title's chapter-title rectangles (title table "chapter_title_rects"): where
// each chapter's title lies in the "system_phasetitle_ja" image, one table per script.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

// Chapters 0..37; the menu shows the title of the chapter the script variable names.
inline constexpr size_t kChapterTitleCount = 38;

// Texels of the image: left, top, right, bottom.
struct ChapterTitleRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool operator==(const ChapterTitleRect&) const = default;
};

using ChapterTitleTable = std::array<ChapterTitleRect, kChapterTitleCount>;

// Japanese, English, and the table both Chinese scripts share.
struct ChapterTitleRects {
    ChapterTitleTable japanese{};
    ChapterTitleTable english{};
    ChapterTitleTable chinese{};
    bool operator==(const ChapterTitleRects&) const = default;

    // The table of a text language (0 ja, 1 en, 2 and 3 the Chinese scripts; any other
    // value reads as Japanese).
    const ChapterTitleTable& for_language(uint32_t language) const;
};

// The "chapter_title_rects" key of a title-tables document: absent gives none; a present
// key must be an object {"ja", "en", "zh"} of 38 rows [x0, y0, x1, y1] each, with
// 0 <= x0 <= x1 and 0 <= y0 <= y1, 32-bit integers. Errors are documented in
// docs/title-tables.md.
Result<std::optional<ChapterTitleRects>> chapter_title_rects_from_json(const nlohmann::json& doc);

// One table of 38 such rows from a key's list `value`; `key` and `script` name it in the
// errors ("{key} {script} is not a list of 38 rows", "{key} {script} row {i} is not ...").
Result<void> read_title_rect_table(const nlohmann::json& value, std::string_view key, std::string_view script,
                                   ChapterTitleTable& out);

}  // namespace ostrel
