// The second title's backlog page: opening over the game, its fixed steps (fades, the
// pad, the wheel, drags of the list and the thumb, voice replay, the jump prompt and its
// dialog) and the restore of a chosen entry.
#include "ui/orvain/backlog/backlog.hpp"

#include <algorithm>
#include <array>

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

using BacklogState = OrvainBacklogState;

constexpr float kBacklogFadeStep = 0.05f;
constexpr float kBacklogBlurStep = 0.083333f, kBlurStart = 0.001f;
// Where the pointer is put: below the rows when it opens lower; the centre on closing.
constexpr float kPointerLimitY = 409, kPointerLowY = 398;
constexpr Point2 kBacklogLayoutCentre{320, 224};

// System sounds.
constexpr uint64_t kBacklogSoundAccept = 0, kBacklogSoundCancel = 1, kBacklogSoundMove = 2, kBacklogSoundOpen = 10;
constexpr uint32_t kJumpDialog = 23;

// Pad bits: the closing buttons (cancel, button 6, L2) and the prompt's (cancel, right).
constexpr uint32_t kCloseButtons = kOrvainCloseMasks6, kPromptCancel = 0x204020;
// Touch bits: a short tap released this step; a swipe to the left.
constexpr uint32_t kBacklogShortTap = 0x2, kBacklogSwipeLeft = 0x1;

// Drag modes: none, the thumb, the list (the first row object).
constexpr int32_t kNoDrag = -1, kThumbDrag = 38, kListDrag = 42;
// Objects 38..49 of group 16: the thumb, two bar ends, the track and the eight row slots.
constexpr int32_t kBacklogFirstObject = 38, kObjects = 12, kThumbObject = 38, kFirstRowObject = 42;
constexpr uint8_t kGroup = 16;
constexpr std::array<std::array<int16_t, 4>, 4> kBarHits{{{0, 0, 100, 8}, {0, 24, 100, 39}, {0, 362, 100, 377},
                                                          {0, 39, 100, 362}}};
constexpr std::array<int16_t, 4> kRowHit{0, 0, 539, 126};
constexpr uint32_t kObjectFlags = 0x20;
constexpr float kBacklogObjectFadeSpeed = 0.2f;
// No sprites: the objects are hit areas only.
const OrvainStateSprites kHitArea{};

// The list: rows 116 apart in a band of 432; 8 shows the newest rows.
constexpr int32_t kBacklogRowPitch = 116, kBacklogBand = 432, kBacklogTopOffset = 8;
// Thumb: 322 with the newest rows in view; a drag moves it over 0..330 from y 39.822.
constexpr int32_t kThumbNewest = 322, kThumbMax = 330;
constexpr float kBacklogThumbTop = 39.822f;
// Its height comes from the row count, between 8 and 322.
constexpr float kThumbHeightPerRow = 1244.8f;
constexpr int32_t kThumbMinHeight = 8;
// Press positions that start a drag: the bar's column, the rows' span.
constexpr int32_t kBacklogBarLeft = 622, kBacklogBarRight = 640, kBacklogBarTop = 15, kBacklogBarBottom = 435, kListLeft = 14, kListRight = 621;
// A tap plays the voice within the rows' text; the pointer left of the rows asks for
// the jump; the prompt closes when the pointer is right of it.
constexpr int32_t kVoiceRight = 538, kPromptRight = 120;

bool fresh(const TouchState& t, uint32_t mask) { return (t.buttons_pressed & mask) != 0; }
bool held(const TouchState& t, uint32_t mask) { return (t.buttons_pressed_or_repeated & mask) != 0; }
bool present(const TouchState& t) { return t.active_this_step != 0; }
int32_t pointer_x(const TouchState& t) { return trunc_sat<int32_t>(t.position[0]); }
int32_t pointer_y(const TouchState& t) { return trunc_sat<int32_t>(t.position[1]); }

int32_t row_count(const OrvainBacklog& b) { return int32_t(std::min<size_t>(b.rows.size(), INT32_MAX)); }
bool names_row(const OrvainBacklog& b, int32_t r) { return r >= 0 && r < row_count(b); }

