// The archive page's entering, set-up and steps. Counts are the page loop's steps.
#include "ui/orvain/archive/archive.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "assets/asset_store.hpp"
#include "game/model/script_var_names.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

// Opening goes from kEntering through kOpen or kOpenWithList to kFadingIn, which ends in kChoosing
// or kList. Choosing an entry runs kListOpening to kList, and closing the list runs kListClosing
// back to kChoosing. The ways out are kFadingOut then kLeaving, or kStarting from the list.
// Buttons and touches are read just in kChoosing and kList.
enum ArchiveState : uint8_t {
    kEntering = 0,
    kOpen = 1,
    kOpenWithList = 2,
    kLeaving = 3,
    kFadingIn = 4,
    kFadingOut = 5,
    kChoosing = 6,
    kListOpening = 7,
    kList = 8,
    kListClosing = 9,
    kStarting = 10,
};

// Rows and buttons follow one another without a gap, because the list's cursor plus kFirstRow is
// used as an object index: cursor 0..3 gives 346..349, the start button is 350 and the close
// button 351.
constexpr int32_t kBackObject = 325, kFirstFigure = 326, kLastFigure = 345, kFirstRow = 346, kStartObject = 350,
                  kCloseObject = 351;
constexpr int32_t kRows = 4;
constexpr uint8_t kEntryGroup = 24, kRowGroup = 25, kButtonGroup = 26;
constexpr uint32_t kBackPart = 4204, kFirstFigurePart = 4206, kStartPart = 4251, kClosePart = 4252;
// A part of the message window that the control help draws; its set comes with it.
constexpr uint32_t kDispProbePart = 76;

// At 16.666666 ms a step, a page fade takes about 50 steps, or 0.83 s, and a list fade about 5.
constexpr float kFadeStep = 0.02f, kListFadeStep = 0.2f;
// The shine comes round in about 120 steps, or 2 s (6.2832 / 0.05236), and the highlight in about
// 90, or 1.5 s.
constexpr float kShineStep = 0.05236f, kHighlightStep = 0.069813f, kFullTurn = 6.2832f;
// The buttons' hit areas are given after this scaling: the back button's cell is 270 by 87, and
// 270 / 3 = 90 and 87 * 0.41481, about 36, are its hit size.
constexpr std::array<float, 2> kObjectScale{1.0f / 3.0f, 0.41481f};
constexpr float kObjectFadeSpeed = 0.2f;

// The scroll bar: its x span, its track from y 285.81 for 95.407 units, and the list's
// shift for entries 10 and up.
constexpr float kBarLeft = 467, kBarRight = 475, kBarTop = 285.81f, kBarBottom = 381.21f, kBarLength = 95.407f;
constexpr float kLowerListShift = -171.73f;

// System sounds.
constexpr uint64_t kSoundAccept = 0, kSoundCancel = 1, kSoundMove = 2, kSoundEntry = 9;
// Touch bits: a short tap released this step.
constexpr uint32_t kShortTap = 0x2;

// Leaving to a tea-time replay: the replay scenes have ids 500..512 (G009 1..13).
constexpr int32_t kReplayIdBase = 499, kFirstTeaTime = 1, kLastTeaTime = 13;
// At volume 1.0 this gives 100 / 90 = 1.11, the same fade as when nothing plays.
constexpr float kLeaveMusicDivisor = 90.0f;
constexpr double kLeaveSilentFade = 1.1111111;

// The figures' hit widths narrowed where the right neighbour takes the overlap: entry,
// its width.
constexpr std::array<std::array<int16_t, 2>, 8> kNarrowed{
    {{1, 99}, {2, 81}, {3, 48}, {4, 24}, {10, 96}, {11, 31}, {12, 106}, {13, 15}}};

// Where up and down look for an entry with items, in order.
constexpr std::array<int32_t, 9> kTopRowOrder{5, 6, 7, 8, 9, 4, 3, 2, 1};
constexpr std::array<int32_t, 20> kBottomFirstOrder{14, 15, 16, 17, 18, 19, 20, 13, 12, 11,
                                                    10, 5,  6,  7,  8,  9,  4,  3,  2,  1};
