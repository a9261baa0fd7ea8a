/*
 * Builds the gallery's cell and unlock tables as JSON. Each cell first asks for its known
 * variants; when there are none, it is filled with as many generated ones as the count table
 * gives. One running counter gives the generated variants both their names and their sizes, so the
 * output is the same on each call.
 */
#include "testing/orvain_cg_fixture.hpp"

#include <fmt/format.h>

namespace ostrel::testing {
namespace {

// The number of variants of each cell, pages 0..19 (page 20 holds one cell of one).
constexpr uint8_t kVariantCounts[20][20] = {
    {1, 6, 1, 1, 1, 1, 3, 2, 2, 3, 4, 1, 4, 2, 2, 6, 26, 12, 3, 4},
    {5, 3, 2, 13, 3, 5, 3, 5, 2, 3, 6, 2, 2, 2, 2, 1, 1, 2, 1, 1},
    {1, 1, 3, 1, 6, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2},
    {4, 2, 1, 2, 5, 2, 11, 1, 2, 1, 3, 1, 2, 1, 1, 2, 4, 1, 2, 2},
    {2, 4, 2, 3, 1, 11, 1, 8, 17, 17, 2, 3, 2, 2, 1, 1, 1, 8, 13, 1},
    {1, 2, 6, 5, 1, 1, 2, 1, 14, 3, 3, 9, 2, 2, 5, 1, 5, 1, 1, 2},
    {2, 2, 2, 5, 3, 4, 1, 1, 1, 1, 3, 2, 1, 5, 2, 2, 3, 4, 2, 1},
    {1, 1, 3, 1, 2, 2, 12, 1, 2, 1, 1, 1, 1, 36, 36, 5, 1, 2, 4, 1},
    {5, 4, 2, 3, 2, 2, 34, 24, 24, 3, 1, 1, 8, 6, 1, 1, 2, 7, 3, 1},
    {3, 5, 2, 1, 1, 17, 2, 2, 2, 3, 11, 1, 2, 1, 1, 1, 1, 5, 24, 2},
    {2, 9, 3, 2, 1, 1, 1, 1, 2, 1, 2, 1, 2, 3, 1, 2, 2, 6, 2, 6},
    {1, 7, 2, 2, 3, 3, 3, 3, 11, 11, 10, 15, 16, 2, 2, 4, 4, 4, 1, 2},
    {2, 1, 1, 6, 2, 2, 2, 2, 2, 1, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 4, 4, 2, 1, 2, 1, 1, 2, 1, 1, 1, 1, 9, 13, 4},
    {9, 12, 1, 4, 5, 3, 3, 1, 8, 5, 1, 8, 6, 6, 6, 5, 2, 4, 3, 2},
    {1, 1, 4, 4, 4, 6, 4, 2, 2, 2, 4, 1, 2, 3, 8, 1, 2, 4, 1, 2},
    {2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 4, 2, 4, 3, 1, 5, 1, 1, 2, 3},
    {1, 3, 3, 2, 2, 6, 2, 2, 2, 1, 2, 1, 1, 1, 3, 3, 1, 1, 1, 5},
    {3, 3, 1, 2, 4, 3, 1, 1, 5, 2, 1, 1, 1, 2, 1, 3, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// Gives a four-element array, read by position: name, width, height, backdrop.
nlohmann::json variant(const std::string& name, int width, int height, int backdrop) {
    return {name, width, height, backdrop};
}

// The cells whose variants are known; every other variant is generated.
nlohmann::json known_cell(size_t page, size_t cell) {
    // An empty result tells the caller to generate the cell. A cell filled here ignores its entry
    // in kVariantCounts, so the two have to be kept in step by hand: page 1 cell 0 gets four
    // variants and then one more, matching its count of 5.
    nlohmann::json out = nlohmann::json::array();
    if (page == 0 && cell == 0) out.push_back(variant("IMG1902", 2100, 1260, 0));
    if (page == 0 && cell == 1)
        for (const char* name : {"IMG3484", "IMG3486", "IMG1248", "IMG3485", "IMG1247", "IMG1249"})
            out.push_back(variant(name, 1453, 3937, 0));
    for (const OrvainCgSamplePicture& p : kOrvainCgSamplePictures)
        if (page == p.page && cell == p.cell) out.push_back(variant(p.name, 1920, 1080, 0));
    if (page == 1 && cell == 0) {
        for (int n = 1849; n <= 1852; ++n) out.push_back(variant(fmt::format("IMG{}", n), 2906, 3937, 1));
        out.push_back(variant("IMG3605", 3600, 3720, 0));
    }
    // Page 20 has to be known, because kVariantCounts has no row for it and the generating loop
    // would read past the table.
    if (page == 20) out.push_back(variant("IMG3075", 2100, 1260, 0));
    return out;
}

}  // namespace

nlohmann::json orvain_cg_fixture() {
    // The title's common sizes, taken in turn by the generated variants.
    static constexpr int kSizes[][2] = {{2100, 1260}, {2100, 1800}, {930, 1260}, {2160, 2460}, {1453, 1968}};
    // Runs on across cells and pages, so no generated name repeats. Page 0 cells 0 to 3 are known
    // and leave it alone; cell 4 therefore gets IMG5000 at 2100 x 1260 and cell 5 gets IMG5001 at
    // 2100 x 1800.
    uint32_t generated = 0;
    nlohmann::json pages = nlohmann::json::array();
    for (size_t page = 0; page <= 20; ++page) {
        nlohmann::json cells = nlohmann::json::array();
        for (size_t cell = 0; cell < (page < 20 ? 20u : 1u); ++cell) {
            nlohmann::json variants = known_cell(page, cell);
            if (variants.empty())
                for (size_t v = 0; v < kVariantCounts[page][cell]; ++v, ++generated) {
                    const auto& size = kSizes[generated % std::size(kSizes)];
                    variants.push_back(variant(fmt::format("IMG{}", kOrvainCgFirstGeneratedNumber + generated),
                                               size[0], size[1], 0));
                }
            cells.push_back(std::move(variants));
        }
        pages.push_back(std::move(cells));
    }
    nlohmann::json unlock = nlohmann::json::array();
    // The uint8_t casts give all the pairs one type, which the braced list needs. A row holds the
    // image and a list of flags, as in [101, [5]], so a lone flag is still wrapped in an array.
    for (const auto& [image, flag] : {std::pair{101, kOrvainCgSampleUnlockFlag}, std::pair{184, uint8_t(92)},
                                      std::pair{433, uint8_t(31)}, std::pair{448, uint8_t(47)},
                                      std::pair{478, uint8_t(5)}})
        unlock.push_back(nlohmann::json::array({image, nlohmann::json::array({flag})}));
    return {{"orvain_cg_cells", pages}, {"orvain_cg_unlock", unlock}};
}

}  // namespace ostrel::testing
