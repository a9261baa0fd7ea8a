#pragma once
// The second title's pop-ups: a box with one message line and no buttons, timed or
// closed by the next input.

#include <cstdint>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainPopup {
    // Shows pop-up `id` (its message line) for `steps` steps; 100000 or more: until input.
    static void show(Ui& ui, game::Game& game, uint32_t id, int32_t steps);
    // One step of both records.
    static void tick(Ui& ui);
    // Fades every pop-up out at once and releases the hold.
    static void dismiss(Ui& ui);
    // A pop-up record is not empty.
    static bool shown(const Ui& ui);
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
