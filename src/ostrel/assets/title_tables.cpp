/*
 * Reads a title's JSON tables into a TitleTables value. load_title_tables_for_variant finds the
 * file and hands its text to parse_title_tables, which takes one key after another. An absent key
 * leaves its default, with a warning where the title should have it, while an error from a key's
 * reader ends the whole parse; only a list of sound-effect names of the wrong shape is dropped
 * with a warning. install_engine_wide_title_tables is a separate step that hands the grade presets
 * and motion loop starts to their modules.
 */
#include "assets/title_tables.hpp"

#include <nlohmann/json.hpp>

#include "assets/files.hpp"
#include "assets/title_resources.hpp"
#include "base/log.hpp"

namespace ostrel {
namespace {

constexpr std::string_view kLog = "ostrel::assets";

// Reads an integer setting in [0, max]; an absent one keeps `out` with one warning.
Result<void> read_setting(const nlohmann::json& settings, std::string_view file, const char* key, int64_t max,
                          const char* kind, auto& out) {
    const auto it = settings.find(key);
    if (it == settings.end()) {
        LOG_WARN(kLog, "{}: title setting {} missing; the built-in value applies", file, key);
        return {};
    }
    // The type test must come first, since get throws on a value that is not a number. A value
    // written as 1.0 is not an integer and is refused. Unsigned numbers too large for int64_t turn
    // negative in the conversion, as 18446744073709551615 becomes -1, and fail the lower bound.
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > max)
        return fail("title setting {} is not {}", key, kind);
    // The cast would cut a larger number silently, so `max` has to fit the type of `out`.
    out = static_cast<std::remove_reference_t<decltype(out)>>(it->get<int64_t>());
    return {};
}

Result<void> read_settings(const nlohmann::json& settings, std::string_view file, format::TitleSettings& out) {
    if (!settings.is_object()) return fail("title tables settings are not a JSON object");
    TRY(read_setting(settings, file, "scene_script_xor_key", 0xFF, "a byte", out.scene_script_xor_key));
    TRY(read_setting(settings, file, "font_container_signature", 0xFFFFFFFF, "a 32-bit word",
                     out.font_container.signature));
    TRY(read_setting(settings, file, "font_container_key", 0xFFFFFFFF, "a 32-bit word", out.font_container.key));
    return {};
}

void warn_missing(std::string_view file, std::string_view key, std::string_view consequence) {
    LOG_WARN(kLog, "{}: title table {} missing; {}", file, key, consequence);
}

// An empty array is valid and gives an empty list. The range test, 15 accepted and 16 refused,
// also keeps the narrowing to 16 bits exact.
Result<std::vector<uint16_t>> movie_marks_from_json(const nlohmann::json& v) {
    std::vector<uint16_t> out;
    if (!v.is_array()) return fail("movie_marks is not a list of numbers 0-15");
    for (const nlohmann::json& e : v) {
        if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 15)
            return fail("movie_marks is not a list of numbers 0-15");
        out.push_back(uint16_t(e.get<int64_t>()));
    }
    return out;
}

Result<std::array<float, 100>> start_sound_curve_from_json(const nlohmann::json& v) {
    std::array<float, 100> out{};
    // The array test comes first because size() also answers for other JSON kinds, such as the
    // member count of an object. Integers and fractions are both accepted as elements.
    if (!v.is_array() || v.size() != out.size()) return fail("start_sound_curve is not a list of 100 numbers");
    for (size_t i = 0; i < out.size(); ++i) {
        if (!v[i].is_number()) return fail("start_sound_curve is not a list of 100 numbers");
        out[i] = v[i].get<float>();
    }
    return out;
}

// The sound-effect name tables: 1,291 names of the form prefix + "SE" + digits for the
// first title; for the second, 905 names in six groups.
constexpr size_t kFirstTitleSeNames = 1'291;
constexpr size_t kSecondTitleSeNames = 905;
struct SeNameGroup {
    size_t count;
    std::string_view prefix;
};
// The order and the counts give each group its index range: SE 0 to 814, SEED 815 to 817, SEETC
// 818 to 843, SEEX 844 to 877, EDITSE_ 878 to 887 and MIXSE_ 888 to 904. The counts must add up to
// kSecondTitleSeNames, because se_names_problem checks the size against that number and then
// indexes by these counts.
constexpr SeNameGroup kSecondTitleSeGroups[] = {{815, "SE"},     {3, "SEED"},     {26, "SEETC"},
                                                {34, "SEEX"},    {10, "EDITSE_"}, {17, "MIXSE_"}};

