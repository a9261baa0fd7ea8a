// The control-help bar: which set each screen shows.
#include "game/game.hpp"
#include "ui/ui.hpp"

namespace ostrel::ui {

// The rows that need no list state; the flowchart, gallery and music room join with
// their lists' scrolling.
std::optional<uint64_t> Ui::help_set_for_screen(const game::Game& game, const Screen& shown) const {
    if (shown.is<Screen::SaveLoad>()) return game.second_title() ? 0 : 11;
    if (shown.is<Screen::Config>()) return config_paging.page == 2 ? 1 : 2;
    if (shown.is<Screen::Backlog>()) return 3;
    if (shown.is<Screen::CgView>()) return 9;
    if (shown.is<Screen::Movies>() || shown.is<Screen::Endings>()) return 10;
    return std::nullopt;
}

}  // namespace ostrel::ui
