// The configuration screen's timed parts: the page change behind the page fade and the
// message-speed page's two sample lines.
#include <algorithm>
#include <array>

#include "base/error.hpp"
#include "game/model/settings_access.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr float kPageFadeStep = 0.05f;
// The sample line's reveal per frame at speed x is this over x.
constexpr float kFrameMs = 16.667f;

// Advances one sample line; tf is the elapsed time in frames, so the reveal keeps its pace at
// other frame rates.
void step_preview_line(TextSpeedPreview::Line& line, float speed, float wait_frames, float tf) {
    constexpr float kEnd = TextSpeedPreview::kLineEnd;
    const float step = kFrameMs / speed;
    bool shown = false;
    // The negated test also catches NaN; zero, negative or very small speeds show the whole line
    // at once.
    if (!(speed >= 1.0f) || step >= kEnd) {
        line.position = line.trailing = kEnd;
        shown = true;
    } else {
        line.position = std::min(line.position + step * tf, kEnd);
        // Below speed 175 the speed cancels out and the lag stays about 2.86; above that it is 500
        // / speed. The max keeps the trailing edge from moving back.
        line.trailing = std::max(line.trailing, line.position - std::min(speed * 0.1f / 35.0f, 0.5f) * step * 60.0f);
    }
    if (!(shown || line.trailing >= 10.0f)) return;
    line.wait += tf;
    // Clearing the line restarts its reveal from the beginning.
    if (line.wait > wait_frames) line = {};
}

}  // namespace

void ConfigScreen::step_config_page(Ui& ui, float tf) {
    ConfigPaging& paging = config_paging;
    float& fade = paging.page_fade[0];
    if (config_page_request) {
        fade -= kPageFadeStep * tf;
        if (fade > 0.0f) return;
        // Read only once the fade has run out, about 20 frames from full, so a later request made
        // meanwhile wins.
        const uint64_t next = *config_page_request;
        OSTREL_CHECK(next < ConfigPaging::kPages, "configuration page {}", next);
        fade = 0.0f;
        paging.page = next;
        config_page_request.reset();
        // Setting both values keeps the new page from easing in from the old page's scroll.
        paging.shown_scroll = paging.ease_start = paging.scroll[next];
        paging.ease_elapsed_ms = 0.0f;
        focus_remembered_config_control(ui);
        // Forces the next unblocked step with a focus to record it afresh.
        paging.remembered_from.reset();
        return;
    }
    fade = std::min(fade + kPageFadeStep * tf, 1.0f);
    if (!ui.focus.present || ui.is_input_blocked()) return;
    const std::array<uint64_t, 2> from{paging.page, ui.focus.index};
    if (paging.remembered_from == from) return;
    remember_config_focus(ui);
    paging.remembered_from = from;
}

void ConfigScreen::step_text_speed_preview(const game::Game& game, float tf) {
    const savedata::GameSettings& s = game::player_settings(game);
    // Milliseconds to frames at 60 per second: 1500 gives 90.
    const float wait_frames = game::settings::page_end_delay(s) * 60.0f / 1000.0f;
    step_preview_line(text_speed_preview.lines[0], game::settings::text_speed_unread(s), wait_frames, tf);
    step_preview_line(text_speed_preview.lines[1], game::settings::text_speed_read(s), wait_frames, tf);
}

}  // namespace ostrel::ui
