/*
 * Loads a table from character picture names to numeric ids out of JSON and answers lookups in it.
 * Loading checks each name's pattern and each id's range, and one bad entry rejects the whole
 * table.
 */
#include "assets/image_name_ids.hpp"

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

bool upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The match is exact and changes no case, so the caller must pass the name in upper case.
std::optional<uint32_t> ImageNameIds::find(std::string_view upper_name) const {
    const auto it = ids.find(std::string(upper_name));
    if (it == ids.end()) return std::nullopt;
    return it->second;
}

bool is_character_picture_name(std::string_view n) {
    // XXX_A_00_00_A00
    constexpr std::string_view kPoses = "ALMS";
    // The length is tested first, which makes the fixed positions valid to index. ABC_L_01_02_B03
    // passes; with B in place of L it fails.
    return n.size() == 15 && upper_letter(n[0]) && upper_letter(n[1]) && upper_letter(n[2]) && n[3] == '_' &&
           kPoses.find(n[4]) != std::string_view::npos && n[5] == '_' && digit(n[6]) && digit(n[7]) &&
           n[8] == '_' && digit(n[9]) && digit(n[10]) && n[11] == '_' && upper_letter(n[12]) && digit(n[13]) &&
           digit(n[14]);
}

Result<std::optional<ImageNameIds>> image_name_ids_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("image_name_ids");
    // An absent key gives none, while an empty object gives a table without entries.
    if (it == doc.end()) return std::optional<ImageNameIds>();
    if (!it->is_object()) return fail("image_name_ids is not an object");
    ImageNameIds out;
    out.ids.reserve(it->size());
    for (const auto& [name, id] : it->items()) {
        if (!is_character_picture_name(name)) return fail("image_name_ids name {} is not a character picture name", name);
        if (!id.is_number_integer() || id.get<int64_t>() < kFirstImageNameId || id.get<int64_t>() > kLastImageNameId)
            return fail("image_name_ids id of {} is not a number in 2701..2917", name);
        out.ids.emplace(name, uint32_t(id.get<int64_t>()));
    }
    return std::optional<ImageNameIds>(std::move(out));
}

}  // namespace ostrel
