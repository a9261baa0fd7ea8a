// The game's once-per-frame update: clocks, the second title's read-text colours and
// music ducking, the script steps, the reveal of finished lines, delayed sound-effect
// commands and pan slides.

#include <algorithm>
#include <array>
#include <string_view>

#include "base/numeric.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

// One frame at 60 per second, in milliseconds.
constexpr float kFrameMs = 16.666666f;

// The read-text colour variables of the second title's lines: F800 to F810 hold the
// first colour of lines 1 to 11, F811 to F821 the second.
constexpr std::array<std::string_view, 22> kReadToneKeys{
    "F800", "F801", "F802", "F803", "F804", "F805", "F806", "F807", "F808", "F809", "F810",
    "F811", "F812", "F813", "F814", "F815", "F816", "F817", "F818", "F819", "F820", "F821"};
// Checks at build time that entry i names variable 800 + i, so entry 11 must be F811. The tick
// relies on this when it adds 11 to a line's index to reach its second colour.
constexpr bool read_tone_keys_in_order() {
    for (size_t i = 0; i < kReadToneKeys.size(); ++i) {
        const size_t n = 800 + i;
        const std::string_view k = kReadToneKeys[i];
        if (k.size() != 4 || k[0] != 'F' || size_t(k[1] - '0') != n / 100 || size_t(k[2] - '0') != n / 10 % 10 ||
            size_t(k[3] - '0') != n % 10)
            return false;
    }
    return true;
}
static_assert(read_tone_keys_in_order());

// The voice counts as speaking while it plays and for the linger time after its end.
bool voice_speaking(const sound::SoundSystem& s) {
    // The mask keeps the index at 0 or 1.
    const sound::VoiceSlot& v = s.voice_slots[s.current_voice_slot & 1];
    return v.active && (!v.finished || v.end_time > s.clock() - sound::kLingerMs);
}

}  // namespace

