#include "testing/title_tables_writer.hpp"

#include <nlohmann/json.hpp>

namespace ostrel::testing {

std::vector<uint16_t> TitleTablesParams::fixture_movie_marks() {
    std::vector<uint16_t> marks(34, 0);
    marks[1] = 1;
    marks[2] = 2;
    marks[31] = 3;
    marks[32] = 4;
    marks[33] = 5;
    return marks;
}

std::vector<float> TitleTablesParams::fixture_start_sound_curve() {
    std::vector<float> curve(100);
    for (size_t i = 0; i < curve.size(); ++i) curve[i] = float(i) / 100.0f;
    return curve;
}

std::string write_title_tables(const TitleTablesParams& params) {
    nlohmann::json loops = nlohmann::json::array();
    for (const auto& [id, value] : params.motion_loop_starts) loops.push_back({id, value});
    const nlohmann::json unset_row(20, nullptr);
    nlohmann::json doc = {
        {"schema_version", 1},
        {"settings",
         {{"scene_script_xor_key", params.settings.scene_script_xor_key},
          {"font_container_signature", params.settings.font_container.signature},
          {"font_container_key", params.settings.font_container.key}}},
        {"grade_presets", nlohmann::json(83, unset_row)},
        {"motion_loop_starts", loops},
        {"voice_names", params.voice_names},
        {"movie_marks", params.movie_marks},
        {"start_sound_curve", params.start_sound_curve},
    };
    nlohmann::json ids = nlohmann::json::object();
    for (const auto& [name, id] : params.image_name_ids) ids[name] = id;
    doc["image_name_ids"] = ids;
    return doc.dump(1) + "\n";
}

}  // namespace ostrel::testing
