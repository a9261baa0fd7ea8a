#pragma once
// The title tables of a variant ("title_tables_<variant>.json", a title resource):
// one documented key per table (docs/title-tables.md). The file is read and parsed
// once per session, when the asset store opens, into one TitleTables value; every
// reader of a table takes it from that value (AssetStore::title_tables).

#include <array>
#include <optional>
#include <vector>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "format/title_settings.hpp"
#include "globals/engine_globals.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"
#include "assets/voice_ids.hpp"
#include "assets/image_name_ids.hpp"
#include "assets/window_styles.hpp"
#include "assets/flowchart_tables.hpp"
#include "assets/gallery_tables.hpp"
#include "assets/chapter_titles.hpp"
#include "assets/music_tables.hpp"
#include "assets/orvain_archive_figures.hpp"
#include "assets/orvain_cg_tables.hpp"
#include "assets/save_titles.hpp"

namespace ostrel {

inline constexpr int64_t kTitleTablesSchemaVersion = 1;

struct TitleTables {
    TitleVariant variant = 0;
    int64_t schema_version = kTitleTablesSchemaVersion;
    format::TitleSettings settings;                            // "settings"
    std::optional<grade::GradePresetTable> grade_presets;      // "grade_presets"
    std::optional<motion::LoopStartTable> motion_loop_starts;  // "motion_loop_starts"
    VoiceTable voices;                                         // "voice_names" (empty without)
    std::optional<ImageNameIds> image_name_ids;                // "image_name_ids" (first title)
    // The movie_flags bit of each story movie, indexed by movie number - 4; the game
    // reads the entries of its six marked movies.
    std::optional<std::vector<uint16_t>> movie_marks;          // "movie_marks"
    // The start sound's volume by whole music percentage 0..99.
    std::optional<std::array<float, 100>> start_sound_curve;   // "start_sound_curve"
    // The second title's message window styles ("window_styles"; the first title's are
    // built in). Without it every style of the second title is unstyled.
    std::optional<std::vector<WindowStyleRecord>> window_styles;
    // The sound-effect names in the console's order; a name's index is its code in a
    // save slot. Empty without the key or when it does not have the title's shape.
    std::vector<std::string> se_names;                         // "se_names"
    // The first title's flowchart tables (the "flowchart_..." keys).
    FlowchartTables flowchart;
    // The first title's gallery tables (the "gallery_..." keys).
    GalleryTables gallery;
    // The first title's chapter titles in "system_phasetitle_ja" ("chapter_title_rects");
    // without it the menu shows no chapter title.
    std::optional<ChapterTitleRects> chapter_title_rects;
    // The first title's music-room loop windows ("music_loop_windows"); without it the
    // music room's clock never wraps or stops early.
    std::optional<MusicLoopWindows> music_loop_windows;
    // The first title's chapter titles in "savetitle" ("save_title_rects"); without it
    // the save tiles show no chapter title.
    std::optional<SaveTitleRects> save_title_rects;
    // The first title's music-room credit lines ("music_credits"); without it no track
    // shows credits.
    std::optional<MusicCredits> music_credits;
    // The first title's track lengths ("music_lengths"); without it the position bar's
    // knob stays at the bar's start.
    std::optional<MusicLengths> music_lengths;
    // The second title's gallery cells ("orvain_cg_cells") and flag unlocks
    // ("orvain_cg_unlock"); without them every cell is empty and locked.
    std::optional<OrvainCgCells> orvain_cg_cells;
    std::optional<OrvainCgUnlockTable> orvain_cg_unlock;
    // The second title's archive figures ("orvain_archive_figures"); without it the
    // figures are neither drawn nor hit, and the keys still choose entries.
    std::optional<OrvainArchiveFigures> orvain_archive_figures;
};

// "title_tables_<variant>.json" for the low byte of `variant` ("unknown" for other values).
std::string title_tables_file_name(uint32_t variant);

// The tables of the document for the title of `variant`. Every documented key that
// is absent keeps its default with one warning naming the key and the file.
// Errors: "title tables are not JSON: {}", "title tables are not a JSON object",
// "title tables without a schema_version", "unsupported title tables schema version {}",
// "title tables settings are not a JSON object", "title setting {} is not a byte",
// "title setting {} is not a 32-bit word", "se_names is not an array of strings", and
// each table's own errors. A se_names table of the wrong size or order is dropped with
// one warning.
Result<TitleTables> parse_title_tables(std::string_view json_text, uint32_t variant);

// The tables of a variant from its "title_tables_<variant>.json". A missing file gives
// the defaults and one warning naming the file; a file that cannot be read or parsed
// is an error with the file name as context.
Result<TitleTables> load_title_tables_for_variant(uint32_t variant);

// Installs the tables whose readers are engine-wide (the grade presets and the motion
// loop starts) for the title of the tables' variant, and removes the other title's.
void install_engine_wide_title_tables(const TitleTables& tables);

}  // namespace ostrel