// S: the rows' height past the band; negative while they fit.
int32_t overflow(int32_t rows) { return trunc_sat<int32_t>((float(rows) - 3.8621f) * float(kBacklogRowPitch)); }
int32_t scroll_range(int32_t rows) { return std::max(0, overflow(rows)); }

// The row slot object the pointer is on, or -1.
int32_t pointed_slot(const OrvainObjList& list) {
    const int32_t s = list.pointed - kFirstRowObject;
    return s >= 0 && s < OrvainBacklog::kSlots ? s : -1;
}

void fill_slot(OrvainBacklog& b, int32_t r) {
    OrvainBacklogSlot& slot = b.row_cache[size_t(r % OrvainBacklog::kSlots)];
    slot.row = r;
    slot.jumpable = names_row(b, r) && b.rows[size_t(r)].line_mode_one;
    slot.has_voice = names_row(b, r) && b.rows[size_t(r)].voice_name.has_value();
}

void backlog_set_up_objects(OrvainObjList& list) {
    for (int32_t i = 0; i < kObjects; ++i) {
        OrvainUiObject o{};
        o.sprites = &kHitArea;
        o.hit_rect = i < int32_t(kBarHits.size()) ? kBarHits[size_t(i)] : kRowHit;
        o.scale = {1, 1};
        o.flags = kObjectFlags;
        o.fade_speed = kBacklogObjectFadeSpeed;
        o.group = kGroup;
        list.objects[size_t(kBacklogFirstObject + i)] = o;
    }
}

void set_active(OrvainObjList& list, bool active) {
    for (OrvainUiObject& o : list.objects)
        if (o.group == kGroup) o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
}

void stop_voices(game::Game& game) {
    if (!game::has_sound_system(game)) return;
    for (sound::VoiceSlot& v : game::sound_system(game).voice_slots) v.stop();
}

void move_pointer(Ui& ui, Point2 p) {
    ui.touch.position = p;
    ui.pointing.layout = p;
}

// The page is faded away: nothing of it stays active and the game's blur goes.
void close_page(Ui& ui) {
    OrvainBacklog& b = ui.orvain->backlog;
    b.backlog_state = BacklogState::Closed;
    b.list_alpha = 0;
    ui.orvain->backlog_alpha = 0;
    set_active(ui.orvain->objects, false);
}

// The first entry of the game's backlog, from the oldest, with the row's key; an entry
// that has left the ring restores nothing.
void restore_row(game::Game& game, render::Renderer& renderer, uint64_t key) {
    for (size_t i = 0; i < game::backlog_size(game); ++i)
        if (game::backlog(game).at(i).id == key) {
            game::restore_backlog_entry(game, renderer, i, 1);
            return;
        }
}

void step_ease(OrvainBacklog& b) {
    const int32_t d = b.target_offset - b.scroll_offset;
    int32_t step = 0;
    if (d > 0)
        step = d >= 12 ? d / 6 : std::min(d, 2);
    else if (d < 0)
        step = d <= -12 ? -((-d) / 6) : std::max(-2, d);
    b.scroll_offset += step;
}

void step_thumb(OrvainBacklog& b) {
    const int32_t range = scroll_range(row_count(b));
    b.thumb = range > 0 ? std::clamp(b.scroll_offset * kThumbNewest / range + kThumbNewest, 0, kThumbNewest) : 0;
}

// Keeps the slots around the view filled: row r in slot r mod 8.
void step_cache(OrvainBacklog& b) {
    const int32_t k = std::max(-b.scroll_offset / kBacklogRowPitch, 2);
    const int32_t n = row_count(b);
    for (int32_t r = k - 2; r <= k + 5 && r < n; ++r)
        if (b.row_cache[size_t(r % OrvainBacklog::kSlots)].row != r) fill_slot(b, r);
}

void start(Ui& ui, game::Game& game) {
    OrvainBacklog& b = ui.orvain->backlog;
    game::play_system_sound(game, kBacklogSoundOpen);
    b.scroll_offset = b.target_offset = kBacklogTopOffset;
    b.thumb = kThumbNewest;
    b.drag_mode = kNoDrag;
    b.selected = 0;
    b.list_alpha = b.prompt_alpha = 0;
    b.preview_ready = b.voice_played = false;
    b.cache_fill = 0;
    b.backlog_state = BacklogState::FillingCache;
    // With no rows the division gives infinity, which saturates to the tallest thumb.
    const int32_t height = trunc_sat<int32_t>(kThumbHeightPerRow / float(row_count(b)));
    ui.orvain->objects.objects[kThumbObject].hit_rect[3] = int16_t(std::clamp(height, kThumbMinHeight, kThumbNewest));
    ui.orvain->ui_fade_up = true;
}

