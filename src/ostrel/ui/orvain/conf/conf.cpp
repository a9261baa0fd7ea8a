// The configuration page's opening and steps: the fades, the tab changes, the touch
// values and drags, the keys and the rows.
#include "ui/core/saving.hpp"
#include "ui/orvain/conf/conf.hpp"

#include <algorithm>
#include <cstdlib>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kConfLog = "ostrel::ui::orvain::conf";

// A page normally runs kInit, kConfFadingIn, kConfActive, and a tab change goes through kTabOut
// and kTabIn back to kConfActive. Closing ends in kClosing, with kClosingSaved put before it for
// one step when the configuration was written.
enum ConfState : int32_t {
    kInit = 1,
    kConfFadingIn = 2,
    kConfActive = 3,
    kTabOut = 4,
    kTabIn = 5,
    kClosing = 8,
    kClosingSaved = 11,
};

// Alpha added or removed per step: the page needs 42 steps for a full fade (1 / 0.024 is about
// 41.7), each half of a tab change about 20.
constexpr float kConfFadeStep = 0.024f, kTabFadeStep = 0.05f;
constexpr int32_t kConfDeadZone = 4, kDragDecay = 60, kGrabSteps = 4, kPressSteps = 10;
constexpr int32_t kLastTab = 4, kHelpTab = 4, kSoundTab = 1, kTipsTab = 3;
constexpr int32_t kLanguagePrevious = 114, kLanguageNext = 115;
// Part 76 is in the window's set, which the page's panel also draws from.
constexpr uint32_t kWindowPartProbe = 76;
constexpr std::array<float, 2> kConfObjectScale{1.0f / 3.0f, 0.41481f};
// The page's objects: the tab buttons up to the sound tab's reset.
constexpr int32_t kConfFirstObject = 50, kConfLastObject = 160;
// A tab's content group is its index plus 4, so tab 0 uses group 4 and tab 4 uses group 8.
constexpr uint8_t kFirstContentGroup = 4, kLastContentGroup = 8;

// Pad bits: R1 goes to the next tab, L1 and R2 to the previous one.
constexpr uint32_t kPadNextTab = 0x800, kPadPreviousTab = 0x600;
// Touch bits: the pointer is held; a short tap was released; swipes left and right.
constexpr uint32_t kPointerHeld = 0x1, kConfShortTap = 0x2, kConfSwipeLeft = 0x1, kConfSwipeRight = 0x2;
constexpr uint64_t kConfSoundAccept = 0, kConfSoundCancel = 1, kConfSoundMove = 2;

// The touch grid of tabs 0 and 2: the rows' band and pitch.
constexpr int32_t kGridLeft = 121, kGridRight = 609, kGridTop = 81, kGridBottom = 271, kGridRowTop = 80,
                  kGridPitch = 39;

OrvainConf& conf(Ui& ui) { return ui.orvain->conf; }

bool is_tab_button(int32_t id) { return id >= kConfTabButton0 && id < kConfTabButton0 + OrvainConf::kTabs; }

