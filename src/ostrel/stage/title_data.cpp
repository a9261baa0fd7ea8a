/*
 * Parses a title-tables document into grade presets and motion loop starts and installs them for
 * one of two titles. The loader finds the title's JSON file and hands the parsed object to the
 * installer; with no name or no file it passes an empty object, so that case runs through the same
 * checks and warnings. The low byte of the variant alone picks the title.
 */
#include "stage/title_data.hpp"

#include <nlohmann/json.hpp>

#include "assets/files.hpp"
#include "base/log.hpp"
#include "assets/title_resources.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"

namespace ostrel::stage {

Result<void> install_scene_title_tables(uint32_t variant, const nlohmann::json& doc) {
    const bool second = (variant & 0xFF) == 2;
    auto presets = TRY(grade::grade_presets_from_json(doc));
    auto loops = TRY(motion::motion_loop_starts_from_json(doc));
    if (!presets) LOG_WARN("ostrel_render", "title table grade_presets missing; grade presets change nothing");
    // Both tables are parsed before the first install, so an error in either one returns while the
    // installed state is still untouched.
    grade::install_grade_presets(second, std::move(presets));
    motion::install_motion_loop_starts(second, std::move(loops));
    return {};
}

Result<void> load_scene_title_tables(uint32_t variant) {
    const std::string_view name = title_resource_variant_name(variant & 0xFF);
    const std::string file = fmt::format("title_tables_{}.json", name.empty() ? "unknown" : name);
    const auto path = name.empty() ? std::nullopt : find_title_resource(file);
    if (!path) return install_scene_title_tables(variant, nlohmann::json::object());
    const std::vector<uint8_t> bytes = TRY(assets::read_whole_file(*path).context("reading {}", file));
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        return Result<void>(fail("title tables are not JSON: {}", e.what())).context("{}", file);
    }
    if (!doc.is_object()) return Result<void>(fail("title tables are not a JSON object")).context("{}", file);
    return install_scene_title_tables(variant, doc).context("{}", file);
}

}  // namespace ostrel::stage