// Pointer over a row slot: its row (one the backlog holds) becomes the selection.
void follow_pointer(Ui& ui, game::Game& game) {
    OrvainBacklog& b = ui.orvain->backlog;
    OrvainObjList& list = ui.orvain->objects;
    const TouchState& t = ui.touch;
    if (t.phase == TouchState::kUp) b.drag_mode = kNoDrag;
    if (t.activity_timer == 0) {
        list.focus = -1;
        return;
    }
    const int32_t slot = pointed_slot(list);
    if (!present(t) || slot < 0) return;
    const int32_t r = b.row_cache[size_t(slot)].row;
    if (!names_row(b, r) || r == b.selected) return;
    b.selected = r;
    game::play_system_sound(game, kBacklogSoundMove);
}

void start_drag(OrvainBacklog& b, const TouchState& t) {
    if (t.phase == TouchState::kUp || b.drag_mode != kNoDrag) return;
    const int32_t x = trunc_sat<int32_t>(t.start[0]), y = trunc_sat<int32_t>(t.start[1]);
    if (x >= kBacklogBarLeft && x <= kBacklogBarRight && y >= kBacklogBarTop && y <= kBacklogBarBottom) {
        b.drag_mode = kThumbDrag;
    } else if (x >= kListLeft && x <= kListRight) {
        b.drag_mode = kListDrag;
        b.drag_start_offset = b.scroll_offset;
    }
}

void drag_thumb(OrvainBacklog& b, const TouchState& t) {
    const int32_t n = row_count(b), range = scroll_range(n);
    b.thumb = std::clamp(trunc_sat<int32_t>(float(pointer_y(t)) - kBacklogThumbTop), 0, kThumbMax);
    const int32_t offset = std::max(std::min((b.thumb - kThumbNewest) * range / kThumbNewest, kBacklogTopOffset), -range);
    b.target_offset = b.scroll_offset = offset;
    if (n == 0) return;
    // The selection stays among the rows in view.
    const int32_t lo = (kBacklogRowPitch - offset) / kBacklogRowPitch, hi = (332 - offset) / kBacklogRowPitch;
    if (b.selected < lo)
        b.selected = std::min(n - 1, lo);
    else if (b.selected > hi)
        b.selected = std::min(n - 1, hi);
}

void drag_list(OrvainBacklog& b, const TouchState& t) {
    const int32_t lowest = std::min(-overflow(row_count(b)) - 24, kBacklogTopOffset);
    const int32_t moved = trunc_sat<int32_t>(t.start[1]) - pointer_y(t);
    const int32_t offset = std::max(std::min(b.drag_start_offset + moved, kBacklogTopOffset), lowest);
    b.target_offset = b.scroll_offset = offset;
}

void play_selected_voice(Ui& ui, game::Game& game) {
    OrvainBacklog& b = ui.orvain->backlog;
    if (names_row(b, b.selected) && b.rows[size_t(b.selected)].voice_name) {
        stop_voices(game);
        game::play_backlog_voice(game, *b.rows[size_t(b.selected)].voice_name);
        b.voice_played = true;
    }
    if (pointed_slot(ui.orvain->objects) >= 0) b.drag_mode = ui.orvain->objects.pointed;
}

// Towards older rows; a fresh press at the oldest wraps to the newest.
void select_older(OrvainBacklog& b, game::Game& game, bool wraps) {
    const int32_t n = row_count(b), old = b.selected;
    if (old < n - 1) {
        game::play_system_sound(game, kBacklogSoundMove);
        b.selected = old + 1;
        if (b.scroll_offset + old * kBacklogRowPitch + 2 * kBacklogRowPitch > kBacklogBand) b.target_offset = 190 - old * kBacklogRowPitch;
    } else if (wraps && n > 0) {
        game::play_system_sound(game, kBacklogSoundMove);
        b.selected = 0;
        if (b.scroll_offset < 0) b.target_offset = kBacklogTopOffset;
    }
}