// Null for a row outside the tab's table. Callers pass -1 when the focus is on a tab button and
// take the null to mean just that.
const ConfRow* row_of(int32_t tab, int32_t row) {
    const auto rows = conf_rows(tab);
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

// Out-of-range rows answer false, so hit_row and highlight_row can be passed while they are -1.
bool is_slider(int32_t tab, int32_t row) {
    const ConfRow* r = row_of(tab, row);
    return r && r->kind == kConfSlider;
}

// The flag may be several bits at once; step_closing clears active and selected in one call.
void conf_set_flag(OrvainUiObject& o, uint32_t flag, bool on) { o.flags = on ? o.flags | flag : o.flags & ~flag; }

// Enables or disables the page's objects of the groups first..last.
void conf_set_groups_active(Ui& ui, uint8_t first, uint8_t last, bool on) {
    for (int32_t id = kConfFirstObject; id <= kConfLastObject; ++id) {
        OrvainUiObject& o = ui.orvain->objects.objects[size_t(id)];
        // Ids in the range without sprites are skipped, and both group bounds are inclusive.
        if (o.sprites && o.group >= first && o.group <= last) conf_set_flag(o, kObjActive, on);
    }
}

void show_tab_groups(Ui& ui) {
    // The content groups are all switched off before one is switched on, so objects of the tab
    // just left cannot stay active beside the new ones.
    conf_set_groups_active(ui, kFirstContentGroup, kLastContentGroup, false);
    const auto group = uint8_t(conf(ui).tab + kFirstContentGroup);
    conf_set_groups_active(ui, group, group, true);
}

// The zone is subtracted rather than just cut off, so the result grows from 0 without a jump: 4
// gives 0, 5 gives 1 and -10 gives -6.
int32_t dead_zone(int32_t v) { return std::abs(v) <= kConfDeadZone ? 0 : v > 0 ? v - kConfDeadZone : v + kConfDeadZone; }

// The step rule of a value between 0 and `limit`: right from 0 lands on limit mod step
// (or step), so the top is reached by whole steps.
int32_t stepped(int32_t v, int32_t step, int32_t limit, bool right) {
    // With limit 255 and step 10, going right gives 0, 5, 15 and so on to 255, and going left
    // retraces the same values down to 5 and 0. A value at its end comes back unchanged, which
    // move_row_cursor reads as no change. The step must not be 0, as it is a divisor.
    if (right) {
        if (v >= limit) return v;
        if (v == 0) return limit % step != 0 ? limit % step : step;
        return std::min(limit, v + step);
    }
    return v <= 0 ? v : std::max(0, v - step);
}

// The tab's focus as a row and option: a tab button is the cursor, an object outside the
// rows falls back to row 0's first option.
void resolve_focus(Ui& ui, int32_t t) {
    // tab_focus is the source here: the cursor, option column, highlighted row and the list's
    // focus are all derived from it. Code that moves the focus must therefore write tab_focus, or
    // the next active step undoes the move.
    OrvainConf& c = conf(ui);
    // Held by reference so that the fallbacks below also correct the stored focus.
    int32_t& focus = c.tab_focus[size_t(t)];
    int32_t row = -1;
    if (is_tab_button(focus)) {
        c.tab_cursor = focus - kConfTabButton0;
    } else if (const auto hit = OrvainConf::set_option_value(ui, t, focus)) {
        row = hit->first;
        c.option_column = hit->second;
    } else if (conf_rows(t).empty()) {
        // With no rows to fall back to, the tab's own button takes the focus.
        focus = kConfTabButton0 + t;
        c.tab_cursor = t;
    } else {
        focus = conf_rows(t)[0].objects[0];
        c.option_column = 0;
        row = 0;
    }
    // The help tab never has a highlighted row, which keeps the row handling in activate and keys
    // away from it.
    c.highlight_row = t == kHelpTab ? -1 : row;
    ui.orvain->objects.focus = focus;
}

void preamble(Ui& ui) {
    OrvainConf& c = conf(ui);
    OrvainObjList& list = ui.orvain->objects;
    // A request served once: a value of 0 or more puts the tip back on a language arrow, then the
    // field returns to -1. The arrow depends on the option stored for row 4 of tab 2.
    if (c.language_refocus >= 0) {
        const int32_t arrow = c.stored_option[2][4] != 0 ? kLanguageNext : kLanguagePrevious;
        const OrvainUiObject& o = list.objects[size_t(arrow)];
        if (o.sprites && o.tip > 0 && list.tips_enabled) {
            list.tip_index = arrow;
            list.tip_message = o.tip;
        } else {
            list.tip_index = -1;
            list.tip_message = 0;
        }
        list.tip_alpha = 0;
        c.language_refocus = -1;
    }
    const TouchState& touch = ui.touch;
    if (touch.phase != TouchState::kUp) {
        const int32_t dx = trunc_sat<int32_t>(touch.position[0] - touch.start[0]);
        const int32_t dy = trunc_sat<int32_t>(touch.position[1] - touch.start[1]);
        // Only a mostly horizontal movement counts as a drag. A move of -30 across and 12 down
        // gives -26, while equal distances give 0.
        c.drag_x = std::abs(dy) < std::abs(dx) ? dead_zone(dx) : 0;
    } else {
        // After release the offset runs back to 0 by 60 a step without crossing it, for example
        // 100, 40, 0.
        c.drag_x = c.drag_x > 0 ? std::max(0, c.drag_x - kDragDecay) : std::min(0, c.drag_x + kDragDecay);
    }
    // Counted down in every state. A touched slider or sound cell sets it to 4 again on each held
    // step, so swipes stay ignored for three steps after the last of these and the end of a drag
    // does not change the tab.
    if (c.grab_count > 0) --c.grab_count;
}

void initialise(Ui& ui, game::Game& game) {
    OrvainConf& c = conf(ui);
    c.dragging = false;
    // The bound is exclusive, so tabs 0 to 3 load their values and the help tab does not.
    for (int32_t t = 0; t < kLastTab; ++t) OrvainConf::load_tab_values(ui, t);
    conf_unlock_channels(ui, game);
    c.page_active = true;
    ui.orvain->ui_fade_up = true;
    c.state = kConfFadingIn;
}

void close(Ui& ui, game::Game& game) {
    OrvainConf& c = conf(ui);
    // Dropping the focus first leaves no object focused during the fade-out.
    ui.orvain->objects.focus = -1;
    c.state = kClosing;
    const auto block = ui.save_data.image.config_block();
    // The block is compared with the copy taken in open, so an unchanged configuration is not
    // written.
    if (!std::equal(block.begin(), block.end(), c.block_copy.begin(), c.block_copy.end())) {
        // A failed write is only logged; the page closes in the same way as after a successful
        // one.
        if (auto written = persist_savedata(ui, game); !written) LOG_WARN(kConfLog, "{:#}", written.error());
        c.state = kClosingSaved;
    }
    game::play_system_sound(game, kConfSoundCancel);
    ui.orvain->ui_fade_up = false;
}

bool step_closing(Ui& ui, game::Game& game) {
    OrvainConf& c = conf(ui);
    c.fade = std::max(0.0f, c.fade - kConfFadeStep);
    c.content_alpha -= kConfFadeStep;
    // The content's alpha alone decides when closing ends; the page's own fade is merely held at 0
    // or above.
    if (c.content_alpha > 0.0f) return false;
    c.content_alpha = 0;
    // Any state above kInit makes the next open start again from kInit, so this value serves as a
    // resting state.
    c.state = kConfFadingIn;
    c.page_active = false;
    game::write_window_tone_vars(game);
    for (int32_t t = 0; t < OrvainConf::kTabs; ++t) {
        // The buttons and the content are switched off only once nothing is visible. fade_in
        // switches them on again at the next opening.
        OrvainUiObject& button = ui.orvain->objects.objects[size_t(kConfTabButton0 + t)];
        conf_set_flag(button, kObjActive | kObjSelected, false);
    }
    conf_set_groups_active(ui, kFirstContentGroup, kLastContentGroup, false);
    return true;
}

void step_tab_out(Ui& ui) {
    OrvainConf& c = conf(ui);
    c.content_alpha -= kTabFadeStep;
    // The tab is exchanged only when the old content has faded out completely, so the objects
    // never change while they can be seen.
    if (c.content_alpha > 0.0f) return;
    c.content_alpha = 0;
    c.state = kTabIn;
    // tab_cursor was set to the destination by activate or focus_row; until here c.tab still names
    // the old tab.
    c.tab = c.tab_cursor;
    show_tab_groups(ui);
    resolve_focus(ui, c.tab);
    // Releases the lock that focus_row set for the fade-out.
    ui.orvain->objects.hover_lock = 0;
}

void step_tab_in(Ui& ui) {
    OrvainConf& c = conf(ui);
    c.content_alpha += kTabFadeStep;
    // Input is handled in kConfActive only, so keys and touches change no values until the new
    // content is fully visible.
    if (c.content_alpha < 1.0f) return;
    c.content_alpha = 1;
    c.state = kConfActive;
}

// A value the pointer sets while held: a cell of the sound grid, or a slider row of
// tabs 0 and 2 by the press position. Answers whether the sound grid took a cell now.
bool touch_value(Ui& ui, game::Game& game, int32_t t, int32_t x0, int32_t y0, int32_t x) {
    OrvainConf& c = conf(ui);
    if (t == kSoundTab) {
        bool hit_now = false;
        // The cell is chosen once per press, from where the press began. active_step sets hit_row
        // back to -1 on release, so sliding over other cells does not change channel.
        if (c.hit_row == -1) {
            ConfRange cells{0, OrvainConf::kChannels};
            if (const auto k = orvain_conf_grid_hit_test(cells, y0, x0)) {
                c.dragging = true;
                c.hit_row = *k;
                c.tab_focus[kSoundTab] = kConfFirstKnob + *k;
                c.grabbed_channel = *k;
                // Start position and start value are kept together, as knob_drag computes each
                // later volume from this pair.
                c.drag_start_x = x;
                c.drag_start_value = c.channel_volume[size_t(*k)];
                game::play_system_sound(game, kConfSoundMove);
                hit_now = true;
            }
        }
        // A cell's bar is 95 wide and starts at 125 plus 190 per column. For cell 4 in column 1, x
        // = 353 gives 38 * 100 / 95 = 40; positions beyond the bar are held to 0 or 100.
        if (c.hit_row >= 0) c.pointer_value = std::clamp((x - 190 * (c.hit_row % 3) - 125) * 100 / 95, 0, 100);
        return hit_now;
    }
    if (t != 0 && t != 2) return false;
    if (c.hit_row == -1 && x0 >= kGridLeft && x0 <= kGridRight && y0 >= kGridTop && y0 <= kGridBottom) {
        // Rows are 39 high: y = 160 gives 80 / 39 = row 2, and the band's last y, 271, gives row
        // 4.
        const int32_t r = (y0 - kGridRowTop) / kGridPitch;
        if (is_slider(t, r)) c.hit_row = r;
    }
    // The bar runs from 254 to 545, so x = 400 gives 146 * 255 / 291 = 127. The result can lie
    // outside 0 to 255 here and is clamped when active_step stores it.
    if (is_slider(t, c.hit_row)) c.pointer_value = (x - 254) * 255 / 291;
    return false;
}

// The object the pointer stands for in this step (-1 none), and whether the touch is
// captured by a value.
int32_t pointed_object(Ui& ui, game::Game& game, int32_t t, bool held, bool cell_hit_now) {
    OrvainConf& c = conf(ui);
    OrvainObjList& list = ui.orvain->objects;
    // Releasing the pointer ends the capture, so the next press can choose an object again.
    if (!held) {
        c.touch_captured = false;
        return list.pointed;
    }
    // On the tips tab the first held step answers the pointed object and later ones answer -1, so
    // one press selects once however far the pointer then moves.
    if (c.touch_captured || t == kTipsTab) {
        const int32_t p = c.touch_captured ? -1 : list.pointed;
        c.touch_captured = true;
        return p;
    }
    if (t == kSoundTab) {
        list.focus = c.tab_focus[kSoundTab];
        c.touch_captured = true;
        // The sound tab answers its cell only in the step that took it; the capture makes later
        // held steps answer -1.
        return cell_hit_now ? c.tab_focus[kSoundTab] : -1;
    }
    if (t == kHelpTab) return list.pointed;
    // The rows of tabs 0 and 2 take the held pointer through a focus update of their own,
    // the second of the step.
    list.update_focus(ui.touch);
    const int32_t p = list.pointed;
    // No object under the pointer: this drops a slider row that touch_value took from the press
    // position alone.
    if (p < 1) {
        c.hit_row = -1;
    } else if (const auto r = orvain_conf_next_enabled_row({0, int32_t(conf_rows(t).size())}, conf_tabs()[size_t(t)], p)) {
        // Only a slider's bar matches here. Its row is taken, and the focus goes to the row's
        // first object instead of the bar.
        c.hit_row = *r;
        c.tab_focus[size_t(t)] = conf_rows(t)[size_t(*r)].objects[0];
    } else {
        c.tab_focus[size_t(t)] = p;
    }
    // From here the slider keeps the pointer until release, even when it leaves the row. As
    // captured steps return early, the sound is played once per press.
    if (is_slider(t, c.hit_row)) {
        game::play_system_sound(game, kConfSoundAccept);
        c.touch_captured = true;
    }
    return p;
}

void flash_focused(Ui& ui) {
    OrvainObjList& list = ui.orvain->objects;
    // The focus can be -1, which must not be used as an index.
    if (list.focus < 0 || list.focus >= OrvainObjList::kObjects) return;
    OrvainUiObject& o = list.objects[size_t(list.focus)];
    if (o.sprites && (o.flags & kObjActive) && !(o.flags & kObjSelected)) o.press_steps = kPressSteps;
}

// Confirm or a tap on the focus, on a row or on the tab buttons.
void activate(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t t, int32_t x) {
    OrvainConf& c = conf(ui);
    auto& objects = ui.orvain->objects.objects;
    const int32_t row = c.highlight_row;
    const ConfRow* r = row_of(t, row);
    if (!r) {
        // The tab already shown needs no change, so this also plays no sound.
        if (c.tab_cursor == t) return;
        conf_set_flag(objects[size_t(kConfTabButton0 + t)], kObjSelected, false);
        conf_set_flag(objects[size_t(kConfTabButton0 + c.tab_cursor)], kObjSelected, true);
        c.state = kTabOut;
        // Going to a higher tab uses -1 and to a lower one 1, matching what keys passes to
        // focus_row for the next and previous tab.
        c.flip_direction = c.tab_cursor > t ? -1.0f : 1.0f;
        // Both tabs take the destination's button as their focus, so the cursor is still on it
        // when step_tab_out resolves the focus of the new tab.
        c.tab_focus[size_t(c.tab_cursor)] = c.tab_focus[size_t(t)] = kConfTabButton0 + c.tab_cursor;
        game::play_system_sound(game, kConfSoundAccept);
        return;
    }
    // The column may come from a row with more options, so it is limited to this row's.
    const int32_t o = std::clamp(c.option_column, 0, r->count - 1);
    const bool confirm = ui.touch.buttons_pressed & kOrvainConfirm;
    bool flash = true;
    switch (r->kind) {
    case kConfTwoWay:
        // Selecting one option clears the others of the row, so exactly one stays selected.
        for (int32_t k = 0; k < r->count; ++k) conf_set_flag(objects[size_t(r->objects[size_t(k)])], kObjSelected, k == o);
        c.stored_option[size_t(t)][size_t(row)] = o;
        game::play_system_sound(game, kConfSoundAccept);
        break;
    case kConfSlider: {
        int32_t& v = c.slider_value[size_t(t)][size_t(row)];
        // Confirm leaves a slider's value alone; only a tap acts on its parts, and the arrow keys
        // change the value in move_row_cursor.
        if (confirm) {
            flash = false;
        } else if (o == 0) {
            c.drag_target = r->objects[0];
            c.drag_start_x = x;
            c.drag_start_value = v;
        } else if (o == 1) {
            const float bar_x = objects[size_t(r->objects[1])].pos[0];
            // The usable part of the bar starts 16 in and spans 255: a tap 116 from the bar's left
            // edge gives 100, and one within the first 16 gives 0.
            v = std::clamp(trunc_sat<int32_t>(float(x) - bar_x), 16, 271) - 16;
        } else {
            v = o == 2 ? std::max(0, v - r->step) : std::min(255, v + r->step);
        }
        break;
    }
    case kConfSound: {
        // Each row holds three channels with two options each, the even one muting and the odd one
        // being the knob. Row 1 with option 3 is channel 4's knob.
        const int32_t ch = 3 * row + o / 2;
        if (o % 2 == 1) {
            // Lets left and right change the volume while confirm stays held; active_step clears
            // it as soon as confirm is up.
            c.dragging = true;
            c.grabbed_channel = ch;
            c.drag_target = r->objects[size_t(o)];
            c.drag_start_x = x;
            c.drag_start_value = c.channel_volume[size_t(ch)];
        } else {
            // The exclusive or flips this channel's bit alone. A cleared bit means muted, so the
            // button is selected when the bit is 0.
            const uint32_t mask = conf_channel_mask(ui) ^ (1u << ch);
            conf_set_channel_mask(ui, mask);
            conf_set_flag(objects[size_t(kConfFirstMute + ch)], kObjSelected, !(mask & (1u << ch)));
            game::play_system_sound(game, kConfSoundAccept);
        }
        break;
    }
    default: game::play_system_sound(game, kConfSoundAccept); break;
    }
    if (flash) flash_focused(ui);
    OrvainConf::apply(ui, game, renderer, row, false);
}

// The tab keys, then the first direction held.
void keys(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t t) {
    OrvainConf& c = conf(ui);
    const TouchState& touch = ui.touch;
    const uint32_t fresh = touch.buttons_pressed, held = touch.buttons_pressed_or_repeated;
    // While a knob is grabbed, tab changes are shut out so that they cannot interrupt the
    // adjustment.
    if (!c.dragging) {
        if ((fresh & kPadNextTab) || ((touch.swipe & kConfSwipeLeft) && c.grab_count == 0)) {
            OrvainConf::focus_row(ui, game, t == kLastTab ? 0 : t + 1, -1);
            return;
        }
        if ((fresh & kPadPreviousTab) || ((touch.swipe & kConfSwipeRight) && c.grab_count == 0)) {
            OrvainConf::focus_row(ui, game, t == 0 ? kLastTab : t - 1, 1);
            return;
        }
    }
    const int32_t row = c.highlight_row;
    const int32_t last = int32_t(conf_rows(t).size()) - 1;
    const ConfRow* r = row_of(t, row);
    const int32_t kind = r ? r->kind : -1;
    const bool moves_rows = t != kHelpTab && !c.dragging;
    if (held & kOrvainUp) {
        if (!moves_rows) return;
        // Up from row 0 asks for row -1, which select_option turns into the tab button. From there
        // only a fresh press goes on to the last row, so a held key stops at the buttons.
        if (r)
            OrvainConf::select_option(ui, game, t, row, row - 1, kind);
        else if (fresh & kOrvainUp)
            OrvainConf::select_option(ui, game, t, -1, last, kind);
    } else if (held & kOrvainDown) {
        if (!moves_rows) return;
        // Down enters row 0 from the buttons even when held, but leaves the last row only on a
        // fresh press, so holding it stops at the bottom.
        if (!r)
            OrvainConf::select_option(ui, game, t, -1, 0, kind);
        else if (row < last)
            OrvainConf::select_option(ui, game, t, row, row + 1, kind);
        else if (fresh & kOrvainDown)
            OrvainConf::select_option(ui, game, t, row, -1, kind);
    } else if (held & (kOrvainRight | kOrvainLeft)) {
        // True means a value changed. A mere cursor move has nothing to apply.
        if (OrvainConf::move_row_cursor(ui, game, t, row, (held & kOrvainRight) != 0))
            OrvainConf::apply(ui, game, renderer, row, true);
    }
}

void knob_drag(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t t, int32_t x) {
    OrvainConf& c = conf(ui);
    // The distance is measured from the start of the drag, not from the last step, so rounding
    // does not add up and moving back restores the start value.
    const float moved = float(x - c.drag_start_x);
    if (t == kSoundTab) {
        // A drag target that is not a knob gives a channel out of range and is ignored.
        const int32_t ch = c.drag_target - kConfFirstKnob;
        if (ch < 0 || ch >= OrvainConf::kChannels) return;
        // A full range takes about 82.7 of movement: starting at 50, a move of 20 adds 24.2 and
        // gives 74.
        c.channel_volume[size_t(ch)] =
            trunc_sat<int32_t>(std::clamp(float(c.drag_start_value) + moved * 100 / 82.667f, 0.0f, 100.0f));
    } else if (is_slider(t, c.highlight_row)) {
        // Here 278 of movement covers the full 255: starting at 100, a move of 28 adds 25.7 and
        // gives 125.
        c.slider_value[size_t(t)][size_t(c.highlight_row)] =
            trunc_sat<int32_t>(std::clamp(float(c.drag_start_value) + moved * 255 / 278, 0.0f, 255.0f));
    }
    OrvainConf::apply(ui, game, renderer, c.highlight_row, false);
}

void active_step(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainConf& c = conf(ui);
    TouchState& touch = ui.touch;
    const int32_t t = c.tab;
    // Cancel comes before all other input, so nothing else pressed in the same step can alter a
    // value after the save.
    if ((touch.buttons_pressed & kOrvainCancel) || ui.orvain->back_tapped) {
        close(ui, game);
        return;
    }
    if (!(touch.buttons_held & kOrvainConfirm)) c.dragging = false;

    const bool held = touch.phase != TouchState::kUp;
    const int32_t x0 = trunc_sat<int32_t>(touch.start[0]), y0 = trunc_sat<int32_t>(touch.start[1]);
    const int32_t x = trunc_sat<int32_t>(touch.position[0]);
    bool cell_hit_now = false;
    if (held)
        cell_hit_now = touch_value(ui, game, t, x0, y0, x);
    else
        c.hit_row = -1;
    if (!(touch.gestures & kPointerHeld)) c.drag_target = -1;

    const int32_t p = pointed_object(ui, game, t, held, cell_hit_now);
    if (held) {
        const ConfTab& tab = conf_tabs()[size_t(t)];
        int32_t& focus = c.tab_focus[size_t(t)];
        // A running drag holds the focus on its knob, whatever the pointer passes over. Otherwise
        // only a tab button or an object in the tab's own id range may take it.
        if (c.drag_target >= 0) {
            focus = c.drag_target;
        } else if (is_tab_button(p) || (p >= tab.first_object && p <= tab.last_object)) {
            if (focus != p) game::play_system_sound(game, kConfSoundMove);
            focus = p;
        }
    }
    // Must follow the focus changes above and precede the rest, which reads the highlighted row
    // and option column set here.
    resolve_focus(ui, t);

    // A value the pointer sets: a slider row is written after the keys, a sound cell
    // through the knob drag below.
    bool slider_touch = false;
    if (held && c.hit_row >= 0) {
        if (t == kSoundTab) {
            c.highlight_row = c.hit_row / 3;
            const int32_t ch = 3 * c.highlight_row + c.option_column / 2;
            c.channel_volume[size_t(ch)] = std::clamp(c.pointer_value, 0, 100);
            // Naming the knob as target sends this same step into knob_drag, which works from the
            // start position and value and then applies the row.
            c.drag_target = kConfFirstKnob + ch;
            c.grab_count = kGrabSteps;
        } else if (is_slider(t, c.hit_row)) {
            c.highlight_row = c.hit_row;
            c.grab_count = kGrabSteps;
            c.slider_value[size_t(t)][size_t(c.hit_row)] = std::clamp(c.pointer_value, 0, 255);
            slider_touch = true;
        }
    }

    // A drag excludes both activation and keys, so a step changes a value in one way only.
    if (c.drag_target >= 0 && c.highlight_row >= 0) {
        knob_drag(ui, game, renderer, t, x);
    } else {
        // A tap counts only when it ends on the focused object, so a tap on empty space activates
        // nothing.
        const bool activation = (touch.buttons_pressed & kOrvainConfirm) ||
                                ((touch.gestures & kConfShortTap) && p == c.tab_focus[size_t(t)]);
        if (activation)
            activate(ui, game, renderer, t, x);
        else
            keys(ui, game, renderer, t);
        // Activation has already applied its row, so the touched slider is applied here only when
        // there was none.
        if (slider_touch && !activation) OrvainConf::apply(ui, game, renderer, c.hit_row, false);
    }
    conf_highlight_bar(ui, c.tab, c.highlight_row);
}

}  // namespace