bool title_tables_digit(char c) { return c >= '0' && c <= '9'; }

// Why a table does not have the title's shape; empty when it has.
std::string se_names_problem(const std::vector<std::string>& names, bool second_title) {
    const size_t expected = second_title ? kSecondTitleSeNames : kFirstTitleSeNames;
    if (names.size() != expected) return fmt::format("it holds {} names, expected {}", names.size(), expected);
    if (!second_title) {
        for (size_t i = 0; i < names.size(); ++i) {
            // The first "SE" decides. "ABSE012" has it at 2 and a digit at 4, so it passes; "XSE"
            // ends too early, and "SESE01" has an S where the digit should be. The prefix may be
            // empty, and characters after the first digit are not looked at.
            const size_t se = names[i].find("SE");
            if (se == std::string::npos || se + 2 >= names[i].size() || !title_tables_digit(names[i][se + 2]))
                return fmt::format("name {} ({}) is not a prefix, SE and digits", i, names[i]);
        }
        return {};
    }
    size_t i = 0;
    // `i` runs on across the groups while `k` counts within one, so a single missing or extra name
    // shows up at the next group border even when the total is right.
    for (const SeNameGroup& group : kSecondTitleSeGroups) {
        for (size_t k = 0; k < group.count; ++k, ++i) {
            const std::string& name = names[i];
            // The first group's names are SE and digits, which the later SE groups are not.
            const bool ok = name.starts_with(group.prefix) &&
                            (group.prefix != "SE" || (name.size() > 2 && title_tables_digit(name[2])));
            if (!ok) return fmt::format("name {} ({}) does not begin with {}", i, name, group.prefix);
        }
    }
    return {};
}

// Checks the JSON types alone, and a wrong type fails the load. The count and form of the names
// are judged later by se_names_problem, whose complaint merely drops the table.
Result<std::vector<std::string>> se_names_from_json(const nlohmann::json& value) {
    if (!value.is_array()) return fail("se_names is not an array of strings");
    std::vector<std::string> names;
    names.reserve(value.size());
    for (const auto& v : value) {
        if (!v.is_string()) return fail("se_names is not an array of strings");
        names.push_back(v.get<std::string>());
    }
    return names;
}

// The flowchart keys are the first title's; the second title's file has none of them.
Result<void> read_flowchart_tables(const nlohmann::json& doc, std::string_view file, TitleVariant variant,
                                   FlowchartTables& out) {
    out.rows = TRY(flowchart_rows_from_json(doc));
    out.scene_nodes = TRY(flowchart_scene_nodes_from_json(doc));
    out.targets = TRY(flowchart_targets_from_json(doc));
    out.edges = TRY(flowchart_edges_from_json(doc));
    out.rules = TRY(flowchart_rules_from_json(doc));
    // The keys have been read by now, so a malformed one is an error for this title too; only the
    // warnings about absent keys are skipped.
    if (variant == 2) return {};
    if (!out.rows) warn_missing(file, "flowchart_rows", "the flowchart has no rows");
    for (const auto& [present, key] : {std::pair{out.scene_nodes.has_value(), "flowchart_scene_nodes"},
                                       std::pair{out.targets.has_value(), "flowchart_targets"},
                                       std::pair{out.edges.has_value(), "flowchart_edges"},
                                       std::pair{out.rules.has_value(), "flowchart_rules"}})
        if (!present) warn_missing(file, key, "jumps record no flowchart marks");
    return {};
}

// The gallery keys are the first title's; the second title's file has none of them.
Result<void> read_gallery_tables(const nlohmann::json& doc, std::string_view file, TitleVariant variant,
                                 GalleryTables& out) {
    out.rows = TRY(gallery_rows_from_json(doc));
    out.alternates = TRY(gallery_alternates_from_json(doc));
    // As with the flowchart, this title is spared the warnings but not the errors of the two
    // readers above.
    if (variant == 2) return {};
    if (!out.rows) warn_missing(file, "gallery_rows", "every gallery row is empty");
    if (!out.alternates) warn_missing(file, "gallery_alternates", "only an image's own sighting unlocks it");
    return {};
}

}  // namespace

