/*
 * Converts two gallery lists from a parsed JSON document into typed tables, checking each value
 * before it is narrowed to its field. Image names in both lists pass through one strict parser,
 * which yields a fixed array of seven characters that compares directly. Rows keep their position
 * in the first table, while the second is sorted by image name. The first malformed row stops its
 * reader with an error carrying the row's index from 0.
 */
#include "assets/gallery_tables.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

using GalleryTablesJson = nlohmann::json;

// Compared with the string's size, so the limit counts bytes.
constexpr size_t kMaxAlternateName = 32;

bool gallery_tables_int_in(const GalleryTablesJson& v, int64_t lo, int64_t hi) {
    return v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
}
// Callers must have bounded the value to 0 through 0xFFFF, since the cast would drop higher bits.
uint16_t u16(const GalleryTablesJson& v) { return static_cast<uint16_t>(v.get<int64_t>()); }

// The key's list, none when absent.
Result<const GalleryTablesJson*> gallery_tables_list_of(const GalleryTablesJson& doc, const char* key) {
    // The pointer refers to the list inside doc, which must outlive it; null tells an absent key
    // from a wrong type.
    const auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    if (!it->is_array()) return fail("{} is not a list", key);
    return &*it;
}

std::optional<GalleryImageName> name_of(const GalleryTablesJson& v) {
    // get_ref throws when the value is not a string, so the type is tested first.
    if (!v.is_string()) return std::nullopt;
    return gallery_image_name(v.get_ref<const std::string&>());
}

// The flag sits between the two dimensions: ["IMG0012", 4, 1280, 0, 720] gives thumbnail 4, width
// 1280, flag 0 and height 720.
std::optional<GalleryLayerRecord> read_layer(const GalleryTablesJson& v) {
    if (!v.is_array() || v.size() != 5) return std::nullopt;
    const auto name = name_of(v[0]);
    if (!name || !gallery_tables_int_in(v[1], 0, 0xFFFF) || !gallery_tables_int_in(v[2], 0, 0xFFFF) || !gallery_tables_int_in(v[3], 0, 1) ||
        !gallery_tables_int_in(v[4], 0, 0xFFFF))
        return std::nullopt;
    return GalleryLayerRecord{*name, u16(v[1]), u16(v[2]), u16(v[3]), u16(v[4])};
}

}  // namespace

std::optional<GalleryImageName> gallery_image_name(std::string_view name) {
    GalleryImageName out{};
    // The length must match exactly, which also keeps the copy below within the array. "IMG0012"
    // passes, while "IMG12" and "img0012" do not. The array holds no terminating zero.
    if (name.size() != out.size() || !name.starts_with("IMG")) return std::nullopt;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    std::copy(name.begin(), name.end(), out.begin());
    return out;
}

Result<std::optional<std::vector<GalleryRow>>> gallery_rows_from_json(const GalleryTablesJson& doc) {
    const GalleryTablesJson* list = TRY(gallery_tables_list_of(doc, "gallery_rows"));
    if (!list) return std::nullopt;
    if (list->size() > kGalleryTableRows) return fail("gallery_rows has more than {} rows", kGalleryTableRows);
    // All rows exist from the start, so a null entry leaves an empty row of category 0 and the
    // later rows keep their index.
    std::vector<GalleryRow> rows(list->size());
    for (size_t r = 0; r < list->size(); ++r) {
        const GalleryTablesJson& row = (*list)[r];
        if (row.is_null()) continue;  // a row the file does not give
        const auto bad = [&] {
            return fail("gallery_rows row {} is not null or a [category 0-19, layers] pair of 1 to {} layers "
                        "[IMG and four digits, thumbnail, width, flag 0-1, height] of 16-bit numbers",
                        r, kGalleryMaxLayers);
        };
        // An empty layer list is refused; a row without layers has to be written as null.
        if (!row.is_array() || row.size() != 2 || !gallery_tables_int_in(row[0], 0, kGalleryCategories - 1) ||
            !row[1].is_array() || row[1].empty() || row[1].size() > kGalleryMaxLayers)
            return bad();
        rows[r].category = static_cast<uint8_t>(row[0].get<int64_t>());
        for (const GalleryTablesJson& layer : row[1]) {
            const auto record = read_layer(layer);
            if (!record) return bad();
            rows[r].layers.push_back(*record);
        }
    }
    return rows;
}

// Rows that repeat an image are kept and not merged, so a lookup can meet several neighbours with
// an equal name.
Result<std::optional<std::vector<GalleryAlternate>>> gallery_alternates_from_json(const GalleryTablesJson& doc) {
    const GalleryTablesJson* list = TRY(gallery_tables_list_of(doc, "gallery_alternates"));
    if (!list) return std::nullopt;
    if (list->size() > kGalleryAlternateRows)
        return fail("gallery_alternates has more than {} rows", kGalleryAlternateRows);
    std::vector<GalleryAlternate> rows;
    for (size_t r = 0; r < list->size(); ++r) {
        const GalleryTablesJson& row = (*list)[r];
        const auto bad = [&] {
            return fail("gallery_alternates row {} is not an [IMG and four digits, one or two names of 1 to {} "
                        "characters] pair",
                        r, kMaxAlternateName);
        };
        if (!row.is_array() || row.size() != 2 || !row[1].is_array() || row[1].empty() || row[1].size() > 2)
            return bad();
        const auto image = name_of(row[0]);
        if (!image) return bad();
        GalleryAlternate out{*image, {}};
        for (const GalleryTablesJson& name : row[1]) {
            // These names only need a length from 1 to the limit; unlike the row's image, they
            // need not be IMG and four digits.
            if (!name.is_string() || name.get_ref<const std::string&>().empty() ||
                name.get_ref<const std::string&>().size() > kMaxAlternateName)
                return bad();
            out.names.push_back(name.get<std::string>());
        }
        rows.push_back(std::move(out));
    }
    // The gallery looks the rows up by image name.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GalleryAlternate& a, const GalleryAlternate& b) { return a.image < b.image; });
    return rows;
}

}  // namespace ostrel
