#pragma once
// Writes title-tables documents (title_tables_<variant>.json) for tests and the
// sample games. The values are fixtures, never the titles' real tables.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<WindowStyleRecord> window_styles = fixture_window_styles();
};

// A document with every documented key: the settings, 83 unset grade-preset rows, the
// loop starts, the voice name lines and the window styles of `params`.
std::string write_title_tables(const TitleTablesParams& params = {});

}  // namespace ostrel::testing
