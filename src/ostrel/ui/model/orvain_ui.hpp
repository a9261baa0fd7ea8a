#pragma once
// The second title's screen state inside the screens' record. For now its page and the
// title's logo flag; the second title's screens fill in the rest. Until they do, its
// update does nothing and its draw appends nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainUi {
    static constexpr uint8_t kNoPage = 12;
    // Set at the first entry when the start-up skips the intro, and by every later
    // request to enter the title.
    bool logo_shown = false;
    uint8_t page = kNoPage;
    // Where the finished story stands among the chapters: chapter, two part counters and
    // the part; the title's chapter page reads it.
    std::array<uint8_t, 4> chapter{1, 0, 0, 0};

    // The second title's per-frame update of its pages, dialogs and pop-ups.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer, float elapsed_ms);
    // Appends the second title's whole screen while it is the current one.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

// Whether all eleven unlock bits of the second title are set. None counts as set until
// the second title's extras read them.
bool orvain_all_unlock_flags_set(const game::Game& game);

}  // namespace ostrel::ui