constexpr std::array<int32_t, 11> kBottomRowOrder{14, 15, 16, 17, 18, 19, 20, 13, 12, 11, 10};

// The back button and the list's buttons: the plain cell, and the focused one beside it.
constexpr std::array<OrvainSprite, 2> kBackSprites{
    OrvainSprite{{0, 0}, {16, 16, 286, 103}, kBackPart, kSpritePartScale, 0, 0xFFFFFFFF},
    OrvainSprite{{0, 0}, {302, 16, 572, 103}, kBackPart, kSpritePartScale, 0, 0xFFFFFFFF}};
constexpr std::array<OrvainSprite, 2> kStartSprites{
    OrvainSprite{{0, 0}, {16, 16, 169, 72}, kStartPart, kSpritePartScale, 0, 0xFFFFFFFF},
    OrvainSprite{{0, 0}, {185, 16, 338, 72}, kStartPart, kSpritePartScale, 0, 0xFFFFFFFF}};
constexpr std::array<OrvainSprite, 2> kCloseSprites{
    OrvainSprite{{0, 0}, {16, 16, 169, 72}, kClosePart, kSpritePartScale, 0, 0xFFFFFFFF},
    OrvainSprite{{0, 0}, {185, 16, 338, 72}, kClosePart, kSpritePartScale, 0, 0xFFFFFFFF}};

// The first state takes the plain cell and the other four the focused one. The spans are views of
// the caller's pair, so the pair has to outlive them.
OrvainStateSprites looks(std::span<const OrvainSprite, 2> s) {
    const auto plain = s.subspan(0, 1), focused = s.subspan(1, 1);
    return {{plain, focused, focused, focused, focused}};
}
const OrvainStateSprites kBackLooks = looks(kBackSprites), kStartLooks = looks(kStartSprites),
                         kCloseLooks = looks(kCloseSprites);
// The list's rows are hit areas only.
const OrvainStateSprites kRowLooks{};

OrvainUiObject& object(Ui& ui, int32_t index) { return ui.orvain->objects.objects[size_t(index)]; }

// Entries count from 1 and the arrays from 0; entry 0, the back button, has no items. Locked items
// do not count, so the cursor passes over a figure with nothing unlocked.
bool has_items(const OrvainArchive& a, int32_t entry) {
    return entry >= 1 && entry <= OrvainArchive::kEntries && a.entry_counts[size_t(entry - 1)][0] > 0;
}

int32_t available_count(const OrvainArchive& a) {
    return a.archive_entry >= 1 && a.archive_entry <= OrvainArchive::kEntries
               ? a.entry_counts[size_t(a.archive_entry - 1)][0]
               : 0;
}

// The item of the shown entry, when it exists.
const OrvainArchiveItem* entry_item(const OrvainArchive& a, int32_t index) {
    // The null also covers an archive_choice of -1, so callers may pass it before anything is
    // chosen.
    if (a.archive_entry < 1 || a.archive_entry > OrvainArchive::kEntries || index < 0) return nullptr;
    const auto items = orvain_archive_entries()[size_t(a.archive_entry - 1)];
    return size_t(index) < items.size() ? &items[size_t(index)] : nullptr;
}

bool item_available(const OrvainArchive& a, int32_t index) {
    return entry_item(a, index) && a.item_available[size_t(a.archive_entry - 1)][size_t(index)];
}

// The item can be chosen and started.
bool item_startable(const OrvainArchive& a, int32_t index) {
    const OrvainArchiveItem* item = entry_item(a, index);
    return item && item->scene_value >= 1 && item_available(a, index);
}

void set_group_active(Ui& ui, uint8_t group, bool active) {
    for (int32_t i = kBackObject; i <= kCloseObject; ++i) {
        OrvainUiObject& o = object(ui, i);
        if (o.group == group) o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
    }
}

// Works on the current entry, which does not change while the list is open, so the figure marked
// on opening is the one cleared on closing.
void set_entry_selected(Ui& ui, bool selected) {
    const int32_t index = orvain_archive_entry_object(ui.orvain->archive.archive_entry);
    if (index < 0) return;
    OrvainUiObject& o = object(ui, index);
    o.flags = selected ? o.flags | kObjSelected : o.flags & ~kObjSelected;
}

