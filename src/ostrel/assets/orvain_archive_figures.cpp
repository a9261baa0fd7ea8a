/*
 * Reads the 20 figure rows from a title-tables document in two stages: the row check turns eight
 * JSON numbers into floats or names a fault, and the reader adds the row index to that fault and
 * stops at the first bad row.
 */
#include "assets/orvain_archive_figures.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// The row's fault, or empty when it is sound.
std::string_view row_fault(const nlohmann::json& row, std::array<float, 8>& out) {
    if (!row.is_array() || row.size() != out.size()) return "not a list of 8 numbers";
    for (size_t i = 0; i < out.size(); ++i) {
        if (!row[i].is_number()) return "not a list of 8 numbers";
        const double v = row[i].get<double>();
        // The limit is tested on the double, before narrowing: 1e39 is finite as a double but
        // above the float maximum of about 3.4e38.
        if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
            return "a number is not finite";
        out[i] = float(v);
    }
    // Hit width and height, source width and height.
    constexpr size_t kSizes[] = {2, 3, 6, 7};
    // Tested after narrowing, so a size such as 1e-50, which becomes 0 as a float, is refused too.
    for (size_t i : kSizes)
        if (!(out[i] > 0)) return "a size is not above 0";
    return {};
}

}  // namespace

Result<std::optional<OrvainArchiveFigures>> orvain_archive_figures_from_json(const nlohmann::json& doc) {
    const auto it = doc.find("orvain_archive_figures");
    if (it == doc.end()) return std::optional<OrvainArchiveFigures>{};
    OrvainArchiveFigures figures{};
    if (!it->is_array() || it->size() != figures.size()) return fail("orvain_archive_figures is not a list of 20 rows");
    for (size_t r = 0; r < figures.size(); ++r) {
        std::array<float, 8> v{};
        if (const std::string_view fault = row_fault((*it)[r], v); !fault.empty())
            return fail("orvain_archive_figures row {}: {}", r, fault);
        figures[r] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    return figures;
}

}  // namespace ostrel
