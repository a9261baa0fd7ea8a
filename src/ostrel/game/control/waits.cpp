// Ending the waits, the second title's timed jump, the player's advance input and
// whether the moment may be saved.

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/settings_access.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// One frame at 60 per second. Dividing dt by it turns elapsed milliseconds into frames, so the
// timed jump takes the same real time at any display rate.
constexpr float kWaitsFrameMs = 16.666666f;

// The & 1 keeps the index inside the pair whatever the stored number is: 2 reads slot 0 and 3
// reads slot 1.
const sound::VoiceSlot& current_voice(const sound::SoundSystem& s) { return s.voice_slots[s.current_voice_slot & 1]; }

void stop_both_voices(sound::SoundSystem& s) {
    for (auto& slot : s.voice_slots) slot.stop();
}

}  // namespace

void Game::finish_click_wait() {
    click_wait_ms = 0;
    click_seen = true;
    // Besides ending the wait, this stops a timed jump from counting: run_timed_jump holds its
    // count at zero while the flag is set.
    clicked_since_jump = true;
    message_voice.reset();
    message.message_waiting = false;
    wait = WaitState::none();
    auto_wait_ms = 0;
    if (settings::voice_stops_on_advance(settings)) stop_both_voices(*sound);
}

// Applies the rule of the current wait, then advances the timed jump exactly once per call. Only
// the Time wait runs on sdt; the automatic advance and the timed jump run on dt.
void Game::apply_wait_rules(float dt, float sdt, bool fast_skip) {
    bool jump_ran = false;
    switch (wait.kind) {
    case WaitKind::Time:
        wait.left -= sdt;
        // A remainder of 0.01 or less counts as elapsed, so rounding cannot cost one more call.
        if (!(wait.left > 0.01f && !fast_skip)) wait.kind = WaitKind::None;
        break;
    case WaitKind::Click:
        if (!message.text_complete()) break;
        if (skip && click_wait_ms >= 49.0f) {
            finish_click_wait();
            break;
        }
        // The automatic delay grows only while no voice plays, so a voiced line gets its full
        // pause after the voice.
        if (auto_mode && !sound->voice_playing()) {
            auto_wait_ms += dt;
            // pc already points past the command that waits, so this looks at what comes next; the
            // bounds check covers a wait on the scene's last command.
            const bool page_end = pc < scene->commands.size() && scene->commands[pc].name == "PGST";
            const float delay = page_end ? settings::page_end_delay(settings) : settings::line_delay(settings);
            if (auto_wait_ms >= delay) finish_click_wait();
        }
        break;
    case WaitKind::Transition:
        if (transition.state == 2) {
            wait = WaitState::none();
            delay_ms = 12.5f;
        }
        break;
    case WaitKind::Layer: {
        if (fast_skip) {
            // Every animated value of the used layers jumps to its end.
            for (auto& rec : layers.records) {
                if (!rec) continue;
                // For a tween, progress 0 is the finished end, not the start.
                for (motion::Tween* t : {&rec->x, &rec->y, &rec->scale_x, &rec->scale_y, &rec->alpha, &rec->rotation})
                    t->progress = 0;
            }
            wait = WaitState::none();
        } else if (!layers.any_busy(wait.layer, uint32_t(wait.mask),
                                    [this](uint32_t id) { return motion.is_looping(id); })) {
            wait = WaitState::none();
        }
        break;
    }
    case WaitKind::Voice: {
        const sound::VoiceSlot& v = current_voice(*sound);
        // A finished voice still holds the wait until kLingerMs have passed since its end time; an
        // inactive slot releases it at once.
        if (!v.active || (v.finished && v.end_time <= sound->clock() - sound::kLingerMs)) {
            wait = WaitState::none();
        } else if (skip) {
            wait = WaitState::none();
        } else {
            run_timed_jump(dt);
            // Without this flag the call at the end would add dt a second time and the jump would
            // come in half the time.
            jump_ran = true;
        }
        break;
    }
    case WaitKind::Message:
        // The limit is one millisecond short of a frame, so completed text stays for about one
        // frame before the wait can end.
        if (!message.text_complete() || text_done_ms < 15.666666f) break;
        if (!wait.voice || skip || !sound->voice_playing()) {
            wait = WaitState::none();
        } else {
            run_timed_jump(dt);
            jump_ran = true;
        }
        break;
    case WaitKind::Movie:
        if (!movie) wait = WaitState::none();
        break;
    default:
        break;
    }
    if (!jump_ran) run_timed_jump(dt);
}

void Game::run_timed_jump(float dt) {
    if (!pending_jump || pending_jump_arg < 0) return;
    if (clicked_since_jump || !timed_jump_armed) {
        pending_jump_frames = 0;
        return;
    }
    // The jump falls due after 180 frames, about three seconds. Testing against 179.99 absorbs the
    // rounding of the summed fractions.
    if (pending_jump_frames < 179.99f) pending_jump_frames = std::min(pending_jump_frames + dt / kWaitsFrameMs, 180.0f);
    if (pending_jump_frames < 179.99f) return;
    pc = *pending_jump;
    pending_jump.reset();
    pending_jump_frames = 0;
    // Time and Voice waits belong to the place just left and are dropped; a wait of another kind
    // stays as it is.
    if (wait.is(WaitKind::Time)) {
        wait = WaitState::none();
    } else if (wait.is(WaitKind::Voice)) {
        stop_both_voices(*sound);
        wait = WaitState::none();
    }
}

void Game::on_advance_input() {
    // An open menu takes the input whatever its phase, so no wait below ever sees it.
    if (choice) {
        ChoiceState& c = *choice;
        if (c.phase == kChoiceShown && c.cursor) {
            confirm_choice(*c.cursor);
        } else if (c.phase == kChoiceRevealing) {
            // The whole menu at once.
            for (size_t i = 0; i < c.reveal.size(); ++i) c.reveal[i] = c.glyph_count(i);
        }
        return;
    }
    switch (wait.kind) {
    case WaitKind::Movie:
        if (movie_skip_setting == 1) request_movie_skip();
        break;
    case WaitKind::Time:
        if (wait.click) wait = WaitState::none();
        break;
    case WaitKind::Click:
        if (!message.text_complete()) {
            // The first input only completes the text; ending the wait takes a second one.
            message.reveal_cursor = float(message.layout_counter);
            break;
        }
        finish_click_wait();
        break;
    case WaitKind::Message:
        if (!message.text_complete()) {
            message.reveal_cursor = float(message.layout_counter);
            break;
        }
        wait = WaitState::none();
        if (settings::voice_stops_on_advance(settings)) stop_both_voices(*sound);
        break;
    default:
        break;
    }
}

bool Game::can_save_now() const {
    if (ended) return false;
    const WaitKind k = wait.kind;
    if (k == WaitKind::Click || k == WaitKind::TeaTime) return true;
    if (k != WaitKind::Choice || !choice) return false;
    return choice->kind == ChoiceKind::List || choice->kind == ChoiceKind::Panels;
}

}  // namespace ostrel::game
