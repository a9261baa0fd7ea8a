#pragma once
// The second title's gallery tables for tests and the sample games. Cells: the title's
// shape (21 pages, its number of variants in each cell, 1314 variants in all), the
// variants known at page 0 cells 0 and 1, page 1 cell 0 and page 20, the sample's two
// pictures at page 0 cells 2 and 3, and generated names ("IMG5000" on) everywhere else.
// Unlock rows: the four the title is known to hold, and the sample's red picture opening
// by flag 5. Fixtures, never the title's real tables.

#include <array>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace ostrel::testing {

// The "orvain_cg_cells" and "orvain_cg_unlock" keys of the title tables.
nlohmann::json orvain_cg_fixture();

inline constexpr size_t kOrvainCgFixtureVariants = 1314;
// The first generated name's number; every generated name is "IMG" and four digits.
inline constexpr uint32_t kOrvainCgFirstGeneratedNumber = 5000;

// The sample's pictures: solid 8x8 in the HD archive and the image table, listed as
// 1920x1080 on a black backdrop so that each fills the frame at fit.
struct OrvainCgSamplePicture {
    const char* name;
    size_t page, cell;
    std::array<uint8_t, 4> colour;
};
inline constexpr std::array<OrvainCgSamplePicture, 2> kOrvainCgSamplePictures{{
    {"IMG0101", 0, 2, {255, 0, 0, 255}},
    {"IMG0102", 0, 3, {0, 0, 255, 255}},
}};
inline constexpr uint32_t kOrvainCgSamplePictureTexels = 8;
// The red picture's unlock flag.
inline constexpr uint8_t kOrvainCgSampleUnlockFlag = 5;

}  // namespace ostrel::testing