std::optional<int32_t> orvain_conf_grid_hit_test(ConfRange& cells, int32_t y, int32_t x) {
    for (int32_t k = std::max(cells.first, 0); k < cells.end; ++k) {
        const int32_t col = k % 3, row = k / 3;
        // The edges themselves do not count: cell 4, in column 1 and row 1, takes x from 316 to
        // 409 and y from 151 to 180.
        if (125 + 190 * col < x && x < 220 + 190 * col && 100 + 50 * row < y && y < 131 + 50 * row) {
            // The range is moved past the hit, so calling again with the same range goes on to the
            // next cell. A miss leaves it empty.
            cells.first = k + 1;
            return k;
        }
    }
    cells.first = cells.end;
    return std::nullopt;
}

std::optional<int32_t> orvain_conf_next_enabled_row(ConfRange rows, const ConfTab& tab, int32_t object) {
    // The end is limited by the tab's own row count, so a longer range does not read past its
    // rows.
    for (int32_t r = std::max(rows.first, 0); r < std::min(rows.end, tab.row_count); ++r) {
        const ConfRow& row = tab.rows[size_t(r)];
        if (row.kind == kConfSlider && row.objects[1] == object) return r;
    }
    return std::nullopt;
}

void OrvainConf::open(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainConf& c = o.conf;
    const assets::AssetStore& assets = game::asset_store(game);
    if (o.tip_messages.empty()) o.tip_messages = assets.system_message_list(assets.language);
    // Runs on the first opening only; the tab, the focuses and the stored options then last from
    // one opening to the next.
    if (!c.conf_initialised) {
        o.registry.register_parts(game, renderer, conf_part_refs());
        // The window's parts are registered only when the probe part is not there yet, so a set
        // already loaded is not registered twice.
        if (!o.registry.texture_by_id(kWindowPartProbe)) o.registry.register_parts(game, renderer, disp_part_refs());
        conf_set_up_objects(ui);
        c.state = kInit;
        c.tab = 0;
        c.flip_direction = 1;
        c.fade = 0;
        c.hit_row = -1;
        // 0 is not an object of the page, whose ids start at 50, so resolve_focus moves these tabs
        // to their first row. The help tab starts on its own button.
        c.tab_focus = {0, 0, 0, 0, kConfTabButton0 + kHelpTab};
        for (int32_t t = 0; t < kTabs; ++t)
            for (int32_t r = 0; r < kMaxRows; ++r)
                c.stored_option[size_t(t)][size_t(r)] = conf_tabs()[size_t(t)].rows[size_t(r)].initial;
        c.conf_initialised = true;
    }
    const auto block = ui.save_data.image.config_block();
    c.block_copy.fill(0);
    // The copy that close compares against. The shorter length limits it, and the rest stays zero
    // from the fill.
    std::copy_n(block.begin(), std::min(block.size(), c.block_copy.size()), c.block_copy.begin());
    c.drag_x = 0;
    // A state of 0 is left as it is, because update treats it like kInit.
    if (c.state > kInit) c.state = kInit;
    c.drag_target = -1;
    c.language_refocus = -1;
    for (int32_t id = kConfFirstObject; id <= kConfLastObject; ++id) {
        OrvainUiObject& obj = o.objects.objects[size_t(id)];
        if (obj.sprites) obj.scale = kConfObjectScale;
    }
}

