/*
 * Builds a title-tables document as JSON text from default tables and a caller's parameters. The
 * small table builders supply default member values, so a test sets just the fields it cares
 * about. The writer lays down the keys made from the parameters, then merges in whole objects from
 * the sibling fixtures. Sound-effect names stand apart: the caller asks for them and puts them
 * into the parameters itself.
 */
#include "testing/title_tables_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "testing/flowchart_fixture.hpp"
#include "testing/gallery_fixture.hpp"
#include "testing/chapter_titles_fixture.hpp"
#include "testing/orvain_archive_figures_fixture.hpp"
#include "testing/save_titles_fixture.hpp"
#include "testing/music_fixture.hpp"
#include "testing/orvain_cg_fixture.hpp"

namespace ostrel::testing {

// The index is the movie number minus 4, so 34 entries cover movies 4 to 37. Movie 4 has bit 0,
// which the fill already gives, so its entry looks like an unmarked one. Movie 5 is index 1 with
// value 1, and movie 37 is index 33 with value 5.
std::vector<uint16_t> TitleTablesParams::fixture_movie_marks() {
    std::vector<uint16_t> marks(34, 0);
    marks[1] = 1;
    marks[2] = 2;
    marks[31] = 3;
    marks[32] = 4;
    marks[33] = 5;
    return marks;
}

// Each value is its index over 100: index 50 gives 0.5 and the last, index 99, gives 0.99, so the
// line stops short of 1.
std::vector<float> TitleTablesParams::fixture_start_sound_curve() {
    std::vector<float> curve(100);
    for (size_t i = 0; i < curve.size(); ++i) curve[i] = float(i) / 100.0f;
    return curve;
}

// Works in two passes: each style gets its frame and a common text origin and width, then a few
// styles are overwritten by index. The row position is the style number, so inserting a row would
// shift the styles after it.
std::vector<WindowStyleRecord> fixture_window_styles() {
    // Frame position (640x448), scales and part of each style, at full precision.
    struct Frame {
        float x, y, scale_x;
        uint16_t part;
        float scale_y;
    };
    // The fixed size makes a surplus row a compile error, but a missing one would be filled with
    // zeros, leaving a style with part 0 and scale 0.
    static constexpr Frame kFrames[kMaxWindowStyles] = {
        {0, 0, 1, 59, 1}, {0, 0, 1, 60, 1}, {0, 0, 1, 61, 1}, {168.75f, 142.33333f, 1, 85, 1},
        {46.875f, 257.44446f, 1, 86, 1}, {46.875f, 257.44446f, 1, 86, 1}, {46.875f, 27.222221f, 1, 87, 1},
        {46.875f, 27.222221f, 1, 87, 1}, {262.5f, 257.44446f, 1, 88, 1}, {262.5f, 257.44446f, 1, 88, 1},
        {262.5f, 27.222221f, 1, 89, 1}, {262.5f, 27.222221f, 1, 89, 1}, {98.125f, 130.66667f, 1, 90, 1},
        {98.125f, 130.66667f, 1, 90, 1}, {39.375f, 244.22223f, 1, 91, 1}, {39.375f, 244.22223f, 1, 91, 1},
        {39.375f, 21, 1, 92, 1}, {39.375f, 21, 1, 92, 1}, {163.75f, 244.22223f, 1, 93, 1},
        {163.75f, 244.22223f, 1, 93, 1}, {163.75f, 21, 1, 94, 1}, {163.75f, 21, 1, 94, 1},
        {35.625f, 122.888885f, 1, 95, 1}, {31.25f, 241.11111f, 1, 96, 1}, {31.25f, 7.7777777f, 1, 97, 1},
        {31.25f, 7.7777777f, 1, 97, 1}, {45, 241.11111f, 1, 98, 1}, {45, 241.11111f, 1, 98, 1},
        {45, 7.7777777f, 1, 99, 1}, {45, 7.7777777f, 1, 99, 1}, {168.75f, 142.33333f, 1.03f, 85, 1},
        {98.125f, 130.66667f, 1.2f, 90, 1}, {98.125f, 130.66667f, 1.1f, 90, 1}, {37.5f, 130.66667f, 1.25f, 90, 1},
        {98.125f, 130.66667f, 1, 90, 1}, {35.625f, 122.888885f, 1.05f, 95, 1}, {39.375f, 244.22223f, 1.08f, 91, 1},
        {36.25f, 224, 1.11f, 91, 1.14f}, {-6.25f, 244.22223f, 1.35f, 91, 1}, {39.375f, 244.22223f, 1, 91, 1},
        {31.25f, 244.22223f, 1.2f, 91, 1}, {20.625f, 244.22223f, 1.26f, 91, 1}, {46.875f, 27.222221f, 1.26f, 87, 1},
        {46.875f, 27.222221f, 1.1f, 87, 1}, {46.875f, 27.222221f, 1.1f, 87, 1}, {25, 21, 1.24f, 92, 1},
        {0, 21, 1.4f, 92, 1}, {28.75f, 0, 1.2f, 92, 1.2f}, {0, -21.777779f, 1.2f, 92, 1.52f},
        {37.5f, -21.777779f, 1, 92, 1.3f}, {35, 21, 1.08f, 92, 1}, {35, 21, 1.08f, 92, 1}, {25, 21, 1.24f, 92, 1},
        {-12.5f, 7.7777777f, 1.17f, 97, 1}, {31.25f, 7.7777777f, 1, 97, 1}, {31.25f, 7.7777777f, 1, 97, 1},
        {31.25f, 7.7777777f, 1.01f, 97, 1}, {31.25f, 7.7777777f, 1, 97, 1}, {262.5f, 257.44446f, 1, 88, 1},
        {262.5f, 257.44446f, 1, 88, 1}, {145, 244.22223f, 1.14f, 93, 1}, {110.625f, 244.22223f, 1.12f, 93, 1},
        {82.5f, 248.88889f, 1.36f, 93, 1}, {107.5f, 244.22223f, 1.14f, 93, 1}, {140, 244.22223f, 1.06f, 93, 1},
        {163.75f, 244.22223f, 1, 93, 1}, {163.75f, 244.22223f, 1.02f, 93, 1}, {140, 244.22223f, 1, 93, 1.06f},
        {163.75f, 244.22223f, 1, 93, 1}, {45, 241.11111f, 1, 98, 1}, {45, 241.11111f, 1, 98, 1},
        {262.5f, 27.222221f, 1, 89, 1}, {181.25f, 27.222221f, 1.3f, 89, 1}, {238.75f, 27.222221f, 1.08f, 89, 1},
        {195.625f, 26.444445f, 1.24f, 89, 1}, {262.5f, 27.222221f, 1, 89, 1}, {226.875f, 27.222221f, 1.12f, 89, 1},
        {236.25f, 27.222221f, 1.11f, 89, 1}, {28.125f, 21, 1.37f, 94, 1}, {84.375f, 21, 1.2f, 94, 1},
        {115.625f, 21, 1.12f, 94, 1}, {163.75f, 21, 1, 94, 1}, {163.75f, 21, 1, 94, 1}, {25, 21, 1.4f, 94, 1},
        {31.25f, 21, 1.36f, 94, 1}, {87.5f, 21, 1.2f, 94, 1}, {140.625f, 21, 1.06f, 94, 1}, {87.5f, 21, 1.2f, 94, 1},
        {163.75f, 21, 1, 94, 1}, {37.5f, 7.7777777f, 1.03f, 99, 1}, {45, -21.777779f, 1, 99, 1.2f},
        {45, 7.7777777f, 1, 99, 1}, {0, -21.777779f, 1.14f, 99, 1.2f}, {45, 7.7777777f, 1, 99, 1},
        {45, 7.7777777f, 1, 99, 1}, {45, -21.777779f, 1, 99, 1.2f}, {45, 7.7777777f, 1, 99, 1},
        {45, 7.7777777f, 1, 99, 1}, {262.5f, 257.44446f, 1, 88, 1},
    };
    std::vector<WindowStyleRecord> rows;
    // Text origin 300, 300 and width 436 hold for each style that is not overwritten below.
    for (const Frame& f : kFrames) rows.push_back({f.x, f.y, f.scale_x, f.part, f.scale_y, 300, 300, 436});
    // Text origins and widths (1024x576) of the styles the message tests read.
    const auto origin = [&](size_t s, float x, float y, float width) {
        rows[s].origin_x = x, rows[s].origin_y = y, rows[s].text_width = width;
    };
    origin(3, 316, 275, 261.9f);
    origin(4, 106, 434, 293.03336f);
    origin(12, 197, 259, 395.96667f);
    origin(22, 97, 264, 489.76669f);
    origin(38, 40, 444, 540);
    origin(48, 36, 72, 435);
    origin(98, 466, 429, 267.9f);
    return rows;
}

std::string write_title_tables(const TitleTablesParams& params) {
    nlohmann::json loops = nlohmann::json::array();
    // The braces add a two-element array, so the pair 273 and 300 becomes the row [273, 300].
    for (const auto& [id, value] : params.motion_loop_starts) loops.push_back({id, value});
    // Parentheses matter here: they make an array of 20 nulls, while braces would make the
    // two-element list [20, null].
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
    // Starting from an object writes {} when there are no names; a default json value would be
    // written as null. A repeated name keeps its last id.
    nlohmann::json ids = nlohmann::json::object();
    for (const auto& [name, id] : params.image_name_ids) ids[name] = id;
    doc["image_name_ids"] = ids;
    if (!params.se_names.empty()) doc["se_names"] = params.se_names;
    // update replaces keys that already exist, so on a clash the object merged later wins. A null
    // parameter selects the fixture, while an empty object adds no keys and so leaves them out.
    doc.update(params.flowchart.is_null() ? flowchart_fixture() : params.flowchart);
    doc.update(gallery_fixture());
    doc.update(chapter_titles_fixture());
    doc.update(params.music.is_null() ? music_fixture() : params.music);
    doc.update(save_titles_fixture());
    doc.update(orvain_cg_fixture());
    doc.update(orvain_archive_figures_fixture());
    return doc.dump(1) + "\n";
}

std::vector<std::string> fixture_se_names(bool second_title) {
    std::vector<std::string> names;
    if (!second_title) {
        // 30 runs of eight name families.
        static constexpr const char* kFamilies[] = {"", "B", "C", "D", "E", "F", "G", "H"};
        // 1291 is not a multiple of eight, so the inner test ends the last run early: runs 0 to
        // 160 give 1288 names, and run 161 adds SE0161, BSE0161 and CSE0161.
        for (int run = 0; names.size() < 1'291; ++run)
            for (const char* family : kFamilies)
                if (names.size() < 1'291) names.push_back(fmt::format("{}SE{:04}", family, run));
        return names;
    }
    const std::pair<int, const char*> groups[] = {{815, "SE{:05}"},    {3, "SEED{:02}"},    {26, "SEETC{:02}"},
                                                  {34, "SEEX{:02}"},   {10, "EDITSE_{:02}"}, {17, "MIXSE_{:02}"}};
    // A brace as third character picks out the plain SE group, whose numbers start at 1001:
    // SE01001 to SE01815. The other groups start at 0, as in SEED00 to SEED02. The pattern is not
    // a compile-time constant, so fmt needs the runtime wrapper.
    for (const auto& [count, pattern] : groups)
        for (int k = 0; k < count; ++k)
            names.push_back(fmt::format(fmt::runtime(pattern), pattern[2] == '{' ? 1001 + k : k));
    return names;
}

}  // namespace ostrel::testing