// Runs when the page opens, and the results hold for the whole visit. Three items with two
// unlocked give the counts {2, 3}: available, then all.
void compute_availability(OrvainArchive& a, const game::Game& game) {
    const bool all = orvain_all_unlock_flags_set(game);
    const auto entries = orvain_archive_entries();
    for (size_t e = 0; e < entries.size(); ++e) {
        uint8_t available = 0;
        a.item_available[e] = {};
        for (size_t i = 0; i < entries[e].size(); ++i) {
            const bool on = all || orvain_archive_flags_set(game, entries[e][i].unlock_flags);
            a.item_available[e][i] = on;
            available = uint8_t(available + (on ? 1 : 0));
        }
        a.entry_counts[e] = {available, uint8_t(entries[e].size())};
    }
}

OrvainUiObject base_object(const OrvainStateSprites* sprites, uint8_t group, std::array<float, 2> pos,
                           std::array<int16_t, 4> hit) {
    OrvainUiObject o{};
    o.sprites = sprites;
    o.group = group;
    o.pos = pos;
    o.hit_rect = hit;
    o.scale = kObjectScale;
    o.flags = kObjCrossfade;
    o.alpha = 1;
    o.fade_speed = kObjectFadeSpeed;
    return o;
}

int16_t archive_whole(float v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }

// Needs compute_availability first, because the narrowing at the end asks which entries have
// items. It writes the objects 325 to 351 anew, all without the active flag, and drops any
// selected flag from an earlier visit.
void set_up_objects(Ui& ui, const game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    object(ui, kBackObject) = base_object(&kBackLooks, kEntryGroup, {274.667f, 411.496f}, {0, 0, 90, 36});
    const auto& figures = game::asset_store(game).title_tables.orvain_archive_figures;
    for (int32_t k = kFirstFigure; k <= kLastFigure; ++k) {
        const size_t r = size_t(k - kFirstFigure);
        if (!figures) {
            // Without its place a figure is neither drawn nor hit.
            object(ui, k) = OrvainUiObject{};
            continue;
        }
        const OrvainArchiveFigure& f = (*figures)[r];
        const uint32_t part = kFirstFigurePart + uint32_t(r);
        const int16_t x0 = archive_whole(f.src_x), y0 = archive_whole(f.src_y), x1 = archive_whole(f.src_x + f.src_w),
                      y1 = archive_whole(f.src_y + f.src_h), w = archive_whole(f.src_w);
        // The focused cell lies one cell width to the right of the plain one: with x 16 and width
        // 100 they span 16..116 and 116..216.
        a.figure_sprites[r] = {OrvainSprite{{0, 0}, {x0, y0, x1, y1}, part, kSpritePartScale, 0, 0xFFFFFFFF},
                               OrvainSprite{{0, 0}, {int16_t(x0 + w), y0, int16_t(x1 + w), y1}, part,
                                            kSpritePartScale, 0, 0xFFFFFFFF}};
        a.figure_looks[r] = looks(a.figure_sprites[r]);
        object(ui, k) = base_object(&a.figure_looks[r], kEntryGroup, {f.x, f.y},
                                    {0, 0, archive_whole(f.hit_width), archive_whole(f.hit_height)});
    }
    for (int32_t r = 0; r < kRows; ++r)
        object(ui, kFirstRow + r) = base_object(&kRowLooks, kRowGroup, {-500, -500}, {0, 0, 254, 24});
    object(ui, kStartObject) = base_object(&kStartLooks, kButtonGroup, {483.67f, 361.72f}, {0, 0, 51, 23});
    object(ui, kCloseObject) = base_object(&kCloseLooks, kButtonGroup, {548.67f, 361.72f}, {0, 0, 51, 23});
    // Where both neighbours can be chosen, the overlap goes to the right one.
    for (const auto& [entry, width] : kNarrowed) {
        OrvainUiObject& o = object(ui, orvain_archive_entry_object(entry));
        // The left edge is 0, so element 2 is the width. If either neighbour has no items, the
        // figure keeps its full width. A figure without a place has no sprites and is passed over.
        if (o.sprites && has_items(a, entry) && has_items(a, entry + 1)) o.hit_rect[2] = width;
    }
}