// Towards newer rows; a fresh press at the newest wraps to the oldest.
void select_newer(OrvainBacklog& b, game::Game& game, bool wraps) {
    const int32_t n = row_count(b), old = b.selected;
    if (old > 0) {
        game::play_system_sound(game, kBacklogSoundMove);
        b.selected = old - 1;
        if (old * kBacklogRowPitch + b.scroll_offset < kBacklogRowPitch) b.target_offset = 124 - old * kBacklogRowPitch;
    } else if (wraps && n > 0) {
        game::play_system_sound(game, kBacklogSoundMove);
        b.selected = n - 1;
        if (n * kBacklogRowPitch + b.scroll_offset > kBacklogBand) b.target_offset = 422 - n * kBacklogRowPitch;
    }
}

void ask_jump(OrvainBacklog& b, game::Game& game) {
    if (!names_row(b, b.selected) || !b.rows[size_t(b.selected)].line_mode_one) return;
    b.jump_key = b.rows[size_t(b.selected)].id;
    b.preview_ready = false;
    // Starts the preview's picture; the drawing shows it once it is there.
    game::backlog_entry_preview(game, b.jump_key, true);
    b.backlog_state = BacklogState::PromptFadingIn;
    game::play_system_sound(game, kBacklogSoundAccept);
}

// Browsing; answers whether the common tail's easing and thumb run.
bool browse(Ui& ui, game::Game& game) {
    OrvainUi& o = *ui.orvain;
    OrvainBacklog& b = o.backlog;
    const TouchState& t = ui.touch;

    bool wheel_older = false, wheel_newer = false;
    if (b.backlog_wheel >= 1) {
        b.backlog_wheel -= 1;
        wheel_older = true;
    } else if (b.backlog_wheel <= -1) {
        b.backlog_wheel += 1;
        wheel_newer = true;
    }

    if (fresh(t, kCloseButtons) || (t.swipe & kBacklogSwipeLeft) || o.back_tapped) {
        o.hold_skip_latch = true;
        game::play_system_sound(game, kBacklogSoundCancel);
        b.backlog_state = BacklogState::Closing;
        o.ui_fade_up = false;
        if (b.voice_played) stop_voices(game);
        return true;
    }

    follow_pointer(ui, game);
    start_drag(b, t);
    if (b.drag_mode == kThumbDrag) {
        drag_thumb(b, t);
        return false;
    }
    if (b.drag_mode >= kListDrag && b.drag_mode < kListDrag + OrvainBacklog::kSlots) {
        drag_list(b, t);
        return true;
    }

    const int32_t x = pointer_x(t);
    if (fresh(t, kOrvainConfirm) || ((t.gestures & kBacklogShortTap) && x >= kListLeft && x <= kVoiceRight))
        play_selected_voice(ui, game);
    else if (held(t, kOrvainUp) || wheel_older)
        select_older(b, game, fresh(t, kOrvainUp));
    else if (held(t, kOrvainDown) || wheel_newer)
        select_newer(b, game, fresh(t, kOrvainDown));
    else if (fresh(t, kOrvainLeft) || (present(t) && x < kListLeft))
        ask_jump(b, game);
    return true;
}

void step_prompt(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainBacklog& b = o.backlog;
    const TouchState& t = ui.touch;
    const int32_t x = pointer_x(t);
    if (fresh(t, kPromptCancel) || (present(t) && x > kPromptRight)) {
        o.hold_skip_latch = true;
        game::play_system_sound(game, kBacklogSoundCancel);
        b.backlog_state = BacklogState::PromptFadingOut;
    }
    const int32_t slot = pointed_slot(o.objects);
    if (present(t) && slot >= 0 && b.row_cache[size_t(slot)].row != b.selected)
        b.backlog_state = BacklogState::PromptFadingOut;
    if (fresh(t, kOrvainConfirm) || ((t.gestures & kBacklogShortTap) && x <= kPromptRight)) {
        OrvainDialog::open(ui, game, renderer, kJumpDialog, OrvainDialog::kDecline, false);
        b.backlog_state = BacklogState::JumpDialog;
    }
}

