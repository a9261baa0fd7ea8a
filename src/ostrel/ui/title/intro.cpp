// The first title's intro (logo movie, caution page, the prologue pages and the fade
// into a new game), the title's music and movie, its particles and logo values, and
// the notice once every ending has been seen.
#include <algorithm>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {
namespace {

// Advances the intro, the title's effects and the endings notice by elapsed frames, leaving values
// that the drawing reads. step_intro is a state machine with two runs: logo movie to caution to
// title, and title fade to prologue to new game. title_music_and_movie records whether the title
// is current, and step_endings_notice relies on that record, so it sees a change in the same step
// only if it runs afterwards.
constexpr const char* kIntroLog = "ostrel::ui";

constexpr uint8_t kIntroLogoMovie = 0, kCaution = 1, kBeforePrologue = 2, kPrologue = 3, kIntoGame = 4;
// Rates and holds are per unit of tf, with 60 to the second: the caution fades in over 40 units
// and holds for 480, or 8 seconds.
constexpr float kCautionRate = 0.025f, kCautionHold = 480.0f;
constexpr float kPrologueRate = 0.02f, kPrologueHold = 720.0f;
// Fades run past 1 to hold the full cover: the extra 0.2 lasts about 10 units at the prologue's
// rate and 20 at this one.
constexpr float kIntoGameRate = 0.01f, kFadeEnd = 1.2f;
constexpr float kLogoRise = 1.0f / 120.0f, kLogoFall = 1.0f / 60.0f;
constexpr float kIntroNoticeRate = 1.0f / 30.0f, kNoticeHold = 300.0f, kNoticeSlide = 60.0f;

}  // namespace

void step_intro(Ui& ui, game::Game& game, render::Renderer& renderer, float tf) {
    IntroPages& p = ui.update_state.intro;
    switch (ui.intro_state) {
    case kIntroLogoMovie:
        // The logo movie runs while the game is paused off the game screen.
        game::set_movie_runs_when_paused(game, true);
        if (game::movie_player(game)) {
            // Here alpha counts seconds of the movie rather than an opacity, so it must be reset
            // before the caution page uses it.
            p.alpha += tf / 60.0f;
            return;
        }
        game::set_intro_movie(game, false);
        // The page is loaded once and kept.
        if (!p.caution) {
            const uint64_t language = game::asset_store(game).language;
            // With several languages, 0 to 3 pick entries 1 to 4 and higher values fall back to 2;
            // a single language uses 1.
            const size_t entry = game::asset_store(game).language_count > 1 ? (language < 4 ? language + 1 : 2) : 1;
            p.caution = game::asset_store(game).parts_texture(renderer, entry);
        }
        ui.intro_state = kCaution;
        p.alpha = p.hold = 0.0f;
        p.hold_ended = false;
        return;
    case kCaution: {
        const float d = kCautionRate * tf;
        // The hold is counted only once the alpha has reached 1, so a page gets its full time
        // after fading in.
        if (!p.hold_ended) {
            if (p.alpha >= 1.0f) {
                p.hold += tf;
                p.hold_ended = p.hold >= kCautionHold;
            }
            p.alpha = std::min(p.alpha + d, 1.0f);
            return;
        }
        p.alpha -= d;
        if (p.alpha > 0.0f) return;
        game::set_movie_runs_when_paused(game, false);
        ui.enter_title_screen(game);
        return;
    }
    case kBeforePrologue:
        p.alpha += kPrologueRate * tf;
        if (p.alpha <= kFadeEnd) return;
        ui.intro_state = kPrologue;
        // The states share these fields, so each must start from zero here.
        p.alpha = p.carry = p.hold = 0.0f;
        p.page = 0;
        p.hold_ended = false;
        return;
    case kPrologue: {
        const float d = kPrologueRate * tf;
        if (!p.hold_ended) {
            if (p.alpha >= 1.0f) {
                p.hold += tf;
                p.hold_ended = p.hold >= kPrologueHold;
            }
            p.alpha = std::min(p.alpha + d, 1.0f);
            return;
        }
        p.alpha -= d;
        // White gains what the second page loses, reaching about 1 as the page vanishes.
        if (p.page == 1) p.carry += d;
        if (p.alpha > 0.0f) return;
        // The first page restarts the same state for the second, with alpha and hold cleared.
        if (p.page == 0) {
            p.page = 1;
            p.alpha = p.hold = 0.0f;
            p.hold_ended = false;
            return;
        }
        ui.prologue_pending = false;
        p.alpha = p.carry;
        ui.intro_state = kIntoGame;
        return;
    }
    case kIntoGame:
        p.alpha += kIntoGameRate * tf;
        if (p.alpha <= kFadeEnd) return;
        // The intro is closed before the action runs, so the new game begins with no intro state
        // set.
        ui.intro_state = Ui::kNoIntro;
        ui.title.press_start = false;
        ui.title.fade_markers = {1.0f, 1.0f, 1.0f};
        ui.run_action(game, renderer, UiAction::of(UiAction::BeginNewGame));
        return;
    default: return;
    }
}