void focus(Ui& ui, int32_t index) { ui.orvain->objects.focus = index; }

// Sets cursor and focus together. The sound plays even when the cursor stays on its row, which is
// how a scroll by one item is heard.
void move_cursor(Ui& ui, game::Game& game, int32_t cursor) {
    ui.orvain->archive.archive_cursor = cursor;
    focus(ui, kFirstRow + cursor);
    game::play_system_sound(game, kSoundMove);
}

// Choosing the current entry again does nothing, so a pointer resting on a figure does not repeat
// the sound.
void choose_entry(Ui& ui, game::Game& game, int32_t entry) {
    OrvainArchive& a = ui.orvain->archive;
    if (entry == a.archive_entry) return;
    a.archive_entry = entry;
    focus(ui, orvain_archive_entry_object(entry));
    game::play_system_sound(game, entry == 0 ? kSoundMove : kSoundEntry);
}

template <size_t N>
std::optional<int32_t> first_with_items(const OrvainArchive& a, const std::array<int32_t, N>& order) {
    for (int32_t e : order)
        if (has_items(a, e)) return e;
    return std::nullopt;
}

// The next entry with items from `entry` in direction `step`; a fresh press wraps.
std::optional<int32_t> neighbour(const OrvainArchive& a, int32_t entry, int32_t step, bool wrap) {
    // Stops short of a full round, so the entry it started from is not returned.
    for (int32_t n = 1; n < OrvainArchive::kEntries; ++n) {
        int32_t e = entry + step * n;
        if (e < 1 || e > OrvainArchive::kEntries) {
            if (!wrap) return std::nullopt;
            // Brings numbers off either end back into range. With 20 entries, 21 gives (21 + 19) %
            // 20 + 1 = 1 and 0 gives 20. The lowest number, 1 - 19 = -18, still leaves a dividend
            // of 1, so the remainder is not negative.
            e = (e + OrvainArchive::kEntries - 1) % OrvainArchive::kEntries + 1;
        }
        if (has_items(a, e)) return e;
    }
    return std::nullopt;
}

bool in_top_row(int32_t entry) { return entry >= 1 && entry <= 9; }

// Sideways input is looked at first, then up, then down, and right wins over left. Repeats of a
// held button carry the choice on, but some moves ask for a fresh press so that a held button
// stops at an edge.
void navigate_entries(Ui& ui, game::Game& game) {
    const OrvainArchive& a = ui.orvain->archive;
    const uint32_t fresh = ui.touch.buttons_pressed, held = ui.touch.buttons_pressed_or_repeated;
    const int32_t e = a.archive_entry;
    std::optional<int32_t> to;
    if (held & (kOrvainLeft | kOrvainRight)) {
        const bool right = held & kOrvainRight;
        // The back button has no sideways neighbours. The fresh press becomes the wrap flag, so a
        // held right stops at the last entry with items.
        if (e != 0) to = neighbour(a, e, right ? 1 : -1, fresh & (right ? kOrvainRight : kOrvainLeft));
    } else if (held & kOrvainUp) {
        // From the back button, up tries the bottom row before the top one. From the top row a
        // held up stops, and a fresh press goes to the back button.
        if (e == 0)
            to = first_with_items(a, kBottomFirstOrder);
        else if (in_top_row(e))
            to = fresh & kOrvainUp ? std::optional<int32_t>(0) : std::nullopt;
        else
            to = first_with_items(a, kTopRowOrder);
    } else if (held & kOrvainDown) {
        // Down from the bottom row reaches the back button even while held, then waits there for a
        // fresh press. With no items in the bottom row, down from the top row goes to the back
        // button.
        if (e == 0)
            to = fresh & kOrvainDown ? first_with_items(a, kTopRowOrder) : std::nullopt;
        else if (in_top_row(e))
            to = first_with_items(a, kBottomRowOrder).value_or(0);
        else
            to = 0;
    }
    if (to) choose_entry(ui, game, *to);
}

