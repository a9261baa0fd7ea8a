// The message window's animations, advanced by every script step with the frame time:
// the window's opacity and the text's hide fade, the wave motion of the page's glyphs,
// and the reveal cursor that uncovers the text.

#include <algorithm>

#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"

namespace ostrel::game {
namespace {

constexpr float kAnimationFrameMs = 16.666666f;
// The window's opacity moves this much per ms (a full fade-in takes 128 ms).
constexpr float kAlphaPerMs = 0.0078125f;
// The fast fade-out moves this much per 16.67 ms frame.
constexpr float kFastAlphaPerFrame = 0.26042f;
// A skip finishes a running fade in one step.
constexpr float kSkipFadeTime = 1e9f;
constexpr float kAnimationTwoPi = 6.2832f;
// The second title shows all text at once from this speed setting on.
constexpr float kInstantSpeed = 255.0f;

}  // namespace

bool Game::advance_message_window(float dt, bool skip_now) {
    MessagePage& page = message;
    const float target = page.message_visible ? 1.0f : 0.0f;
    const bool hold = page.message_visible && (page.window_alpha < 1 || page.window_fade_rate < 0) &&
                      vars.get(var_names::kWindowClosed) == 0;
    if (skip_now) {
        page.window_alpha = target;
    } else {
        const float step = target == 0 && page.window_fast_fade ? kFastAlphaPerFrame * dt / kAnimationFrameMs : kAlphaPerMs * dt;
        if (page.window_alpha > target && !settings::reveal_animation(settings, second_title()))
            page.window_alpha = target;
        else if (page.window_alpha < target)
            page.window_alpha = std::min(page.window_alpha + step, target);
        else
            page.window_alpha = std::max(page.window_alpha - step, target);
    }
    if (page.window_alpha <= 0) page.window_fast_fade = false;
    if (page.window_fade_rate != 0) {
        page.window_fade += page.window_fade_rate * (skip_now ? kSkipFadeTime : dt);
        if (page.window_fade < 0 || page.window_fade > 1) {
            page.window_fade = std::clamp(page.window_fade, 0.0f, 1.0f);
            page.window_fade_rate = 0;
        }
    }
    return hold;
}

void Game::advance_glyph_motion(float dt) {
    MessagePage& page = message;
    page.glyph_motion_acc_ms += dt;
    while (page.glyph_motion_acc_ms >= kAnimationFrameMs) {
        page.glyph_motion_acc_ms -= kAnimationFrameMs;
        for (text::LaidGlyph& g : page.page_glyphs) {
            if (g.outline != 1) continue;
            g.phase_a += g.rate_a;
            if (g.phase_a >= kAnimationTwoPi) {
                g.phase_a -= kAnimationTwoPi;
                if (g.outline_style == 1) g.rate_a = 0.0125f + 0.0275f * rng.next_float();
            }
            g.phase_b += g.rate_b;
            if (g.phase_b >= kAnimationTwoPi) {
                g.phase_b -= kAnimationTwoPi;
                if (g.outline_style == 1) g.rate_b = 0.0125f + 0.0275f * rng.next_float();
            }
        }
    }
}

void Game::advance_reveal(float dt, bool hold) {
    MessagePage& page = message;
    // Reveal units per 16.67 ms, or none when the text shows at once.
    std::optional<float> rate;
    if (second_title()) {
        const float v = settings::text_speed_unread(settings);
        if (v < kInstantSpeed)
            rate = v >= 201 ? ((v - 200) * 0.0625f + 1 + 0.0768f) * 0.768f : (v * 0.005f + 0.0768f) * 0.768f;
    } else {
        const float v = message_read ? settings::text_speed_read(settings) : settings::text_speed_unread(settings);
        if (v > 0) rate = kAnimationFrameMs / v;
    }
    if (hold || frame_no <= reveal_hold_frame || reveal_paused) return;
    const bool instant = message_read ? settings::instant_text_read(settings) : settings::instant_text_unread(settings);
    const float end = float(page.layout_counter);
    if (rate && !instant && !skip)
        page.reveal_cursor = std::min(page.reveal_cursor + *rate * dt / kAnimationFrameMs, end);
    else
        page.reveal_cursor = end;
}

}  // namespace ostrel::game
