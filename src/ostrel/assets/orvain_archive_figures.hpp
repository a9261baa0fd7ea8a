#pragma once
// The second title's archive figures (title table "orvain_archive_figures"): where each
// of the 20 entry figures stands, how much of it a pointer hits, and where its plain
// sprite lies in its part (the focused sprite sits just right of it).

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel {

struct OrvainArchiveFigure {
    float x = 0, y = 0;                            // 640 x 448 layout units
    float hit_width = 0, hit_height = 0;           // layout units
    float src_x = 0, src_y = 0, src_w = 0, src_h = 0;  // texels of the figure's part
    bool operator==(const OrvainArchiveFigure&) const = default;
};

// One row per figure object 326..345, in object order.
using OrvainArchiveFigures = std::array<OrvainArchiveFigure, 20>;

// The "orvain_archive_figures" key of a title-tables document: absent gives none; a
// present key must be a list of 20 rows of 8 finite numbers with the four sizes above 0.
// Errors: "orvain_archive_figures is not a list of 20 rows", "orvain_archive_figures row
// {}: {}".
Result<std::optional<OrvainArchiveFigures>> orvain_archive_figures_from_json(const nlohmann::json& doc);

}  // namespace ostrel
