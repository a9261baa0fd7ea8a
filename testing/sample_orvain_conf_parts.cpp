#include "testing/sample_orvain_page_parts.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostrel::testing {

// The configuration page reads its parts 491..515 from atlas positions 1..25; position
// 0 is a part the page never draws. Each part is one solid colour of its own.
void add_orvain_conf_parts(std::vector<SampleUiPart>& parts) {
    std::erase_if(parts, [](const SampleUiPart& p) { return p.set == "CONF_PARTS"; });
    parts.push_back({"CONF_PARTS", "orvain_conf_unused", 8, 8, {}});
    for (uint32_t id = 491; id <= 515; ++id) parts.push_back({"CONF_PARTS", fmt::format("orvain_conf_{}", id), 16, 16, {}});
}

}  // namespace ostrel::testing