void leave(Ui& ui, game::Game& game) {
    game::play_system_sound(game, kSoundCancel);
    ui.orvain->archive.archive_state = kFadingOut;
    for (uint8_t g : {kEntryGroup, kRowGroup, kButtonGroup}) set_group_active(ui, g, false);
}

bool pointer_active(const TouchState& touch) {
    return (touch.gestures & kShortTap) || (touch.active_this_step != 0 && touch.phase == TouchState::kUp);
}

// Cancel comes first and ends the step. Pointing is handled before confirming, so a single tap on
// another figure both chooses it and opens its list.
void step_entries(Ui& ui, game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    const TouchState& touch = ui.touch;
    const uint32_t fresh = touch.buttons_pressed;
    if (fresh & kOrvainCancel) {
        leave(ui, game);
        return;
    }
    const int32_t pointed = ui.orvain->objects.pointed;
    if (pointer_active(touch) && pointed >= kBackObject && pointed <= kLastFigure) {
        const int32_t entry = orvain_archive_object_entry(pointed);
        if (entry != a.archive_entry && (entry == 0 || has_items(a, entry))) choose_entry(ui, game, entry);
    }
    const bool tapped = (touch.gestures & kShortTap) && pointed == orvain_archive_entry_object(a.archive_entry);
    if ((fresh & kOrvainConfirm) || tapped) {
        if (a.archive_entry == 0) {
            leave(ui, game);
            return;
        }
        if (!has_items(a, a.archive_entry)) return;
        // A newly opened list starts at its first row with nothing chosen; -1 stands for no
        // choice.
        a.archive_choice = -1;
        a.archive_cursor = a.archive_scroll = 0;
        game::play_system_sound(game, kSoundAccept);
        a.archive_state = kListOpening;
        set_entry_selected(ui, true);
        set_group_active(ui, kEntryGroup, false);
        return;
    }
    navigate_entries(ui, game);
}

void close_list(Ui& ui) {
    ui.orvain->archive.archive_state = kListClosing;
    set_group_active(ui, kRowGroup, false);
    set_group_active(ui, kButtonGroup, false);
}

// The row that shows the chosen item, scrolling it into view.
int32_t chosen_row(OrvainArchive& a) {
    if (a.archive_choice < 0) return 0;
    // Scrolls no further than needed: choice 6 with scroll 0 gives scroll 3 and row 3, and choice
    // 1 with scroll 3 gives scroll 1 and row 0.
    if (a.archive_choice < a.archive_scroll) a.archive_scroll = a.archive_choice;
    if (a.archive_choice >= a.archive_scroll + kRows) a.archive_scroll = a.archive_choice - (kRows - 1);
    return a.archive_choice - a.archive_scroll;
}

float list_shift(const OrvainArchive& a) { return a.archive_entry >= 10 ? kLowerListShift : 0.0f; }

void drag_scroll_bar(Ui& ui) {
    OrvainArchive& a = ui.orvain->archive;
    const TouchState& touch = ui.touch;
    const int32_t n = available_count(a);
    if (touch.activity_timer <= 0 || n <= kRows || touch.phase == TouchState::kUp) return;
    const float x = touch.position[0], y = touch.position[1], o = list_shift(a);
    if (x < kBarLeft || x > kBarRight || y < kBarTop + o || y > kBarBottom + o) return;
    // Turns the height on the track into 0..1. step_list puts -1 back at each step, so a value of
    // 0 or more means the bar was held in this step.
    a.scroll_drag = (y - kBarTop - o) / kBarLength;
    // Splits the track into n - 3 equal parts, one for each scroll position 0..n - 4. With 10
    // items, a drag of 0.5 passes 1/7, 2/7 and 3/7 but not 4/7, so the scroll is 3. The 3 in the
    // divisor is kRows - 1 and has to follow it.
    int32_t k = 0;
    while (k < n - kRows && a.scroll_drag > float(k + 1) / float(n - 3)) ++k;
    a.archive_scroll = k;
}

