#include "testing/sample_orvain_page_parts.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace ostrel::testing {
namespace {

constexpr uint32_t kFirstCgPart = 3656;
constexpr uint32_t kCgParts = 401;
// The thumbnails of gallery cells 64, 159, 259 and 275, which hold one band per
// language stacked from the top.
constexpr uint32_t kBandParts[] = {3826, 3916, 3903, 3912};
constexpr uint32_t kBands = 4;  // the sample's languages
constexpr uint32_t kThumbTexels = 8;

}  // namespace

// CG_PARTS: one small solid thumbnail per part id in atlas order, the band cells' with a
// colour per band so that a frame shows which language's band was drawn.
void add_orvain_cg_parts(std::vector<SampleUiPart>& parts) {
    for (uint32_t id = kFirstCgPart; id < kFirstCgPart + kCgParts; ++id) {
        SampleUiPart part{"CG_PARTS", fmt::format("orvain_cg_{}", id), kThumbTexels, kThumbTexels, {}};
        if (std::find(std::begin(kBandParts), std::end(kBandParts), id) != std::end(kBandParts))
            for (uint32_t band = 0; band < kBands; ++band)
                part.cells.push_back({0, band * kThumbTexels / kBands, kThumbTexels, kThumbTexels / kBands});
        parts.push_back(std::move(part));
    }
}

}  // namespace ostrel::testing
