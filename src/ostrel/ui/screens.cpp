// The screens' owner: each screen family's own state is made with the Ui and released
// with it.
#include "ui/core/ui.hpp"

#include "game/model/tinymt.hpp"
#include "game/screen_face.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {

Ui::Ui(savedata::SaveImage image)
    : extras_screen(std::make_unique<ExtrasScreen>()),
      title_screen(std::make_unique<TitleScreen>()),
      save_image(std::move(image)) {
    title_screen->title_particles.rng = game::tinymt32_init(game::clock_seed_now());
}

Ui::~Ui() {
    screen_stack.clear();
    focus_stack.clear();
    part_table.clear();
    save_slots.clear();
    system_messages.clear();
    title_screen->title_particles = {};
    embers = {};
    orvain = {};
    ui_font_set.reset();
}

}  // namespace ostrel::ui
