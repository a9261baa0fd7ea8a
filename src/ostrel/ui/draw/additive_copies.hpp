#pragma once
// The highlight of focused or pressed drawing: additive copies of items just appended.

#include <cstddef>
#include <vector>

namespace ostrel::render {
struct DrawItem;
}

namespace ostrel::ui {

// Appends, for each item in [first, end), a copy drawn with the Add blend at the item's
// alpha times `strength`. Nothing unless first < end and strength > 0 (not a number is
// not positive). The range must lie inside the list as it is at the call.
void push_additive_copies(std::vector<render::DrawItem>& items, size_t first, size_t end, float strength);

}  // namespace ostrel::ui
