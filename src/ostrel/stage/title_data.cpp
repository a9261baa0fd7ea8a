#include "stage/title_data.hpp"

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "grade/grade.hpp"
#include "motion/motion_tables.hpp"

namespace ostrel::stage {

Result<void> install_scene_title_tables(uint32_t variant, const nlohmann::json& doc) {
    const bool second = (variant & 0xFF) == 2;
    auto presets = TRY(grade::grade_presets_from_json(doc));
    auto loops = TRY(motion::motion_loop_starts_from_json(doc));
    if (!presets) LOG_WARN("ostrel_render", "title table grade_presets missing; grade presets change nothing");
    grade::install_grade_presets(second, std::move(presets));
    motion::install_motion_loop_starts(second, std::move(loops));
    return {};
}

}  // namespace ostrel::stage
