// Which configuration controls show as selected: the open page's tab, the chosen value
// of each pair, the set boxes and the language in force (or being changed to).
#include "game/screen_face.hpp"
#include "ui/config/config_flags.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kOptionBitBoxes = 3;  // boxes 0..2 show option bits, the rest mute bits
constexpr uint64_t kMuteBits = 32;

}  // namespace

bool ConfigScreen::is_focus_target_active(const Ui& ui, const game::Game& game, const ConfigControl& control) const {
    const savedata::GameSettings& s = game::player_settings(game);
    switch (control.kind) {
        case ConfigControl::PageTab: return config_paging.page == control.index;
        case ConfigControl::ValueBox: return control.index == 0 ? s.flag1 : control.index == 1 ? s.flag2 : s.flag4;
        case ConfigControl::OnOff: return pair_flag(s, control.index) == (control.sub != 0);
        case ConfigControl::SoundBox: {
            if (control.index < kOptionBitBoxes) return (s.option_bits >> control.index & 1) != 0;
            const uint64_t bit = control.index - kOptionBitBoxes;
            return bit < kMuteBits && (s.mute_bits >> bit & 1) != 0;
        }
        case ConfigControl::Language: {
            uint64_t language = ui.save_data.image.language_setting();
            if (ui.language_change.pending) language = *ui.language_change.pending;
            else if (language < 1 || language > 3) language = 0;
            return language == control.index;
        }
        default: return false;
    }
}

}  // namespace ostrel::ui
