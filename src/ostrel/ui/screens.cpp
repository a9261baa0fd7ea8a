// The screens' owner: the constructor makes each screen family's own state, the
// destructor releases the shared state first. It sits above the screens' folders, which
// include the core, so that the core includes none of them.
#include <memory>
#include <utility>

#include "game/model/tinymt.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {

Ui::Ui(savedata::SaveImage image)
    : config_screen(std::make_unique<ConfigScreen>()),
      extras_screen(std::make_unique<ExtrasScreen>()),
      flowchart_screen(std::make_unique<FlowchartScreen>()),
      menu_screen(std::make_unique<MenuScreen>()),
      mode_panel(std::make_unique<ModePanel>()),
      orvain(std::make_unique<OrvainUi>()),
      save_load_screen(std::make_unique<SaveLoadScreen>()),
      title_screen(std::make_unique<TitleScreen>()),
      save_data(std::move(image)) {
    title_screen->title_particles.rng = game::tinymt32_init(game::clock_seed_now());
}

Ui::~Ui() {
    screen_stack.clear();
    focus_stack.clear();
    part_table.clear();
    save_data.slots.clear();
    notice.system_messages.clear();
    title_screen->title_particles = {};
    embers = {};
    orvain.reset();
    ui_font_set.reset();
}

}  // namespace ostrel::ui