bool OrvainConf::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainConf& c = conf(ui);
    // Runs in every state, so the drag offset and the grab count also run down during fades.
    preamble(ui);
    switch (c.state) {
    case 0:
    case kInit:
        initialise(ui, game);
        // The first fade step belongs to the same step as the initialising, so no step passes
        // without progress.
        fade_in(ui);
        return false;
    case kConfFadingIn: fade_in(ui); return false;
    case kConfActive: active_step(ui, game, renderer); return false;
    case kTabOut: step_tab_out(ui); return false;
    case kTabIn: step_tab_in(ui); return false;
    // Spends one step after a save before the fade-out begins.
    case kClosingSaved: c.state = kClosing; return false;
    // The only way to answer true, which tells the caller that the page has finished.
    case kClosing: return step_closing(ui, game);
    default: return false;
    }
}

void OrvainConf::fade_in(Ui& ui) {
    OrvainConf& c = conf(ui);
    c.fade = std::min(1.0f, c.fade + kConfFadeStep);
    c.content_alpha += kConfFadeStep;
    if (c.content_alpha < 1.0f) return;
    c.content_alpha = 1;
    c.state = kConfActive;
    // Buttons and content become active only when the fade is complete, so they cannot be used
    // while still appearing.
    conf_set_groups_active(ui, kConfTabGroup, kConfTabGroup, true);
    conf_set_flag(ui.orvain->objects.objects[size_t(kConfTabButton0 + c.tab)], kObjSelected, true);
    show_tab_groups(ui);
}

