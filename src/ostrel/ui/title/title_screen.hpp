#pragma once
// The first title's title screen and intro as they are drawn: the logo's particle field,
// the per-frame lists the drawing keeps, and the drawing itself. The title's entry and
// exit fades and the intro's state belong to the core's update, which runs them.

#include <vector>

#include "fx/particles.hpp"
#include "ui/draw/particles.hpp"
#include "ui/model/action.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

class TitleScreen {
public:
    // ---- drawing (ui/title/draw_title.cpp, ui/title/draw_intro_confirm.cpp)
    void draw_title_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The logo's particles at `opacity`, clipped above the logo's lower edge.
    void draw_title_particles(Ui& ui, std::vector<render::DrawItem>& items, float opacity);
    // The box and line that tell every ending has been seen.
    void draw_title_notice(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    void draw_intro_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);

    // ======== the logo's particles, stepped by the title's effects (ui/title/intro.cpp)
    TitleParticleField title_particles;
    // ======== the drawing's per-frame lists, kept so a frame allocates nothing
    std::vector<fx::ParticleQuad> title_quads;
    std::vector<TitleMenuItem> title_items;
};

}  // namespace ostrel::ui
