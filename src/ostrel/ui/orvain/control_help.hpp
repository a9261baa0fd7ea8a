#pragma once
// The second title's controller-help bar: pad icons and labels packed from the top
// right edge, one of eleven layouts per page.

#include <cstdint>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainDrawContext;

// Appends layout `layout` (0..10; others draw nothing) with the caller's tint.
void orvain_draw_control_help(const Ui& ui, std::vector<render::DrawItem>& items, const OrvainDrawContext& ctx,
                              uint32_t layout);

}  // namespace ostrel::ui
