#pragma once
// Writes title-tables documents (title_tables_<variant>.json) for tests and the
// sample games. The values are fixtures, never the titles' real tables.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/window_styles.hpp"
#include "format/title_settings.hpp"

namespace ostrel::testing {

// 99 window styles of the second title: a plain bubble everywhere (frame parts 59 to
// 61 for the unstyled styles, 85 to 99 for the others), with frame rows, origins and
// widths the window art is known to have at styles 3, 4, 12, 22, 38, 48 and 98.
std::vector<WindowStyleRecord> fixture_window_styles();

struct TitleTablesParams {
    format::TitleSettings settings;
    std::vector<std::pair<uint16_t, uint32_t>> motion_loop_starts;
    std::vector<std::string> voice_names;
    // The first title's character picture names and seen ids.
    std::vector<std::pair<std::string, uint32_t>> image_name_ids;
    // Story movie m - 4 sets this bit of movie_flags: fixture bits 0..5 for the six
    // marked movies (4, 5, 6, 35, 36, 37), 0 elsewhere.
    std::vector<uint16_t> movie_marks = fixture_movie_marks();
    // A straight rising line, a fixture unlike the built-in curve.
    std::vector<float> start_sound_curve = fixture_start_sound_curve();

    static std::vector<uint16_t> fixture_movie_marks();
    static std::vector<float> fixture_start_sound_curve();
    std::vector<std::string> se_names;  // the key is written only when not empty
    std::vector<WindowStyleRecord> window_styles = fixture_window_styles();
    // The "flowchart_..." keys; null for the fixture's.
    nlohmann::json flowchart;
    // The "music_..." keys; null for the fixture's.
    nlohmann::json music;
};

// A sound-effect name table of the title's size and order (fixture names).
std::vector<std::string> fixture_se_names(bool second_title);

// A document with every documented key: the settings, 83 unset grade-preset rows, the
// loop starts, the voice name lines, the window styles and (when given) the sound-effect
// names, flowchart and music tables of `params`, and the fixture's flowchart and music
// tables (otherwise), gallery, chapter-title and save-title tables and the second title's
// gallery tables.
std::string write_title_tables(const TitleTablesParams& params = {});

}  // namespace ostrel::testing
