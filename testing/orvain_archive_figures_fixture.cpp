/*
 * Computes twenty figure rows from a fixed object-to-entry order, and turns those same rows into
 * the JSON that a test can load, so the two forms agree.
 */
#include "testing/orvain_archive_figures_fixture.hpp"

#include <array>

namespace ostrel::testing {

OrvainArchiveFigures fixture_orvain_archive_figures() {
    // The entry each object 326..345 shows: the top row's entries 1..9 stand left to
    // right 62 apart, the bottom row's 10..20 54 apart.
    constexpr std::array<int, 20> kEntries{5, 4, 6, 3, 7, 2, 8, 1, 9, 14, 13, 15, 12, 16, 11, 17, 10, 18, 19, 20};
    OrvainArchiveFigures rows{};
    for (size_t r = 0; r < rows.size(); ++r) {
        const int e = kEntries[r];
        const bool top = e <= 9;
        // The first object shows entry 5: x is 30 + 62 * 4 = 278 and y is 45.6 + 2 * 10 = 65.6.
        // The remainder by 3 staggers neighbours in height.
        rows[r] = top ? OrvainArchiveFigure{30.0f + 62.0f * float(e - 1), 45.6f + float(e % 3) * 10, 100, 150, 0, 0,
                                            kFixtureFigureW, kFixtureFigureH}
                      : OrvainArchiveFigure{20.0f + 54.0f * float(e - 10), 241.4f + float(e % 3) * 10, 80, 140, 0, 0,
                                            kFixtureFigureW, kFixtureFigureH};
    }
    return rows;
}

nlohmann::json orvain_archive_figures_fixture() {
    nlohmann::json rows = nlohmann::json::array();
    // Each row is a plain array, so the order of the values carries their meaning.
    for (const OrvainArchiveFigure& f : fixture_orvain_archive_figures())
        rows.push_back({f.x, f.y, f.hit_width, f.hit_height, f.src_x, f.src_y, f.src_w, f.src_h});
    return {{"orvain_archive_figures", rows}};
}

}  // namespace ostrel::testing
