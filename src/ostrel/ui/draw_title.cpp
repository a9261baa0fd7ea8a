// The first title's title screen: background, logo with its particles, the menu items
// and the notice box.
#include "ui/draw_title.hpp"

#include "ui/ui.hpp"

namespace ostrel::ui {

void ember_quads(const EmberField&, std::vector<fx::ParticleQuad>& out) { out.clear(); }

void Ui::draw_title_screen(game::Game&, render::Renderer&, std::vector<render::DrawItem>&) {}

}  // namespace ostrel::ui
