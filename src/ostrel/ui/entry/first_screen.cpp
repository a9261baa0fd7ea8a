// The first screen of a session: the prologue scene on a save that has not played it,
// else the intro movie or, skipping it, the title; the second title's own title screen.

#include "assets/asset_store.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui {
namespace {

// The scene a fresh save starts with instead of the title.
constexpr uint32_t kPrologueSceneId = 260;
// The first title's intro movie.
constexpr const char* kIntroMovie = "QL_CI";

}  // namespace

void Ui::enter_first_screen(game::Game& game, render::Renderer& renderer, bool skip_intro) {
    if (game::second_title(game)) {
        orvain->logo_shown = skip_intro;
        OrvainTitle::enter(*this, game, renderer);
        return;
    }
    prologue_pending = prologue_unplayed(game);
    if (prologue_pending) {
        // Without the prologue scene the title stays.
        if (auto index = game::asset_store(game).exe_tables.index_of_id(kPrologueSceneId)) {
            game::enter_scene(game, *index, std::nullopt);
            screen = Screen::Game{};
        }
        return;
    }
    if (!skip_intro) {
        game::set_intro_movie(game, true);
        game::play_movie(game, renderer, kIntroMovie);
        intro_state = 0;
        intro_timer = 0;
        screen = Screen::Intro{};
        return;
    }
    enter_title_screen(game);
}

}  // namespace ostrel::ui
