/*
 * Reads the window style rows of a title-tables document into records, checking each number before
 * it is narrowed, and fails on the first bad row.
 */
#include "assets/window_styles.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

constexpr size_t kRowFields = 8;
constexpr size_t kPartField = 3;

}  // namespace

Result<std::optional<std::vector<WindowStyleRecord>>> window_styles_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("window_styles");
    if (it == doc.end()) return std::optional<std::vector<WindowStyleRecord>>{};
    if (!it->is_array() || it->size() > kMaxWindowStyles)
        return fail("window_styles is not a list of at most {} rows", kMaxWindowStyles);
    std::vector<WindowStyleRecord> rows;
    // A bad row fails the whole list, because a row's position is its style number and skipping
    // one would renumber the rest.
    for (size_t i = 0; i < it->size(); ++i) {
        const nlohmann::json& row = (*it)[i];
        auto bad = [&] {
            return fail("window_styles row {} is not a list of {} finite numbers with a 16-bit part id", i,
                        kRowFields);
        };
        if (!row.is_array() || row.size() != kRowFields) return bad();
        float v[kRowFields];
        for (size_t f = 0; f < kRowFields; ++f) {
            if (!row[f].is_number()) return bad();
            const double d = row[f].get<double>();
            if (!std::isfinite(d) || std::fabs(d) > 1e6) return bad();
            v[f] = float(d);
        }
        const auto& part = row[kPartField];
        // Tested on the JSON value, not on v[3], so 3.0 is refused although it is a whole number;
        // the range check comes before the cast, which would otherwise wrap 65536 to 0.
        if (!part.is_number_integer() || part.get<int64_t>() < 0 || part.get<int64_t>() > 0xFFFF) return bad();
        rows.push_back(WindowStyleRecord{v[0], v[1], v[2], uint16_t(part.get<int64_t>()), v[4], v[5], v[6], v[7]});
    }
    return rows;
}

}  // namespace ostrel