void OrvainConf::focus_row(Ui& ui, game::Game& game, int32_t new_tab, float direction) {
    OrvainConf& c = conf(ui);
    OrvainObjList& list = ui.orvain->objects;
    // A tab outside the range changes nothing, not even the selected button.
    if (new_tab < 0 || new_tab >= kTabs) return;
    conf_set_flag(list.objects[size_t(kConfTabButton0 + c.tab)], kObjSelected, false);
    conf_set_flag(list.objects[size_t(kConfTabButton0 + new_tab)], kObjSelected, true);
    c.tab_cursor = new_tab;
    list.focus = -1;
    list.hover_lock = 2;
    list.clear_tip();
    c.state = kTabOut;
    c.flip_direction = direction;
    // activate can leave a tab's focus on another tab's button; put right here, or the cursor
    // would land on that button. A focus on a row is kept, so the tab reopens where it was left.
    if (is_tab_button(c.tab_focus[size_t(new_tab)])) c.tab_focus[size_t(new_tab)] = kConfTabButton0 + new_tab;
    game::play_system_sound(game, kConfSoundAccept);
}

void OrvainConf::select_option(Ui& ui, game::Game& game, int32_t tab, int32_t from_row, int32_t to_row,
                               int32_t kind) {
    OrvainConf& c = conf(ui);
    // The answer for a target without a row, such as -1: the focus returns to the tab button under
    // the cursor.
    int32_t focus = kConfTabButton0 + c.tab_cursor;
    if (const ConfRow* r = row_of(tab, to_row)) {
        // A row is entered at its stored option, a slider at its first object. Between two sound
        // rows the column is kept, so up and down stay on the same channel and part.
        int32_t column = c.stored_option[size_t(tab)][size_t(to_row)];
        if (r->kind == kConfSlider)
            column = 0;
        else if (r->kind == kConfSound && kind == kConfSound)
            column = c.option_column;
        column = std::clamp(column, 0, r->count - 1);
        c.option_column = column;
        focus = r->objects[size_t(column)];
    }
    // The row and highlight follow from tab_focus when the next active step resolves it.
    c.tab_focus[size_t(tab)] = focus;
    ui.orvain->objects.focus = focus;
    // Silent when nothing moves, as for -1 to -1 in a tab without rows.
    if (from_row != to_row) game::play_system_sound(game, kConfSoundMove);
}

