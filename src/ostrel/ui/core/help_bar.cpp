// The control-help bar: which set each screen shows.
#include "game/screen_face.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

// The flowchart, gallery and music screens switch between these two sets, depending on whether
// there is something to scroll.
constexpr uint64_t kScrollSet = 0, kStillSet = 10;

}  // namespace

std::optional<uint64_t> help_set_for_screen(const Ui& ui, const game::Game& game, const Screen& shown) {
    if (shown.is<Screen::SaveLoad>()) return game::second_title(game) ? 0 : 11;
    if (shown.is<Screen::Config>()) return config_page(ui) == 2 ? 1 : 2;
    if (shown.is<Screen::Backlog>()) return 3;
    if (shown.is<Screen::CgView>()) return 9;
    if (shown.is<Screen::Movies>() || shown.is<Screen::Endings>()) return kStillSet;
    if (shown.is<Screen::Flowchart>()) return flowchart_max_scroll(ui) > 0 ? kScrollSet : kStillSet;
    if (shown.is<Screen::Gallery>()) {
        // Tab mode is tested first, so the gallery list is not fetched while it is on.
        return !ui.extras_tab_mode && gallery_scroll_maximum(gallery_index_list(ui).size()) > 0 ? kScrollSet
                                                                                                : kStillSet;
    }
    if (shown.is<Screen::Music>()) {
        if (ui.extras_tab_mode) return kStillSet;
        // The list scrolls unless the focus rests on the tab column.
        const uint8_t code =
            ui.focus.present ? ui.hit_target_action(game, ui.focus.index).code : uint8_t(UiAction::None);
        // Without a focus the code is None, which counts as being on the list. Every action not
        // named here counts as a tab, so a new action for the list or its controls must be added
        // to this test.
        const bool on_tab = code != UiAction::None && code != UiAction::MusicTrack &&
                            code != UiAction::MusicControl && code != UiAction::MusicVolumeDrag;
        return on_tab ? kStillSet : kScrollSet;
    }
    return std::nullopt;
}

// Squares the blend so the bar eases instead of moving linearly. At blend 0.25 an appearing bar
// has strength 0.0625 and a changing one 0.5625; as blend goes from 0 to 1 the first rises to 1
// and the second falls to 0. A steady bar ignores blend.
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
