/*
 * Reads the optional rectangle tables "en" and "other" from a title-tables document; the first
 * failing table ends the read.
 */
#include "assets/save_titles.hpp"

#include <nlohmann/json.hpp>

namespace ostrel {

Result<std::optional<SaveTitleRects>> save_title_rects_from_json(const nlohmann::json& doc) {
    constexpr std::string_view kKey = "save_title_rects";
    const auto it = doc.find(kKey);
    if (it == doc.end()) return std::optional<SaveTitleRects>{};
    // Two keys with both names present leave no room for a third, and the at calls below are
    // certain to find theirs.
    if (!it->is_object() || it->size() != 2 || !it->contains("en") || !it->contains("other"))
        return fail("save_title_rects is not an object of the tables en and other");
    SaveTitleRects out;
    TRY(read_title_rect_table(it->at("en"), kKey, "en", out.english));
    TRY(read_title_rect_table(it->at("other"), kKey, "other", out.other));
    return out;
}

}  // namespace ostrel