bool OrvainConf::move_row_cursor(Ui& ui, game::Game& game, int32_t tab, int32_t row, bool right) {
    OrvainConf& c = conf(ui);
    const TouchState& touch = ui.touch;
    const bool fresh = touch.buttons_pressed & (right ? kOrvainRight : kOrvainLeft);
    // Among n places: a held key stops at the ends, a fresh press wraps.
    const auto move_among = [&](int32_t at, int32_t n) {
        // Among 5 places, right from 4 gives 0 on a fresh press and 4 while merely held.
        if (right) return at < n - 1 ? at + 1 : fresh ? 0 : at;
        return at > 0 ? at - 1 : fresh ? n - 1 : at;
    };
    const ConfRow* r = row_of(tab, row);
    if (!r) {
        const int32_t to = move_among(c.tab_cursor, kTabs);
        if (to == c.tab_cursor) return false;
        c.tab_cursor = to;
        // Only the cursor moves among the buttons; the tab itself changes when activate confirms
        // it.
        c.tab_focus[size_t(tab)] = ui.orvain->objects.focus = kConfTabButton0 + to;
        game::play_system_sound(game, kConfSoundMove);
        return false;
    }
    // All of these are needed for left and right to turn a volume; otherwise they move along the
    // row's options.
    const bool grabbing = r->kind == kConfSound && c.option_column % 2 == 1 && c.dragging &&
                          (touch.buttons_held & kOrvainConfirm);
    int32_t* value = nullptr;
    int32_t step = r->step, limit = 255;
    if (grabbing) {
        value = &c.channel_volume[size_t(3 * row + c.option_column / 2)];
        limit = 100;
    } else if (r->kind == kConfSlider) {
        value = &c.slider_value[size_t(tab)][size_t(row)];
    }
    if (value) {
        const int32_t next = stepped(*value, step, limit, right);
        // At either end the value does not change, and answering false spares the caller a
        // needless apply.
        if (next == *value) return false;
        *value = next;
        return true;
    }
    const int32_t to = move_among(std::clamp(c.option_column, 0, r->count - 1), r->count);
    // Moving to another option only shifts the focus; a two-way choice is stored when activate
    // runs.
    if (to != c.option_column) {
        c.option_column = to;
        c.tab_focus[size_t(tab)] = ui.orvain->objects.focus = r->objects[size_t(to)];
        game::play_system_sound(game, kConfSoundMove);
    }
    return false;
}

}  // namespace ostrel::ui
