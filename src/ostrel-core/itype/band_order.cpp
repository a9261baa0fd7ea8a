#include "itype/band_order.hpp"

#include <algorithm>

namespace ostrel::itype {

void order_by_first_band(const std::vector<Line>& lines, int64_t bottom, int32_t band_h, int32_t count,
                         BandOrder& order) {
    const size_t n = lines.size();
    const uint32_t last = uint32_t(count - 1);
    order.starts.assign(size_t(count) + 1, 0);
    order.firsts.resize(n);
    order.lines.resize(n);
    // Counted by band, one place on, then summed: `starts[b]` is where band b's lines go.
    for (size_t i = 0; i < n; ++i) {
        const int64_t low = int64_t(std::min(lines[i].y0, lines[i].y1)) - bottom;
        const uint32_t first = low <= 0 ? 0 : band_h == 0 ? last : uint32_t(std::min<int64_t>(low / band_h, last));
        order.firsts[i] = first;
        ++order.starts[first + 1];
    }
    for (size_t b = 1; b <= size_t(count); ++b) order.starts[b] += order.starts[b - 1];
    // Each line placed moves its band's start on to the next band's, and back after.
    for (size_t i = 0; i < n; ++i) order.lines[order.starts[order.firsts[i]]++] = lines[i];
    for (size_t b = size_t(count); b > 0; --b) order.starts[b] = order.starts[b - 1];
    order.starts[0] = 0;
}

}  // namespace ostrel::itype