void title_music_and_movie(Ui& ui, game::Game& game, render::Renderer& renderer) {
    const bool on_title = ui.screen.is<Screen::Title>() && !game::second_title(game);
    // Acts only when the title is entered or left, so the music is not restarted at every step.
    if (on_title != ui.update_state.on_title) {
        ui.update_state.on_title = on_title;
        // The title's movie runs while the game is paused behind the title.
        game::set_movie_runs_when_paused(game, on_title);
        game::refresh_title_screen_var(game, ui.prologue_pending);
        if (on_title && ui.title_exit_action.code != UiAction::LoadSlot) game::play_title_bgm(game);
    }
    if (on_title && !ui.title.press_start && !ui.title.movie_started) {
        game::play_title_movie(game, renderer);
        ui.title.movie_started = true;
    }
    // The title movie holds while the embers cover the title.
    if (game::movie_player(game) && ui.title.movie_started) game::movie_player(game)->paused = ui.embers.rising;
}

void step_title_effects(Ui& ui, game::Game& game, float frames, float tf) {
    step_embers(ui.embers, frames);
    // The title also counts as showing when it lies at the bottom of the screen stack or under the
    // fade to the prologue. The embers above are stepped regardless.
    const bool title_shows = ui.screen.is<Screen::Title>() ||
                             (!ui.screen_stack.empty() && ui.screen_stack.front().is<Screen::Title>()) ||
                             ui.intro_state == kBeforePrologue;
    if (!title_shows) return;
    step_title_particles(ui.title_screen->title_particles, tf, game::asset_store(game).language);
    const bool calm = ui.embers.strength <= 0.0f;
    ui.title.logo_staggered = calm;
    // Without embers the logo rises over 120 units; while they have strength it fades out over 60.
    ui.title.logo_alpha = std::clamp(ui.title.logo_alpha + (calm ? tf * kLogoRise : -tf * kLogoFall), 0.0f, 1.0f);
    ui.title.press_clock += tf;
    if (ui.title.press_start) return;
    ui.title.menu_alpha += ui.title.menu_alpha_step * tf;
    if (ui.title.menu_alpha > 1.0f || ui.title.menu_alpha < 0.0f) {
        // The clamp puts the value back on the limit before the step is reversed, so the next step
        // moves inward instead of reversing again.
        ui.title.menu_alpha = std::clamp(ui.title.menu_alpha, 0.0f, 1.0f);
        ui.title.menu_alpha_step = -ui.title.menu_alpha_step;
    }
}

void step_endings_notice(Ui& ui, game::Game& game, float tf) {
    EndingsNotice& n = ui.update_state.endings_notice;
    if (!ui.update_state.on_title) {
        n.state = 0;
        return;
    }
    if (n.state == 0) {
        // G069 marks the notice as given; once it is nonzero, the notice does not start again.
        if (!all_endings_seen(game) || game::var(game, "G069") != 0) return;
        game::set_var(game, "G069", 1);
        // The flag is set before saving. A failed write is only logged, and the notice still
        // appears.
        if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kIntroLog, "{:#}", written.error());
        n = {1, EndingsNotice::kSlidingIn, 0.0f, kNoticeSlide, 0.0f};
        return;
    }
    switch (n.phase) {
    case EndingsNotice::kSlidingIn: {
        n.alpha = std::min(n.alpha + tf * kIntroNoticeRate, 1.0f);
        if (n.alpha >= 1.0f) n.phase = EndingsNotice::kHolding;
        const float a = n.alpha - 1.0f;
        // A cubic ease-out from 60 to 0: at alpha 0.5, a cubed is -0.125 and the offset is already
        // down to 7.5.
        n.offset = (1.0f - (a * a * a + 1.0f)) * kNoticeSlide;
        break;
    }
    case EndingsNotice::kHolding:
        n.hold += tf;
        if (n.hold >= kNoticeHold) n.phase = EndingsNotice::kFadingOut;
        break;
    default:
        n.alpha -= tf * kIntroNoticeRate;
        if (n.alpha <= 0.0f) n.state = 0;
        break;
    }
}

}  // namespace ostrel::ui
