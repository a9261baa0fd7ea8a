/*
 * Turns the optional chapter_title_rects value into three rectangle tables and picks one of them
 * by language number. The document reader checks the object's shape, then hands each list to the
 * row reader, which checks a row fully before converting it. The first error ends the read, so no
 * partly filled set is returned.
 */
#include "assets/chapter_titles.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

using Json = nlohmann::json;

// An unsigned number past the int64 range turns negative in get and so fails too, as each lo
// passed here is 0 or more.
bool int32_at_least(const Json& v, int64_t lo) {
    return v.is_number_integer() && v.get<int64_t>() >= lo &&
           v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
}

}  // namespace

Result<void> read_title_rect_table(const Json& value, std::string_view key, std::string_view script,
                                   ChapterTitleTable& out) {
    if (!value.is_array() || value.size() != kChapterTitleCount)
        return fail("{} {} is not a list of {} rows", key, script, kChapterTitleCount);
    for (size_t i = 0; i < kChapterTitleCount; ++i) {
        // The order of the tests matters: row[0] and row[1] are known to be integers before they
        // serve as lower bounds. Equal corners pass, so [5, 5, 5, 9] is accepted and [5, 5, 4, 9]
        // is not.
        const Json& row = value[i];
        // A rectangle with its corners in order, inside the image's positive texels.
        const bool ok = row.is_array() && row.size() == 4 && int32_at_least(row[0], 0) &&
                        int32_at_least(row[1], 0) && int32_at_least(row[2], row[0].get<int64_t>()) &&
                        int32_at_least(row[3], row[1].get<int64_t>());
        if (!ok)
            return fail("{} {} row {} is not [x0, y0, x1, y1] with 0 <= x0 <= x1 and "
                        "0 <= y0 <= y1, 32-bit integers",
                        key, script, i);
        // When a later row fails, the rows already written stay in out.
        out[i] = {int32_t(row[0].get<int64_t>()), int32_t(row[1].get<int64_t>()), int32_t(row[2].get<int64_t>()),
                  int32_t(row[3].get<int64_t>())};
    }
    return {};
}

const ChapterTitleTable& ChapterTitleRects::for_language(uint32_t language) const {
    switch (language) {
        case 1: return english;
        case 2:
        case 3: return chinese;
        default: return japanese;
    }
}

Result<std::optional<ChapterTitleRects>> chapter_title_rects_from_json(const Json& doc) {
    const auto it = doc.find("chapter_title_rects");
    if (it == doc.end()) return std::optional<ChapterTitleRects>{};
    // Three keys in all, with these three present, leave no room for another.
    if (!it->is_object() || it->size() != 3 || !it->contains("ja") || !it->contains("en") || !it->contains("zh"))
        return fail("chapter_title_rects is not an object of the tables ja, en and zh");
    ChapterTitleRects out;
    constexpr std::string_view kKey = "chapter_title_rects";
    TRY(read_title_rect_table(it->at("ja"), kKey, "ja", out.japanese));
    TRY(read_title_rect_table(it->at("en"), kKey, "en", out.english));
    TRY(read_title_rect_table(it->at("zh"), kKey, "zh", out.chinese));
    return out;
}

}  // namespace ostrel
