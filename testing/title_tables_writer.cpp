#include "testing/title_tables_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "testing/flowchart_fixture.hpp"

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

std::vector<WindowStyleRecord> fixture_window_styles() {
    std::vector<WindowStyleRecord> rows;
    for (size_t s = 0; s < kMaxWindowStyles; ++s) {
        const uint16_t part = s < 3 ? uint16_t(59 + s) : uint16_t(85 + (s - 3) % 15);
        rows.push_back({120, 140, 1, part, 1, 300, 300, 436});
    }
    rows[3] = {168.75f, 142.333f, 1.0f, 85, 1.0f, 316, 275, 261.9f};
    rows[4] = {46.875f, 257.444f, 1.0f, 86, 1.0f, 106, 434, 293.03336f};
    rows[12] = {98.125f, 130.667f, 1.0f, 90, 1.0f, 197, 259, 395.96667f};
    rows[22] = {35.625f, 122.889f, 1.0f, 95, 1.0f, 97, 264, 489.76669f};
    rows[38] = {-6.25f, 244.222f, 1.35f, 91, 1.0f, 40, 444, 540};
    rows[48] = {0, -21.778f, 1.2f, 92, 1.52f, 36, 72, 435};
    rows[98] = {262.5f, 257.444f, 1.0f, 88, 1.0f, 466, 429, 267.9f};
    return rows;
}

std::string write_title_tables(const TitleTablesParams& params) {
    nlohmann::json loops = nlohmann::json::array();
    for (const auto& [id, value] : params.motion_loop_starts) loops.push_back({id, value});
    const nlohmann::json unset_row(20, nullptr);
    nlohmann::json styles = nlohmann::json::array();
    for (const auto& r : params.window_styles)
        styles.push_back({r.frame_x, r.frame_y, r.scale_x, r.part, r.scale_y, r.origin_x, r.origin_y, r.text_width});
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
        {"window_styles", styles},
    };
    nlohmann::json ids = nlohmann::json::object();
    for (const auto& [name, id] : params.image_name_ids) ids[name] = id;
    doc["image_name_ids"] = ids;
    if (!params.se_names.empty()) doc["se_names"] = params.se_names;
    doc.update(flowchart_fixture());
    return doc.dump(1) + "\n";
}

std::vector<std::string> fixture_se_names(bool second_title) {
    std::vector<std::string> names;
    if (!second_title) {
        // 30 runs of eight name families.
        static constexpr const char* kFamilies[] = {"", "B", "C", "D", "E", "F", "G", "H"};
        for (int run = 0; names.size() < 1'291; ++run)
            for (const char* family : kFamilies)
                if (names.size() < 1'291) names.push_back(fmt::format("{}SE{:04}", family, run));
        return names;
    }
    const std::pair<int, const char*> groups[] = {{815, "SE{:05}"},    {3, "SEED{:02}"},    {26, "SEETC{:02}"},
                                                  {34, "SEEX{:02}"},   {10, "EDITSE_{:02}"}, {17, "MIXSE_{:02}"}};
    for (const auto& [count, pattern] : groups)
        for (int k = 0; k < count; ++k)
            names.push_back(fmt::format(fmt::runtime(pattern), pattern[2] == '{' ? 1001 + k : k));
    return names;
}

}  // namespace ostrel::testing