void activate_list(Ui& ui, game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    // Confirming a row does not start its scene: it records the choice and moves to the start
    // button, where a second confirm begins kStarting. A row or choice that cannot start is
    // ignored without a sound.
    const int32_t c = a.archive_cursor;
    if (c < kRows) {
        const int32_t index = a.archive_scroll + c;
        if (!item_startable(a, index)) return;
        a.archive_choice = index;
        game::play_system_sound(game, kSoundAccept);
        a.archive_cursor = OrvainArchive::kStartButton;
        focus(ui, kStartObject);
    } else if (c == OrvainArchive::kStartButton) {
        if (!item_startable(a, a.archive_choice)) return;
        game::play_system_sound(game, kSoundAccept);
        a.archive_state = kStarting;
    } else {
        game::play_system_sound(game, kSoundCancel);
        close_list(ui);
    }
}

// Left and right go round the row, the start button and the close button, and the move that wraps
// needs a fresh press. Coming back from a button lands on the chosen item's row. Up and down work
// on the rows alone.
void navigate_list(Ui& ui, game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    const uint32_t fresh = ui.touch.buttons_pressed, held = ui.touch.buttons_pressed_or_repeated;
    const int32_t c = a.archive_cursor, n = available_count(a);
    const bool on_row = c < kRows;
    if (held & kOrvainLeft) {
        if (c == OrvainArchive::kStartButton)
            move_cursor(ui, game, chosen_row(a));
        else if (c == OrvainArchive::kCloseButton)
            move_cursor(ui, game, OrvainArchive::kStartButton);
        else if (fresh & kOrvainLeft)
            move_cursor(ui, game, OrvainArchive::kCloseButton);
    } else if (held & kOrvainRight) {
        if (on_row)
            move_cursor(ui, game, OrvainArchive::kStartButton);
        else if (c == OrvainArchive::kStartButton)
            move_cursor(ui, game, OrvainArchive::kCloseButton);
        else if (fresh & kOrvainRight)
            move_cursor(ui, game, chosen_row(a));
    } else if (on_row && (held & kOrvainUp)) {
        if (c > 0) {
            move_cursor(ui, game, c - 1);
        } else if (a.archive_scroll > 0) {
            --a.archive_scroll;
            move_cursor(ui, game, 0);
        } else if ((fresh & kOrvainUp) && n > 1) {
            // Wraps to the last item: 10 items give scroll 6 and row 3, which is index 9; 3 items
            // give scroll 0 and row 2.
            a.archive_scroll = n > kRows ? n - kRows : 0;
            move_cursor(ui, game, n > kRows ? kRows - 1 : n - 1);
        }
    } else if (on_row && (held & kOrvainDown)) {
        if (a.archive_scroll + c + 1 < n) {
            if (c < kRows - 1) {
                move_cursor(ui, game, c + 1);
            } else {
                ++a.archive_scroll;
                move_cursor(ui, game, c);
            }
        } else if ((fresh & kOrvainDown) && n > 1) {
            a.archive_scroll = 0;
            move_cursor(ui, game, 0);
        }
    }
}

void step_list(Ui& ui, game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    const TouchState& touch = ui.touch;
    a.scroll_drag = -1;
    if (touch.buttons_pressed & kOrvainCancel) {
        game::play_system_sound(game, kSoundCancel);
        // From a button with an item chosen, cancel goes back to that item's row; a cancel on a
        // row, or with nothing chosen, closes the list.
        if (a.archive_cursor >= OrvainArchive::kStartButton && a.archive_choice >= 0) {
            a.archive_cursor = chosen_row(a);
            focus(ui, kFirstRow + a.archive_cursor);
        } else {
            close_list(ui);
        }
        return;
    }
    const int32_t pointed = ui.orvain->objects.pointed;
    if (pointer_active(touch) && pointed >= kFirstRow && pointed <= kCloseObject &&
        pointed != kFirstRow + a.archive_cursor) {
        const int32_t c = pointed - kFirstRow;
        // The buttons can be pointed at in any case, a row just when its item is available. Adding
        // the scroll turns a row into an item index: scroll 3 and row 2 is item 5.
        if (c >= kRows || item_available(a, a.archive_scroll + c)) move_cursor(ui, game, c);
    }
    drag_scroll_bar(ui);
    // Compared with the cursor as pointing has left it, so one tap moves to a row and activates
    // it.
    const bool tapped = (touch.gestures & kShortTap) && pointed == kFirstRow + a.archive_cursor;
    if ((touch.buttons_pressed & kOrvainConfirm) || tapped) {
        activate_list(ui, game);
        return;
    }
    navigate_list(ui, game);
}