// Brings the selected row into the band once the prompt shows.
void reveal_selected(OrvainBacklog& b) {
    const int32_t p = b.scroll_offset + b.selected * kBacklogRowPitch;
    if (p + kBacklogRowPitch > kBacklogBand)
        b.target_offset = 328 - b.selected * kBacklogRowPitch;
    else if (p < 0)
        b.target_offset = -b.selected * kBacklogRowPitch;
}

}  // namespace

bool orvain_backlog_available(const game::Game& game) {
    if (game::panel_locked(game)) return false;  // the script keeps the backlog shut
    const game::Backlog& backlog = game::backlog(game);
    for (size_t i = 0; i < backlog.size(); ++i)
        if (backlog.at(i).kind == game::kBacklogMessage) return true;
    return false;
}

void OrvainBacklog::open(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    o.registry.register_parts(game, renderer, disp_part_refs());
    backlog_set_up_objects(o.objects);
    OrvainBacklog& b = o.backlog;
    b.backlog_wheel = 0;
    b.rows = game::backlog_summary(game);
    for (OrvainBacklogRowText& t : b.row_texts) t.laid_out = false;
    b.backlog_state = BacklogState::Starting;
    b.list_alpha = 0;
    if (ui.touch.position[1] >= kPointerLimitY) {
        ui.touch.position[1] = kPointerLowY;
        ui.pointing.layout[1] = kPointerLowY;
    }
    ui.push_screen(Screen::OrvainUi{});
    o.page = kOrvainBacklogPage;
}

void OrvainBacklog::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainBacklog& b = o.backlog;
    if (o.backlog_alpha > 0) o.backlog_alpha = std::min(o.backlog_alpha + kBacklogBlurStep, 1.0f);

    bool ease = true;
    switch (b.backlog_state) {
    case BacklogState::Closed: break;
    case BacklogState::Starting:
        o.backlog_alpha = kBlurStart;
        b.backlog_state = BacklogState::Initialising;
        break;
    case BacklogState::Initialising: start(ui, game); break;
    case BacklogState::FillingCache:
        fill_slot(b, b.cache_fill);
        if (++b.cache_fill >= kSlots) b.backlog_state = BacklogState::FadingIn;
        break;
    case BacklogState::FadingIn:
        b.list_alpha += kBacklogFadeStep;
        if (b.list_alpha >= 1) {
            b.list_alpha = 1;
            b.backlog_state = BacklogState::Browsing;
            set_active(o.objects, true);
        }
        break;
    case BacklogState::Browsing: ease = browse(ui, game); break;
    case BacklogState::PromptFadingIn:
        b.prompt_alpha += kBacklogFadeStep;
        if (b.prompt_alpha >= 1) {
            b.prompt_alpha = 1;
            reveal_selected(b);
            b.backlog_state = BacklogState::Prompt;
        }
        break;
    case BacklogState::Prompt: step_prompt(ui, game, renderer); break;
    case BacklogState::JumpDialog:
        if (o.dialogs.dialog_active != 0) break;
        if (o.dialogs.dialog_focus != OrvainDialog::kAccept) {
            b.backlog_state = BacklogState::Prompt;
        } else {
            o.ui_fade_up = false;
            b.backlog_state = BacklogState::Jumping;
        }
        break;
    case BacklogState::Jumping:
        b.list_alpha -= kBacklogFadeStep;
        if (b.list_alpha > 0) break;
        close_page(ui);
        stop_voices(game);
        if (names_row(b, b.selected)) restore_row(game, renderer, b.rows[size_t(b.selected)].id);
        o.page = kOrvainNoPage;
        return;
    case BacklogState::PromptFadingOut:
        b.prompt_alpha -= kBacklogFadeStep;
        if (b.prompt_alpha <= 0) {
            b.prompt_alpha = 0;
            b.backlog_state = BacklogState::Browsing;
        }
        break;
    case BacklogState::Closing:
        move_pointer(ui, kBacklogLayoutCentre);
        b.list_alpha -= kBacklogFadeStep;
        if (b.list_alpha > 0) break;
        close_page(ui);
        o.page = kOrvainNoPage;
        return;
    }

    if (ease) {
        step_ease(b);
        step_thumb(b);
    }
    step_cache(b);
}

}  // namespace ostrel::ui
