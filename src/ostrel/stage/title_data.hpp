#pragma once
// The scene's title data from a title-tables document: the colour-grade presets and
// the motion loop-start table of one title.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace ostrel::stage {

// Installs the "grade_presets" and "motion_loop_starts" tables of the document for the
// title of `variant` (2: the second title). A missing table is left out: the grade
// presets with one WARN naming the table here, the loop starts with one WARN when the
// motion tables are built. A malformed table is an error and installs nothing.
Result<void> install_scene_title_tables(uint32_t variant, const nlohmann::json& doc);

// The same from the variant's "title_tables_<variant>.json" title resource. A missing
// file installs no tables (with their warnings); a file that cannot be read or is not
// a JSON object is an error with the file name as context ("reading {}", "title
// tables are not JSON: {}", "title tables are not a JSON object").
Result<void> load_scene_title_tables(uint32_t variant);

}  // namespace ostrel::stage