// list_fade tells the two ways of opening apart: kOpenWithList set it to 1 and kOpen to 0. The
// last fade step can go below 0, so page_fade is set to exactly 0.
void finish_fade_in(Ui& ui) {
    OrvainArchive& a = ui.orvain->archive;
    a.page_fade = 0;
    if (a.list_fade > 0) {
        set_group_active(ui, kEntryGroup, false);
        set_group_active(ui, kRowGroup, true);
        set_group_active(ui, kButtonGroup, true);
        if (a.archive_cursor >= 0 && a.archive_cursor <= OrvainArchive::kCloseButton)
            focus(ui, kFirstRow + a.archive_cursor);
        a.archive_state = kList;
    } else {
        set_group_active(ui, kEntryGroup, true);
        set_group_active(ui, kRowGroup, false);
        set_group_active(ui, kButtonGroup, false);
        a.archive_state = kChoosing;
    }
}

void leave_page(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainArchive& a = ui.orvain->archive;
    OrvainArchive::reset_page(ui);
    a.archive_state = kEntering;
    ui.orvain->page = kOrvainNoPage;
    // A value of 1..13 leads to a replay if its scene is found, for example 3 looks up id 502;
    // otherwise the page leaves for the title.
    const int32_t tea = game::var(game, game::var_names::kTeaTimeScene);
    const std::optional<size_t> scene =
        tea >= kFirstTeaTime && tea <= kLastTeaTime
            ? game::asset_store(game).exe_tables.index_of_id(uint32_t(kReplayIdBase + tea))
            : std::nullopt;
    if (!scene) {
        OrvainUi::return_to_title(ui, game, renderer);
        return;
    }
    stop_music_scaled(game, kLeaveMusicDivisor, kLeaveSilentFade);
    game::reset_state(game);
    // The state's reset keeps the tea-time's number; the replay uses it up.
    game::set_var(game, game::var_names::kTeaTimeScene, 0);
    game::set_teatime_replay(game, true);
    game::enter_scene(game, *scene, std::nullopt);
    ui.enter_game_screen();
    ui.orvain->update_ended = true;
}

void step_start(Ui& ui, game::Game& game) {
    OrvainArchive& a = ui.orvain->archive;
    if (a.archive_entry < 1 || a.archive_entry > OrvainArchive::kEntries) {
        a.archive_state = kChoosing;
        return;
    }
    // Tested in each step of the fade; if the choice cannot start, control goes back to the list.
    if (!item_startable(a, a.archive_choice)) {
        a.archive_state = kList;
        return;
    }
    a.page_fade += kFadeStep;
    if (a.page_fade < 1) return;
    const int32_t value = entry_item(a, a.archive_choice)->scene_value;
    OrvainArchive::reset_page(ui);
    game::sound_system(game).stop_bgm(0.0);
    a.archive_state = kEntering;
    ui.orvain->page = kOrvainNoPage;
    ui.open_archive_scene(game, value);
    ui.orvain->update_ended = true;
}

void advance_shine(OrvainArchive& a) {
    for (size_t i = 0; i < a.shine_phases.size(); ++i) {
        a.shine_phases[i] += i == 0 ? kShineStep : kHighlightStep;
        if (a.shine_phases[i] >= kFullTurn) a.shine_phases[i] -= kFullTurn;
    }
}

}  // namespace

// Mode 0 opens the page on the figures and mode 1 with the current entry's list shown. Parts and
// objects are not touched here: update sets them up through open on its second step. Clearing the
// stack leaves no stacked screen to go back to.
void OrvainArchive::enter(Ui& ui, game::Game& game, bool, int32_t mode) {
    OrvainArchive& a = ui.orvain->archive;
    const assets::AssetStore& store = game::asset_store(game);
    a.archive_state = kEntering;
    a.archive_origin = uint8_t(mode + 1);
    a.messages = store.system_message_list(store.language);
    a.messages_section1 = store.system_message_list(1);
    ui.orvain->ui_fade_up = true;
    ui.orvain->page = kOrvainArchivePage;
    ui.screen = Screen::OrvainUi{};
    ui.screen_stack.clear();
}

