// The control-help bar: which set each screen shows.
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kScrollSet = 0, kStillSet = 10;

}  // namespace

std::optional<uint64_t> Ui::help_set_for_screen(const game::Game& game, const Screen& shown) const {
    if (shown.is<Screen::SaveLoad>()) return game::second_title(game) ? 0 : 11;
    if (shown.is<Screen::Config>()) return config_page() == 2 ? 1 : 2;
    if (shown.is<Screen::Backlog>()) return 3;
    if (shown.is<Screen::CgView>()) return 9;
    if (shown.is<Screen::Movies>() || shown.is<Screen::Endings>()) return kStillSet;
    if (shown.is<Screen::Flowchart>()) return flowchart_max_scroll() > 0 ? kScrollSet : kStillSet;
    if (shown.is<Screen::Gallery>()) {
        return !extras_tab_mode && gallery_scroll_maximum(gallery_index_list().size()) > 0 ? kScrollSet : kStillSet;
    }
    if (shown.is<Screen::Music>()) {
        if (extras_tab_mode) return kStillSet;
        // The list scrolls unless the focus rests on the tab column.
        const uint8_t code = focus.present ? hit_target_action(game, focus.index).code : uint8_t(UiAction::None);
        const bool on_tab = code != UiAction::None && code != UiAction::MusicTrack &&
                            code != UiAction::MusicControl && code != UiAction::MusicVolumeDrag;
        return on_tab ? kStillSet : kScrollSet;
    }
    return std::nullopt;
}

float help_bar_strength(const HelpBar& bar) {
    const float h = bar.blend;
    switch (bar.state) {
        case HelpBar::kAppearing: return h * h;
        case HelpBar::kChanging: return (1 - h) * (1 - h);
        case HelpBar::kSteady: return 1.0f;
        default: return 0.0f;
    }
}

}  // namespace ostrel::ui
