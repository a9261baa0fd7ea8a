// The screens' owner: the constructor makes each screen family's own state, the
// destructor releases the shared state first. It sits above the screens' folders, which
// include the core, so that the core includes none of them.
#include <memory>
#include <utility>

#include "ui/core/ui.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {

Ui::Ui(savedata::SaveImage image) : save_image(std::move(image)) {
    flowchart_screen = std::make_unique<FlowchartScreen>();
    mode_panel = std::make_unique<ModePanel>();
    orvain = std::make_unique<OrvainUi>();
}

Ui::~Ui() {
    screen_stack.clear();
    focus_stack.clear();
    part_table.clear();
    save_slots.clear();
    system_messages.clear();
    title_particles = {};
    embers = {};
    orvain.reset();
    ui_font_set.reset();
}

}  // namespace ostrel::ui