void Game::tick(render::Renderer& renderer, float dt) {
    frame_no += 1;

    // Read-text colours of the second title's line mode.
    if (second_title() && settings::read_text_tone(settings) == 1 && message_read && message.message_visible &&
        !rewinding) {
        const int32_t f1109 = vars.get(var_names::kEnglishWindowStyle);
        // The English style counts only with English text and a value above 0; otherwise the
        // general style decides.
        const int32_t s = f1109 > 0 && english_text() ? f1109 : vars.get(var_names::kWindowStyle);
        const size_t n = message.reveal_records.size();
        if (n >= 2) {
            const auto [a, b] = s >= 3 ? std::pair{121, 224} : std::pair{220, 109};
            // The last record gets no colours, and lines past the eleventh have no variables. Four
            // records set F800 to F802 and F811 to F813.
            for (size_t i = 0; i < std::min<size_t>(n - 1, 11); ++i) {
                vars.set(kReadToneKeys[i], a);
                vars.set(kReadToneKeys[11 + i], b);
            }
        }
    }

    if (capture.state == 0 && capture.fade_speed > 0) {
        // At 60 frames per second the factors cancel, so alpha falls by about fade_speed a frame.
        capture.alpha += capture.fade_speed * dt * -60.0f / 1000.0f;
        if (capture.alpha <= 0) capture.state = 2;
    }
    if (wait.is(WaitKind::Click)) click_wait_ms += dt;
    // Time beyond one frame is dropped, so a long pause banks one frame at most.
    frame_acc_ms = std::min(frame_acc_ms + dt, kFrameMs);
    delay_ms = std::max(delay_ms - dt, 0.0f);
    if (delay_ms <= 12.5f && stage_fade_phase == 1 && transition.state == 1) transition.release();
    if (start_cover_alpha > 0 && scene_index != 0) start_cover_alpha = 0;
    sound->advance_clock(double(dt));

    if (second_title()) {
        duck_acc_ms += dt;
        // Ducking moves in fixed steps so that its speed does not follow the frame rate. With
        // nothing carried in, a dt of 40 runs two steps and carries about 6.67 ms over.
        while (duck_acc_ms >= kFrameMs) {
            duck_acc_ms -= kFrameMs;
            if (voice_speaking(*sound) && settings::music_ducking(settings)) {
                // The level falls from 256 to 128 in 32 steps and climbs back in 64.
                if (duck_level >= 129) duck_level = std::max(duck_level - 4, 128);
            } else if (duck_level <= 255) {
                duck_level = std::min(duck_level + 2, 256);
            }
            if (duck_level != duck_applied) {
                duck_applied = duck_level;
                // With a duck_factor of 256, level 256 gives 128 and then 100 percent, and level
                // 128 gives 64 and then 50 percent.
                const float t = float(duck_level * duck_factor) / 512.0f;
                const int32_t u = trunc_sat<int32_t>(t);
                const int32_t v = std::clamp(int32_t(int64_t(u) * 100 / 128), 0, 100);
                sound->bgm_volume = float(v) / 100.0f;
                sound->apply_volume_settings();
            }
        }
    }

    const int32_t steps = steps_per_frame == 0 ? 1 : steps_per_frame;
    for (int32_t i = 0; i < steps; ++i) script_step(renderer, dt, i == 0);

    if (!paused) {
        auto& reveals = message.reveal_records;
        const size_t n = reveals.size();
        // Records before the last may reveal, less the trailing run marked ends_with_k. With five
        // records of which the third and fourth are marked, m drops from 4 to 2.
        size_t m = n < 2 ? 0 : n - 1;
        while (m > 0 && reveals[m - 1].ends_with_k) --m;
        if (message.window_fade != 0 || vars.get(var_names::kWindowClosed) != 0) m = 0;
        if (n > 0)
            reveals.back().duration =
                second_title() ? 30.0f
                               : (message_read ? settings::text_speed_read(settings)
                                               : settings::text_speed_unread(settings)) *
                                     1.2f;
        // A duration counts 60ths of a second: 30 completes in about 500 ms. Zero or less
        // completes at once, which also avoids dividing by it.
        for (size_t i = 0; i < m; ++i) {
            RevealRecord& r = reveals[i];
            if (!settings::reveal_animation(settings, second_title()))
                r.progress = 1;
            else if (r.duration <= 0)
                r.progress = 1;
            else
                r.progress = std::min(r.progress + 0.06f * dt / r.duration, 1.0f);
        }
    }

    if (!rewinding) run_pending_se_commands(skip && steps_per_frame < 2 ? 8 * dt : dt);

    for (auto& [channel, se] : sound->se_channels) {
        if (se.pan_rate == 0) continue;
        se.pan += se.pan_rate * 60.0f * dt / 1000.0f;
        // The sign of the rate picks the comparison, and an overshoot snaps to the target. The
        // zero rate then ends the slide.
        if ((se.pan_rate >= 0 && se.pan >= se.pan_target) || (se.pan_rate < 0 && se.pan <= se.pan_target)) {
            se.pan = se.pan_target;
            se.pan_rate = 0;
        }
        se.handle.set_pan(se.pan * 0.001f);
    }
    sound->update();
    last_dt_ms = dt;

    // The saturating conversion turns a negative cursor into 0 instead of a huge unsigned value.
    if (trunc_sat<uint64_t>(message.reveal_cursor) < message.layout_counter) {
        text_done_ms = 0;
        if (message.window_alpha > 0) click_icon_alpha = 0;
    } else {
        // The icon gains 0.006 per millisecond, so it is opaque about 167 ms into a click wait.
        text_done_ms += dt;
        if (message.window_alpha > 0)
            click_icon_alpha = wait.is(WaitKind::Click) ? std::min(click_icon_alpha + 0.006f * dt, 1.0f) : 0.0f;
    }
}

void Game::run_pending_se_commands(float e) {
    if (pending_se.empty()) return;
    // Due commands leave the list before any of them runs, so applying one cannot disturb this
    // iteration. They run in the order they were queued.
    std::vector<PendingSeCommand> due;
    for (auto it = pending_se.begin(); it != pending_se.end();) {
        // A command's first tick is charged only for the time beyond one frame: 20 ms takes off
        // about 3.33, and 16 takes off nothing.
        it->remaining_ms -= it->first_tick ? std::max(e - kFrameMs, 0.0f) : e;
        it->first_tick = false;
        // The small tolerance keeps float rounding from holding a command back for another frame.
        if (it->remaining_ms <= 0.01f) {
            due.push_back(std::move(*it));
            it = pending_se.erase(it);
        } else {
            ++it;
        }
    }
    for (const PendingSeCommand& c : due) apply_se_command(c);
}

}  // namespace ostrel::game
