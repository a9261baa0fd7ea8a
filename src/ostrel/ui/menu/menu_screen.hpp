#pragma once
// The in-game menu's page: its tab cross-fade, the tab light on the shown tab's row, and
// its drawing. The screens' owner holds one; its rules take the screens' core as their
// first parameter. The menu's background (the embers behind the menu, the extras and the
// title) is the core's.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

// The tab cross-fade.
struct MenuTabFade {
    uint64_t shown_tab = 0;
    float incoming_alpha = 0;
    float outgoing_alpha = 0;
    float outgoing_step = 0;
};

// The tab light: two alphas and a pulse that swings once it has risen.
struct MenuTabLight {
    float alpha = 0;
    float second_alpha = 0;
    float pulse = 0;
    float pulse_step = 1.0f / 60.0f;
    std::optional<uint64_t> seen_tab;  // the shown tab the light last started for
};

class MenuScreen {
public:
    // The page (ui/menu/draw_menu.cpp). `under`: drawn under another screen, whose item
    // `selected` (0 save, 1 load, 2 configuration) shows pressed.
    void draw_menu_page(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                        bool under, uint64_t selected, bool focused, uint64_t focus_index);
    // One 60 Hz step of the tab light while a menu shows or lies on the stack
    // (ui/menu/menu_tab_light.cpp).
    void step_menu_tab_light(const Ui& ui);

    MenuTabFade menu_tab_fade;
    MenuTabLight menu_tab_light;
};

}  // namespace ostrel::ui
