#include "testing/sample_orvain_page_parts.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace ostrel::testing {

void add_orvain_archive_parts(std::vector<SampleUiPart>& parts) {
    std::erase_if(parts, [](const SampleUiPart& p) { return p.set == "ARCHIVE_PARTS" || p.set == "ARCHTHUMB_PARTS"; });
    // ARCHIVE_PARTS 4201..4269: one solid colour each, except the parts the page cuts
    // cells from, whose cells have colours of their own.
    for (uint32_t i = 0; i < 69; ++i) {
        SampleUiPart p{"ARCHIVE_PARTS", fmt::format("archive_{:02}", i), 8, 8, {}};
        const uint32_t id = 4201 + i;
        if (id == 4201) p = {p.set, p.name, 64, 64, {}};  // background: more than the frame's corner
        if (id == 4204) p = {p.set, p.name, 576, 104, {{16, 16, 270, 87}, {302, 16, 270, 87}}};  // back button
        if (id >= 4206 && id <= 4225) p = {p.set, p.name, 96, 64, {}};                         // figures
        if (id == 4247) p = {p.set, p.name, 124, 3, {{1, 1, 26, 1}, {33, 1, 26, 1}, {97, 1, 26, 1}}};  // bar
        if (id == 4248)  // icons by style
            for (uint32_t s = 0; s < 10; ++s) p.width = 560, p.height = 64, p.cells.push_back({8 + 56 * s, 16, 45, 45});
        if (id == 4250) p = {p.set, p.name, 784, 150, {{16, 16, 764, 59}, {16, 88, 764, 59}}};  // row highlights
        if (id == 4251 || id == 4252) p = {p.set, p.name, 340, 76, {{16, 16, 153, 56}, {185, 16, 153, 56}}};
        parts.push_back(std::move(p));
    }
    // ARCHTHUMB_PARTS 4281..4416; thumbnails 128..133 hold one band per language.
    for (uint32_t i = 0; i < 136; ++i) {
        SampleUiPart p{"ARCHTHUMB_PARTS", fmt::format("archthumb_{:03}", i), 8, 8, {}};
        if (i >= 128 && i <= 133)
            p = {p.set, p.name, 8, 32, {{0, 0, 8, 8}, {0, 8, 8, 8}, {0, 16, 8, 8}, {0, 24, 8, 8}}};
        parts.push_back(std::move(p));
    }
}

}  // namespace ostrel::testing
