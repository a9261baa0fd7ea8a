/*
 * Brightens part of a draw list by appending Add-blended copies of a range after the whole list.
 */
#include "ui/draw/additive_copies.hpp"

#include "base/error.hpp"
#include "render/types.hpp"

namespace ostrel::ui {

void push_additive_copies(std::vector<render::DrawItem>& items, size_t first, size_t end, float strength) {
    if (!(first < end) || !(strength > 0.0f)) return;
    OSTREL_CHECK(end <= items.size(), "additive copies of items {}..{} past a list of {}", first, end, items.size());
    items.reserve(items.size() + (end - first));
    // The end is fixed before the loop, so the appended copies are not copied in turn.
    for (size_t i = first; i < end; ++i) {
        render::DrawItem copy = items[i];
        copy.blend = render::BlendMode::Add;
        copy.color[3] *= strength;
        items.push_back(std::move(copy));
    }
}

}  // namespace ostrel::ui
