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
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > max)
        return fail("title setting {} is not {}", key, kind);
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

// The flowchart keys are the first title's; the second title's file has none of them.
Result<void> read_flowchart_tables(const nlohmann::json& doc, std::string_view file, TitleVariant variant,
                                   FlowchartTables& out) {
    out.rows = TRY(flowchart_rows_from_json(doc));
    out.scene_nodes = TRY(flowchart_scene_nodes_from_json(doc));
    out.targets = TRY(flowchart_targets_from_json(doc));
    out.edges = TRY(flowchart_edges_from_json(doc));
    out.rules = TRY(flowchart_rules_from_json(doc));
    if (variant == 2) return {};
    if (!out.rows) warn_missing(file, "flowchart_rows", "the flowchart has no rows");
    for (const auto& [present, key] : {std::pair{out.scene_nodes.has_value(), "flowchart_scene_nodes"},
                                       std::pair{out.targets.has_value(), "flowchart_targets"},
                                       std::pair{out.edges.has_value(), "flowchart_edges"},
                                       std::pair{out.rules.has_value(), "flowchart_rules"}})
        if (!present) warn_missing(file, key, "jumps record no flowchart marks");
    return {};
}

}  // namespace

std::string title_tables_file_name(uint32_t variant) {
    const std::string_view name = title_resource_variant_name(variant & 0xFF);
    return fmt::format("title_tables_{}.json", name.empty() ? "unknown" : name);
}

Result<TitleTables> parse_title_tables(std::string_view json_text, uint32_t variant) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& e) {
        return fail("title tables are not JSON: {}", e.what());
    }
    if (!doc.is_object()) return fail("title tables are not a JSON object");
    const auto version = doc.find("schema_version");
    if (version == doc.end()) return fail("title tables without a schema_version");
    if (!version->is_number_integer() || version->get<int64_t>() != kTitleTablesSchemaVersion)
        return fail("unsupported title tables schema version {}", version->dump());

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
    tables.voices = build_voice_table(tables.variant == 2, voice_lines);
    TRY(read_flowchart_tables(doc, file, tables.variant, tables.flowchart));
    return tables;
}

Result<TitleTables> load_title_tables_for_variant(uint32_t variant) {
    const std::string file = title_tables_file_name(variant);
    const bool known = !title_resource_variant_name(variant & 0xFF).empty();
    const auto path = known ? find_title_resource(file) : std::nullopt;
    if (!path) {
        LOG_WARN(kLog, "no {}; the title tables keep their defaults", file);
        TitleTables tables;
        tables.variant = TitleVariant(variant & 0xFF);
        tables.voices.second_title = tables.variant == 2;
        return tables;
    }
    const std::vector<uint8_t> bytes = TRY(assets::read_whole_file(*path).context("reading {}", file));
    return parse_title_tables(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), variant)
        .context("{}", file);
}

void install_engine_wide_title_tables(const TitleTables& tables) {
    const bool second = tables.variant == 2;
    grade::install_grade_presets(second, tables.grade_presets);
    grade::install_grade_presets(!second, std::nullopt);
    motion::install_motion_loop_starts(second, tables.motion_loop_starts);
    motion::install_motion_loop_starts(!second, std::nullopt);
}

}  // namespace ostrel