// Variant 0x101 counts as 1 and gives "title_tables_overseas.json". A variant without a name gives
// "title_tables_unknown.json", which serves messages only, as the loader does not search for it.
std::string title_tables_file_name(uint32_t variant) {
    const std::string_view name = title_resource_variant_name(variant & 0xFF);
    return fmt::format("title_tables_{}.json", name.empty() ? "unknown" : name);
}

Result<TitleTables> parse_title_tables(std::string_view json_text, uint32_t variant) {
    nlohmann::json doc;
    try {
        // The parser reports bad syntax by throwing, and the exception is turned into an error
        // here so that callers deal with a Result alone.
        doc = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& e) {
        return fail("title tables are not JSON: {}", e.what());
    }
    if (!doc.is_object()) return fail("title tables are not a JSON object");
    const auto version = doc.find("schema_version");
    if (version == doc.end()) return fail("title tables without a schema_version");
    // The version must match exactly; an older file is refused just like a newer one. The message
    // prints the value as JSON, so a version of the wrong type can be shown too.
    if (!version->is_number_integer() || version->get<int64_t>() != kTitleTablesSchemaVersion)
        return fail("unsupported title tables schema version {}", version->dump());

    // The name is used in log messages only; nothing is opened here.
    const std::string file = title_tables_file_name(variant);
    TitleTables tables;
    tables.variant = TitleVariant(variant & 0xFF);
    tables.schema_version = version->get<int64_t>();
    if (const auto settings = doc.find("settings"); settings != doc.end())
        TRY(read_settings(*settings, file, tables.settings));
    else
        warn_missing(file, "settings", "the built-in settings apply");

    tables.grade_presets = TRY(grade::grade_presets_from_json(doc));
    if (!tables.grade_presets) warn_missing(file, "grade_presets", "grade presets change nothing");
    tables.motion_loop_starts = TRY(motion::motion_loop_starts_from_json(doc));
    if (!tables.motion_loop_starts) warn_missing(file, "motion_loop_starts", "no motion loops");

    std::vector<std::string> voice_lines;
    if (const auto voices = doc.find("voice_names"); voices != doc.end())
        voice_lines = TRY(voice_table_lines_from_json(*voices));
    else
        warn_missing(file, "voice_names", "voice names and ids are unknown");
    // Built even when the key is absent, from an empty list, so the voice table still learns which
    // title it belongs to.
    tables.voices = build_voice_table(tables.variant == 2, voice_lines);
    // Only the first title names its character pictures by this map.
    tables.image_name_ids = TRY(image_name_ids_from_json(doc));
    // The test against 2 treats any other value as the first title, including variants that have
    // no name.
    if (!tables.image_name_ids && tables.variant != 2)
        warn_missing(file, "image_name_ids", "character pictures mark no seen images");

    if (const auto marks = doc.find("movie_marks"); marks != doc.end())
        tables.movie_marks = TRY(movie_marks_from_json(*marks));
    else
        warn_missing(file, "movie_marks", "the marked story movies play unmarked");
    if (const auto curve = doc.find("start_sound_curve"); curve != doc.end())
        tables.start_sound_curve = TRY(start_sound_curve_from_json(*curve));
    else
        warn_missing(file, "start_sound_curve", "the start sound follows the built-in curve");

    tables.window_styles = TRY(window_styles_from_json(doc));
    // The reverse of the image names above: the key is read for both titles, but its absence
    // matters to the second alone.
    if (!tables.window_styles && tables.variant == 2)
        warn_missing(file, "window_styles", "every message window style is unstyled");

    if (const auto se = doc.find("se_names"); se != doc.end()) {
        std::vector<std::string> names = TRY(se_names_from_json(*se));
        // The names are kept all or none: one bad name drops the whole list, and se_names stays at
        // its default while the rest of the file is still read.
        if (const std::string problem = se_names_problem(names, tables.variant == 2); !problem.empty())
            LOG_WARN(kLog, "{}: title table se_names dropped: {}; sound effects are not saved by name", file, problem);
        else
            tables.se_names = std::move(names);
    } else {
        warn_missing(file, "se_names", "sound effects are not saved by name");
    }
    TRY(read_flowchart_tables(doc, file, tables.variant, tables.flowchart));
    TRY(read_gallery_tables(doc, file, tables.variant, tables.gallery));
    // The second title has no chapter titles of this kind; its file is not read for them.
    if (tables.variant != 2) {
        // Since the reader is not called for the second title, even a malformed key in its file
        // passes unnoticed, unlike the flowchart and gallery keys.
        tables.chapter_title_rects = TRY(chapter_title_rects_from_json(doc));
        if (!tables.chapter_title_rects)
            warn_missing(file, "chapter_title_rects", "the menu shows no chapter title");
    }
    // The music room is the first title's; the second title's file has no windows.
    tables.music_loop_windows = TRY(music_loop_windows_from_json(doc));
    if (!tables.music_loop_windows && tables.variant != 2)
        warn_missing(file, "music_loop_windows", "the music room's clock never wraps");
    // The save tiles' chapter titles are the first title's; the second title's file has none.
    if (tables.variant != 2) {
        tables.save_title_rects = TRY(save_title_rects_from_json(doc));
        if (!tables.save_title_rects) warn_missing(file, "save_title_rects", "no chapter title on the save tiles");
    }
    // From here to the end each key is read whatever the title, so a malformed one fails the load
    // for both; the variant decides only whether an absent key is worth a warning.
    tables.music_credits = TRY(music_credits_from_json(doc));
    if (!tables.music_credits && tables.variant != 2)
        warn_missing(file, "music_credits", "the music room shows no credit lines");
    tables.music_lengths = TRY(music_lengths_from_json(doc));
    if (!tables.music_lengths && tables.variant != 2)
        warn_missing(file, "music_lengths", "the music room's position knob stays at the bar's start");
    // The CG gallery is the second title's; the first title's file has no cells.
    tables.orvain_cg_cells = TRY(orvain_cg_cells_from_json(doc));
    if (!tables.orvain_cg_cells && tables.variant == 2)
        warn_missing(file, "orvain_cg_cells", "every gallery cell is empty and locked");
    if (auto unlock = TRY(orvain_cg_unlock_from_json(doc))) tables.orvain_cg_unlock.emplace(std::move(*unlock));
    if (!tables.orvain_cg_unlock && tables.variant == 2)
        warn_missing(file, "orvain_cg_unlock", "no gallery picture opens by its unlock flags");
    tables.orvain_archive_figures = TRY(orvain_archive_figures_from_json(doc));
    if (!tables.orvain_archive_figures && tables.variant == 2)
        warn_missing(file, "orvain_archive_figures", "the archive's figures are neither drawn nor hit");
    return tables;
}