// Availability is worked out before the objects, which depend on it. Since update writes list_fade
// after this call, the value tested here is the one the last visit left: 1 after a scene was
// started from the list.
void OrvainArchive::open(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainUi& o = *ui.orvain;
    OrvainArchive& a = o.archive;
    o.registry.register_parts(game, renderer, archive_part_refs());
    o.registry.register_parts(game, renderer, archthumb_part_refs());
    if (!o.registry.texture_by_id(kDispProbePart)) o.registry.register_parts(game, renderer, disp_part_refs());
    compute_availability(a, game);
    set_up_objects(ui, game);
    focus(ui, orvain_archive_entry_object(a.archive_entry));
    // Back in an open list, a cursor left on a button goes to the chosen item.
    if (a.list_fade > 0 && a.archive_cursor >= kStartButton && a.archive_choice >= 0 &&
        item_startable(a, a.archive_choice)) {
        a.archive_cursor = chosen_row(a);
        focus(ui, kFirstRow + a.archive_cursor);
    }
    a.shine_phases = {0, 0};
    a.set_up = true;
    a.page_fade = 1;
}

// Both ways out of the page call this. The entry, choice, cursor and scroll stay as they are, so
// entering again with mode 1 can show the same list.
void OrvainArchive::reset_page(Ui& ui) {
    OrvainArchive& a = ui.orvain->archive;
    for (uint8_t g : {kEntryGroup, kRowGroup, kButtonGroup}) set_group_active(ui, g, false);
    a.set_up = false;
    a.page_fade = 1;
    a.archive_shine_surface = {};
}

// Runs one state per step, so a state set here takes effect in the next step. The shine phases
// advance in every state, fades included.
void OrvainArchive::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainArchive& a = ui.orvain->archive;
    advance_shine(a);
    switch (a.archive_state) {
    case kEntering:
        if (a.archive_origin == 1) a.archive_state = kOpen;
        if (a.archive_origin == 2) a.archive_state = kOpenWithList;
        break;
    case kOpen:
        open(ui, game, renderer);
        a.list_fade = 0;
        a.archive_state = kFadingIn;
        break;
    case kOpenWithList:
        open(ui, game, renderer);
        // Has to come after open, which rebuilds the objects without the selected flag.
        set_entry_selected(ui, true);
        set_group_active(ui, kEntryGroup, false);
        a.list_fade = 1;
        a.archive_state = kFadingIn;
        break;
    case kFadingIn:
        a.page_fade -= kFadeStep;
        if (a.page_fade <= 0) finish_fade_in(ui);
        break;
    case kFadingOut:
        a.page_fade += kFadeStep;
        if (a.page_fade >= 1) a.archive_state = kLeaving;
        break;
    case kLeaving: leave_page(ui, game, renderer); break;
    case kChoosing: step_entries(ui, game); break;
    case kListOpening:
        a.list_fade += kListFadeStep;
        if (a.list_fade >= 1) {
            a.list_fade = 1;
            a.archive_state = kList;
            set_group_active(ui, kRowGroup, true);
            set_group_active(ui, kButtonGroup, true);
            focus(ui, kFirstRow + a.archive_cursor);
        }
        break;
    case kList: step_list(ui, game); break;
    case kListClosing:
        a.list_fade -= kListFadeStep;
        if (a.list_fade <= 0) {
            a.list_fade = 0;
            a.archive_state = kChoosing;
            set_group_active(ui, kEntryGroup, true);
            set_entry_selected(ui, false);
            // The focus was on a row or button of the list, so it is put back on the entry's own
            // object.
            focus(ui, orvain_archive_entry_object(a.archive_entry));
        }
        break;
    case kStarting: step_start(ui, game); break;
    default: break;
    }
}

}  // namespace ostrel::ui
