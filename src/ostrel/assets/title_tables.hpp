#pragma once
// The title tables of a variant ("title_tables_<variant>.json", a title resource):
// one documented key per table (docs/title-tables.md). The file is read and parsed
// once per session, when the asset store opens, into one TitleTables value; every
// reader of a table takes it from that value (AssetStore::title_tables).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "format/title_settings.hpp"
#include "globals/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"
#include "assets/voice_ids.hpp"
#include "assets/flowchart_tables.hpp"

namespace ostrel {

inline constexpr int64_t kTitleTablesSchemaVersion = 1;

struct TitleTables {
    TitleVariant variant = 0;
    int64_t schema_version = kTitleTablesSchemaVersion;
    format::TitleSettings settings;                            // "settings"
    std::optional<grade::GradePresetTable> grade_presets;      // "grade_presets"
    std::optional<motion::LoopStartTable> motion_loop_starts;  // "motion_loop_starts"
    VoiceTable voices;                                         // "voice_names" (empty without)
    // The first title's flowchart tables (the "flowchart_..." keys).
    FlowchartTables flowchart;
};

// "title_tables_<variant>.json" for the low byte of `variant` ("unknown" for other values).
std::string title_tables_file_name(uint32_t variant);

// The tables of the document for the title of `variant`. Every documented key that
// is absent keeps its default with one warning naming the key and the file.
// Errors: "title tables are not JSON: {}", "title tables are not a JSON object",
// "title tables without a schema_version", "unsupported title tables schema version {}",
// "title tables settings are not a JSON object", "title setting {} is not a byte",
// "title setting {} is not a 32-bit word", and each table's own errors.
Result<TitleTables> parse_title_tables(std::string_view json_text, uint32_t variant);

// The tables of a variant from its "title_tables_<variant>.json". A missing file gives
// the defaults and one warning naming the file; a file that cannot be read or parsed
// is an error with the file name as context.
Result<TitleTables> load_title_tables_for_variant(uint32_t variant);

// Installs the tables whose readers are engine-wide (the grade presets and the motion
// loop starts) for the title of the tables' variant, and removes the other title's.
void install_engine_wide_title_tables(const TitleTables& tables);

}  // namespace ostrel
