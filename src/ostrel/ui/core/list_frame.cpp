// The lists' per-frame step: the eased scrolls, scroll-into-view, the control-help bar
// and the hover record.
#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/core/update_steps.hpp"
#include "ui/model/config_state.hpp"

namespace ostrel::ui {

static void step_help_bar(Ui& ui, game::Game& game, float seconds);
static void keep_focus_in_view(Ui& ui, game::Game& game);

namespace {

constexpr uint64_t kListFrameSoundCursor = 0;
constexpr size_t kListFrameGalleryColumns = 6;
constexpr float kGalleryRowHeight = 139, kGalleryBandTop = 103, kGalleryBandBottom = 943;
constexpr float kMusicRowHeight = 59, kMusicFirstRow = 131, kMusicBandTop = 138, kMusicBandBottom = 940;
constexpr uint64_t kListFrameLastTrack = 94;
constexpr float kHelpBarRate = 2.0f;  // per second

// A finished ease returns before writing, so `value` can be set directly between eases. The last
// step is cut to fit: at 190 of 200 ms, a 16 ms frame ends at exactly 200. A new target moves
// nothing until `elapsed` is set back.
void advance_ease(float& value, float start, float target, float& elapsed, float duration, float dt_ms) {
    if (duration <= elapsed) return;
    elapsed = std::min(elapsed + dt_ms, duration);
    value = eased_value(start, target, elapsed, duration);
}

}  // namespace

// The scrolls advance first, since the focus is placed by the scroll this frame shows.
void step_list_frame(Ui& ui, game::Game& game, float dt_ms) {
    if (ui.screen.is<Screen::Gallery>() || ui.screen.is<Screen::Music>())
        advance_ease(extras_scroll_value(ui), ui.extras_ease.start, ui.extras_ease.target, ui.extras_ease.elapsed_ms,
                     ui.extras_ease.duration_ms, dt_ms);
    // Runs before the easing flag can fall below, so the frame that ends the ease still brings the
    // focus into the band.
    if (ui.extras_ease.easing && !ui.extras_tab_mode && ui.screen.is_extras()) keep_focus_in_view(ui, game);
    advance_ease(ui.flow_scroll.current, ui.flow_scroll.start, ui.flow_scroll.target, ui.flow_scroll.elapsed_ms,
                 ui.flow_scroll.duration_ms, dt_ms);
    ConfigPaging& paging = config_paging(ui);
    // The target is read anew from the open page each frame, but it only takes effect while the
    // elapsed time is short of the ease's length.
    advance_ease(paging.shown_scroll, paging.ease_start, paging.scroll[paging.page], paging.ease_elapsed_ms,
                 ConfigPaging::kScrollEaseMs, dt_ms);
    // A held list drag or a wheel remainder of 3 or more keeps the flag up after the ease has run
    // out, so the focus goes on following.
    if (ui.extras_ease.elapsed_ms >= ui.extras_ease.duration_ms && !ui.pointing.list_drag.active &&
        std::fabs(ui.pointing.wheel_accum) < 3.0f)
        ui.extras_ease.easing = false;
    step_help_bar(ui, game, dt_ms / 1000.0f);
    // 0.06 turns milliseconds into 60 Hz frames: 16.667 ms make one.
    step_hover_record(ui, game, title_frames(ui, game, dt_ms * 0.06f));
}

// While the list eases, the focus moves onto the nearest item of its column (or the
// nearest track) inside the visible band.
static void keep_focus_in_view(Ui& ui, game::Game& game) {
    const std::optional<UiAction> focused =
        ui.focus.present ? std::optional(ui.hit_target_action(game, ui.focus.index)) : std::nullopt;
    const float scroll = extras_scroll_value(ui);
    std::optional<UiAction> next;
    if (ui.screen.is<Screen::Gallery>()) {
        // Focus on anything but a picture is left where it is.
        if (!focused || focused->code != UiAction::CgItem) return;
        const std::span<const uint64_t> items = gallery_index_list(ui);
        const auto at = std::find(items.begin(), items.end(), focused->value64);
        if (at == items.end()) return;
        const size_t position = size_t(at - items.begin());
        size_t row = position / kListFrameGalleryColumns;
        // The top edge of the focused row on screen. Position 8 is row 1, column 2; at scroll 300
        // its top is -58, so the row steps to 3 (top 220) and the focus lands on position 20.
        float y = float(row) * kGalleryRowHeight + kGalleryBandTop - scroll;
        while (y < kGalleryBandTop) ++row, y += kGalleryRowHeight;
        while (y >= kGalleryBandBottom && row > 0) --row, y -= kGalleryRowHeight;
        // A short last row may lack the column, in which case the last picture is taken. The list
        // cannot be empty here, because the focused picture was found in it.
        const size_t moved = std::min(row * kListFrameGalleryColumns + position % kListFrameGalleryColumns, items.size() - 1);
        next = UiAction::with_u64(UiAction::CgItem, items[moved]);
    } else if (ui.screen.is<Screen::Music>()) {
        // Without any focus the search starts from the selected track; focus on another control
        // stays put.
        if (focused && focused->code != UiAction::MusicTrack) return;
        uint64_t track = focused ? focused->value64 : music_room(ui).selected_track;
        float y = float(track) * kMusicRowHeight + kMusicFirstRow - scroll;
        while (y < kMusicBandTop && track < kListFrameLastTrack) ++track, y += kMusicRowHeight;
        while (y >= kMusicBandBottom && track > 0) --track, y -= kMusicRowHeight;
        next = UiAction::with_u64(UiAction::MusicTrack, track);
    }
    // The cursor sound plays only when the focus really moves, not on every frame of the ease.
    if (!next || (focused && *focused == *next)) return;
    ui.focus_target(game, *next);
    ui.play_sound(game, kListFrameSoundCursor);
}

// One `blend` serves all the bar's phases and restarts at 0 between them. At 2 per second,
// changing to another set takes half a second in `kChanging` and another half in `kAppearing`.
static void step_help_bar(Ui& ui, game::Game& game, float seconds) {
    HelpBar& bar = ui.help_bar;
    std::optional<uint64_t> set = help_set_for_screen(ui, game, ui.screen);
    // The viewer opened from the gallery keeps the gallery's bar until it closes.
    if (ui.screen.is<Screen::CgView>() && gallery_state(ui).view_state != GalleryState::kClosing &&
        !ui.screen_stack.empty() && ui.screen_stack.back().is<Screen::Gallery>())
        set = bar.state == HelpBar::kHidden ? set : std::optional(bar.current);
    // A screen without a help set clears the bar, unless an extras screen waits below it; then the
    // bar is kept as it stands.
    const bool extras_below = std::ranges::any_of(ui.screen_stack, [](const Screen& s) { return s.is_extras(); });
    const bool fading_out = (ui.leaving && ui.screen.is_extras()) || ui.screen.is<Screen::MoviePlay>();
    const float step = kHelpBarRate * seconds;
    // Leaving overrides whatever phase the bar is in: `blend` runs on from its present value, and
    // at 1 the whole record is reset.
    if (fading_out && bar.state != HelpBar::kHidden) {
        bar.state = HelpBar::kChanging;
        bar.next = HelpBar::kNoSet;
        bar.blend += step;
        if (bar.blend >= 1.0f) bar = {};
        return;
    }
    if (!set) {
        if (!extras_below) bar = {};
        return;
    }
    switch (bar.state) {
    case HelpBar::kHidden:
        bar.current = bar.next = *set;
        bar.state = HelpBar::kAppearing;
        bar.blend = step;
        if (bar.blend >= 1.0f) bar.blend = 0, bar.state = HelpBar::kSteady;
        break;
    case HelpBar::kChanging:
        // The latest set wins, so a further switch during the change does not restart it;
        // `current` is replaced only once the blend is complete.
        bar.next = *set;
        bar.blend += step;
        if (bar.blend >= 1.0f) bar.current = bar.next, bar.blend = 0, bar.state = HelpBar::kAppearing;
        break;
    case HelpBar::kSteady:
        if (*set != bar.current) bar.state = HelpBar::kChanging, bar.next = *set, bar.blend = step;
        break;
    // While the bar appears, a new set goes unnoticed; the steady state picks it up afterwards.
    default:
        bar.blend += step;
        if (bar.blend >= 1.0f) bar.blend = 0, bar.state = HelpBar::kSteady;
        break;
    }
}

}  // namespace ostrel::ui
