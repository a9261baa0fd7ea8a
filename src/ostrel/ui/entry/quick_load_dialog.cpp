// The second title's quick-load question (select on its game screen, and the host's
// quick load), which opens through the second title's dialogs.

#include "game/screen_face.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/save_load/save_rules.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kQuickLoadDialogSoundRefuse = 1;

}  // namespace

void orvain_quick_load_dialog(Ui& ui, game::Game& game, render::Renderer& renderer) {
    if (!ui.save_data.image.slot_used(ui.save_data.image.layout().quick_slot)) return;
    if (saving_forbidden(game) || in_scenes_without_quick_saves(game)) {
        game::play_system_sound(game, kQuickLoadDialogSoundRefuse);
        ui.sound_played = true;
        return;
    }
    ConfirmAction load;
    load.kind = ConfirmAction::QuickLoad;
    OrvainDialog::open_for_action(ui, game, renderer, load);
}

}  // namespace ostrel::ui
