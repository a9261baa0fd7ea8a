#pragma once
// The first title's screen pages and plain controls that its screens draw large, at
// their own size or stretched: the menu's backdrop, mist layers, header, scene strip and
// button column; the inner page behind the configuration, the save list and the extras;
// the save list's tiles, picture frame and information panel; the music room's panel,
// rows, buttons, bars and knobs; the endings page's cards, plates and replay buttons; the
// lists' scroll bar. None carries text, so each is drawn once per process.

#include <string_view>

#include "testing/sample_canvas.hpp"

namespace ostrel::testing {

// The drawn sheet of part `name`, or nullptr when the part is not one of these pages.
const Canvas* story_page_part(std::string_view name);

}  // namespace ostrel::testing
