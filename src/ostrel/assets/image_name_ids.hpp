#pragma once
// The first title's image-name map: the names of its character pictures, each with the
// seen-image bit it marks (title-tables key "image_name_ids"). Several names share an
// id; the pictures behind ids above the image table's own range are known only here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

inline constexpr uint32_t kFirstImageNameId = 2701;
inline constexpr uint32_t kLastImageNameId = 2917;

struct ImageNameIds {
    std::unordered_map<std::string, uint32_t> ids;  // upper-case names
    std::optional<uint32_t> find(std::string_view upper_name) const;
};

// Whether a name has the form of a character picture: three letters, "_", one of
// A L M S, "_", two digits, "_", two digits, "_", a letter and two digits (upper case).
bool is_character_picture_name(std::string_view name);

// The "image_name_ids" key of a title-tables document: an object from picture name to
// id. None when the document lacks the key. Errors: "image_name_ids is not an object",
// "image_name_ids name {} is not a character picture name",
// "image_name_ids id of {} is not a number in 2701..2917".
Result<std::optional<ImageNameIds>> image_name_ids_from_json(const nlohmann::json& doc);

}  // namespace ostrel