Result<TitleTables> load_title_tables_for_variant(uint32_t variant) {
    const std::string file = title_tables_file_name(variant);
    // A variant without a name skips the search, so a file that happened to be called
    // "title_tables_unknown.json" would not be picked up. It then gets the defaults like a title
    // whose file is absent.
    const bool known = !title_resource_variant_name(variant & 0xFF).empty();
    const auto path = known ? find_title_resource(file) : std::nullopt;
    if (!path) {
        LOG_WARN(kLog, "no {}; the title tables keep their defaults", file);
        // A missing file is not an error. build_voice_table does not run on this path, so the
        // voice table's title flag has to be set by hand.
        TitleTables tables;
        tables.variant = TitleVariant(variant & 0xFF);
        tables.voices.second_title = tables.variant == 2;
        return tables;
    }
    // Once the file is found, failing to read or parse it is an error and does not fall back to
    // the defaults. The parser gets a view into `bytes`, which stays alive until the call returns.
    const std::vector<uint8_t> bytes = TRY(assets::read_whole_file(*path).context("reading {}", file));
    return parse_title_tables(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), variant)
        .context("{}", file);
}

// Fills the slot of the loaded title and empties the other one, so presets or loop starts
// installed earlier for the other title do not linger. A table absent from the file is passed on
// as an empty optional, the same value that clears the other slot.
void install_engine_wide_title_tables(const TitleTables& tables) {
    const bool second = tables.variant == 2;
    grade::install_grade_presets(second, tables.grade_presets);
    grade::install_grade_presets(!second, std::nullopt);
    motion::install_motion_loop_starts(second, tables.motion_loop_starts);
    motion::install_motion_loop_starts(!second, std::nullopt);
}

}  // namespace ostrel
