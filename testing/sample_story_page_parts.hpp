#pragma once
// The first title's screen pages that its screens draw large, at their own size or
// stretched: the menu's backdrop and its drifting mist layers, the inner page behind the
// configuration, the save list and the extras, and the save list's tiles with the frame
// round a slot's picture. None carries text, so each is drawn once per process.

#include <string_view>

#include "testing/sample_canvas.hpp"

namespace ostrel::testing {

// The drawn sheet of part `name`, or nullptr when the part is not one of these pages.
const Canvas* story_page_part(std::string_view name);

}  // namespace ostrel::testing
