// The music room's opening, input and steps: playing one track, all in turn or one
// repeated, turning pages, and leaving for the title with its music back. Counts are
// the page loop's steps.
#include "ui/orvain/sound/sound.hpp"

#include <algorithm>

#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/model/orvain_unlock.hpp"
#include "ui/orvain/part_registry.hpp"

namespace ostrel::ui {
namespace {

// The room opens in kSoundOpening and settles in kActive. A page turn passes through kPageChange
// (old page fading out) and kSoundPageIn (new page fading in) back to kActive; kSoundLeaving ends
// with music_state 0, which matches no case in update.
enum SoundState : uint8_t { kSoundOpening = 10, kActive = 11, kSoundLeaving = 12, kSoundPageIn = 13, kPageChange = 14 };

// Objects: the five controls, the three page tabs, the page's 21 track slots.
constexpr int32_t kFirstObject = 265, kFirstTab = 270, kFirstSlot = 273, kLastObject = 293;
// Focus is kept as an index from kFirstObject: 0..4 are the controls, 5..7 the tabs and 8..28 the
// track slots. Index 28 is object 265 + 28 = 293, the last one.
constexpr int32_t kControls = 5, kTabIndex = 5, kSlotIndex = 8;
constexpr int32_t kSoundPrevious = 0, kSoundPlay = 1, kSoundStop = 2, kSoundNext = 3, kPlayMode = 4;
constexpr uint8_t kControlGroup = 21, kTrackGroup = 22;
// The hit rectangles below are the sprite sizes times this scale, cut to whole numbers: a
// control's 212 x 52 gives 70 x 21 and a tab's 78 x 72 gives 26 x 29. Changing the scale means
// changing them too.
constexpr std::array<float, 2> kSoundObjectScale{0.33333334f, 0.41481f};
// The share of a state change's cross-fade each step takes, as on the other pages: at 0
// the fade never ends and a cell keeps the look of a focus it lost.
constexpr float kSoundObjectFadeSpeed = 0.2f;

// Amounts per step on a range of 0 to 1: the page opens in 60 steps, leaves in 42, and a page turn
// takes 20 steps out and 20 in.
constexpr float kOpenFade = 0.0168f, kControlsFade = 0.04f, kLeaveFade = 0.024f, kPageFade = 0.0504f;
constexpr float kLightRise = 0.033333f, kLightFall = 0.011111f, kLightSpeed = 1.5f, kLightWrap = 320;
// The pulse goes once round in about 120 steps, two seconds at 60 steps per second.
constexpr float kPulseStep = 0.05236f, kPulseWrap = 6.2832f;
// The input pause holds back only step_automatic_play, for one second; the pad and pointer go on
// working meanwhile.
constexpr int32_t kInputPause = 60, kSettleSteps = 30;
constexpr int32_t kStepsPerSecond = 60;
constexpr int32_t kHeardLimit = 520;
constexpr int32_t kSoundAllUnlockedMusic = 42, kSoundTitleMusic = 65;

// Changing the music fades the old one by 100 x volume / this, in seconds; the stop
// button by the other.
constexpr float kChangeDivisor = 49.999798f, kSoundStopDivisor = 66.666f;
constexpr double kChangeSilentFade = 2.0000081, kStopSilentFade = 1.500015, kSoundFadeIn = 1.0;

constexpr uint64_t kSoundSoundCancel = 1, kSoundSoundMove = 2;

// Pad bits besides the directions and confirm/cancel.
constexpr uint32_t kMaskL2 = 0x100, kMaskR2 = 0x200, kMaskL1 = 0x400, kMaskR1 = 0x800, kMaskButton6 = 0x1000,
                   kMaskButton7 = 0x8000;
// Touch bits: a short tap; small swipes left and right.
constexpr uint32_t kSoundShortTap = 0x2, kSoundSwipeLeft = 0x1, kSoundSwipeRight = 0x2;

// ---- the controls' and tabs' sprites

constexpr uint32_t kControlPart = 3639, kTabPart = 3627;
constexpr int16_t kControlW = 212, kControlH = 52, kControlPlainY = 136, kControlFocusedY = 72, kControlSelectedY = 8;
constexpr int16_t kTabW = 78, kTabH = 72, kTabStep = 86, kTabFocusedY = 80, kTabSelectedY = 160;
constexpr uint32_t kWhite = 0xFFFFFFFF, kSoundHalfWhite = 0x80FFFFFF;

// The rectangle holds two corners, not a corner and a size, hence x + w and y + h.
constexpr OrvainSprite sound_cell(uint32_t part, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t colour) {
    return {{0, 0}, {x, y, int16_t(x + w), int16_t(y + h)}, part, kSpritePartScale, 0, colour};
}
// Plain, focused, selected.
using Cells = std::array<OrvainSprite, 3>;
// Controls lie side by side in the texture, 234 apart: control 4 starts at x = 8 + 936 = 944 and
// ends at 1156. The three looks differ only in y.
constexpr Cells control_cells(int32_t c, uint32_t colour) {
    const auto x = int16_t(8 + 234 * c);
    return {sound_cell(kControlPart, x, kControlPlainY, kControlW, kControlH, colour),
            sound_cell(kControlPart, x, kControlFocusedY, kControlW, kControlH, colour),
            sound_cell(kControlPart, x, kControlSelectedY, kControlW, kControlH, colour)};
}
constexpr Cells sound_tab_cells(int32_t t) {
    const auto x = int16_t(kTabStep * t);
    return {sound_cell(kTabPart, x, 0, kTabW, kTabH, kWhite), sound_cell(kTabPart, x, kTabFocusedY, kTabW, kTabH, kWhite),
            sound_cell(kTabPart, x, kTabSelectedY, kTabW, kTabH, kWhite)};
}
// The five controls; the play mode's cells once more at half alpha, the look of play-all.
constexpr std::array<Cells, 6> kControlCells{control_cells(0, kWhite), control_cells(1, kWhite),
                                             control_cells(2, kWhite), control_cells(3, kWhite),
                                             control_cells(4, kWhite), control_cells(4, kSoundHalfWhite)};
constexpr std::array<Cells, 3> kSoundTabCells{sound_tab_cells(0), sound_tab_cells(1), sound_tab_cells(2)};

// Five object states share three cells: plain, focused, selected, selected again, focused again.
// The spans point into `c`, so it must outlive the result; the callers pass elements of
// namespace-scope arrays.
OrvainStateSprites state_lists(const Cells& c) {
    return {{std::span(&c[0], 1), std::span(&c[1], 1), std::span(&c[2], 1), std::span(&c[2], 1),
             std::span(&c[1], 1)}};
}
const std::array<OrvainStateSprites, 6> kControlSprites{state_lists(kControlCells[0]), state_lists(kControlCells[1]),
                                                        state_lists(kControlCells[2]), state_lists(kControlCells[3]),
                                                        state_lists(kControlCells[4]), state_lists(kControlCells[5])};
const std::array<OrvainStateSprites, 3> kSoundTabSprites{state_lists(kSoundTabCells[0]), state_lists(kSoundTabCells[1]),
                                                         state_lists(kSoundTabCells[2])};

constexpr std::array<float, kControls> kControlX{42, 125.333f, 208.667f, 292, 375.333f};
constexpr float kControlY = 404.03f;
constexpr std::array<float, 3> kSoundTabX{496, 529.333f, 562.667f};
constexpr float kTabY = 19.081f;

OrvainUiObject& sound_object(Ui& ui, int32_t i) { return ui.orvain->objects.objects[size_t(i)]; }

// The play mode's look: half alpha while all tracks play in turn.
const OrvainStateSprites* play_mode_sprites(bool play_all) { return &kControlSprites[play_all ? 5 : kPlayMode]; }

// Builds all the room's objects anew, without kObjActive, so they stay inactive until the opening
// fade has ended. The slots all begin with the locked look, and build_track_list then gives them
// the page's tracks.
void sound_set_up_objects(Ui& ui) {
    const auto base = [](const OrvainStateSprites* sprites, std::array<int16_t, 4> hit, std::array<float, 2> pos,
                         uint8_t group) {
        OrvainUiObject o{};
        o.sprites = sprites;
        o.hit_rect = hit;
        o.pos = pos;
        o.scale = kSoundObjectScale;
        o.flags = kObjCrossfade;
        o.fade_speed = kSoundObjectFadeSpeed;
        o.group = group;
        return o;
    };
    for (int32_t c = 0; c < kControls; ++c)
        sound_object(ui, kFirstObject + c) =
            base(&kControlSprites[size_t(c)], {0, 0, 70, 21}, {kControlX[size_t(c)], kControlY}, kControlGroup);
    // open does not reset play_all, so the mode survives leaving the room and its look has to be
    // chosen again here.
    sound_object(ui, kFirstObject + kPlayMode).sprites = play_mode_sprites(ui.orvain->sound.play_all);
    for (int32_t t = 0; t < 3; ++t)
        sound_object(ui, kFirstTab + t) = base(&kSoundTabSprites[size_t(t)], {0, 0, 26, 29}, {kSoundTabX[size_t(t)], kTabY}, kControlGroup);
    for (int32_t j = 0; j < OrvainSound::kTracksPerPage; ++j)
        sound_object(ui, kFirstSlot + j) =
            base(&orvain_music_cell_rects().locked, {0, 0, 172, 27}, orvain_music_cell_position(j), kTrackGroup);
}

void sound_set_groups_active(Ui& ui, bool active) {
    for (int32_t i = kFirstObject; i <= kLastObject; ++i) {
        OrvainUiObject& o = sound_object(ui, i);
        // Objects without sprites are passed over, so an emptied entry never becomes active.
        if (o.sprites) o.flags = active ? o.flags | kObjActive : o.flags & ~kObjActive;
    }
}

void remove_objects(Ui& ui) {
    for (int32_t i = kFirstObject; i <= kLastObject; ++i) sound_object(ui, i) = OrvainUiObject{};
}

// The tracks on a page: 21, 21 and 14.
int32_t tracks_on_page(int32_t page) {
    return std::clamp(OrvainSound::kTracks - OrvainSound::kTracksPerPage * page, 0, OrvainSound::kTracksPerPage);
}

// track_available holds a track's music id, or -1 while it is locked. The range test comes first
// so that -1 or a slot past the last track can be asked about without reading outside the table.
bool available(const OrvainSound& s, int32_t track) {
    return track >= 0 && track < OrvainSound::kTracks && s.track_available[size_t(track)] >= 0;
}

// The sound system plays no music and has none loading.
bool music_ended(const game::Game& game) {
    // A requested track that is still loading does not count as ended; otherwise play-all could
    // move on, or repeat restart it, before it was heard.
    return game::sound_system(game).bgm.state == sound::BgmState::None &&
           game::sound_system(game).pending_bgm.state == sound::BgmRequestState::None;
}

// Clearing `playing` makes the light fade and keeps automatic play from starting anything.
// last_bgm keeps its value, but play_music tests `playing` first, so the same track can be started
// again.
void stop_music(Ui& ui, game::Game& game) {
    stop_music_scaled(game, kSoundStopDivisor, kStopSilentFade);
    ui.orvain->sound.playing = false;
    ui.orvain->sound.input_pause = kInputPause;
}

// Only the mode and its look change; the current track plays on. elapsed_steps also counts in
// repeat mode, so if the track has already run past its length, play-all moves on at its next
// check.
void toggle_play_all(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    s.play_all = !s.play_all;
    sound_object(ui, kFirstObject + kPlayMode).sprites = play_mode_sprites(s.play_all);
    game::play_system_sound(game, kSoundSoundMove);
}

// `up` slides the pages as towards a higher one. L1, R1 and the swipes turn back or on
// and slide that way even when they wrap; the tabs and a followed track compare pages.
void turn_to(OrvainSound& s, int32_t page, bool up) {
    // Only records the request; step_page_change carries it out from the next update. The fade
    // must be 0 here, because that is how step_page_change knows its first step. Asking for the
    // page already shown just leads back to kActive.
    s.page_up = up;
    s.target_page = page;
    s.page_change_fade = 0;
    s.music_state = kPageChange;
}

void set_focus(Ui& ui, game::Game& game, int32_t i) {
    // The index and the object number must change together: focused_control drives this file's
    // logic, while objects.focus holds the same place counted from object 0.
    ui.orvain->sound.focused_control = i;
    ui.orvain->objects.focus = kFirstObject + i;
    game::play_system_sound(game, kSoundSoundMove);
}

void sound_activate(Ui& ui, game::Game& game, int32_t i) {
    OrvainSound& s = ui.orvain->sound;
    if (i == kSoundPrevious || i == kSoundNext) {
        // The search starts from the current track, not from the focused slot, and its result is
        // checked before use, so nothing happens when it yields no available track.
        const int32_t n = orvain_next_available_track(s.track_available, s.current_track, i == kSoundNext);
        if (available(s, n)) OrvainSound::select_track(ui, game, n);
    } else if (i == kSoundPlay) {
        if (available(s, s.current_track))
            OrvainSound::play_music(ui, game, orvain_tracks()[size_t(s.current_track)].bgm, true);
    } else if (i == kSoundStop) {
        stop_music(ui, game);
    } else if (i == kPlayMode) {
        toggle_play_all(ui, game);
    } else if (i >= kTabIndex && i < kSlotIndex) {
        // Focus index 6 is the second tab, so it asks for page 6 - 5 = 1.
        turn_to(s, i - kTabIndex, s.music_page < i - kTabIndex);
    } else if (i >= kSlotIndex) {
        // Slot index to track: on page 1, focus index 10 is 21 + 10 - 8 = track 23. The pad can
        // focus empty slots and locked tracks, and confirming there does nothing.
        const int32_t track = s.music_page * OrvainSound::kTracksPerPage + i - kSlotIndex;
        if (available(s, track)) OrvainSound::select_track(ui, game, track);
    }
}

// Where a direction takes the focus from index i: one step inside a group on repeats
// too, leaving a group or wrapping only on a fresh press; i itself when it stays.
int32_t moved_focus(int32_t i, int32_t page, uint32_t held, uint32_t fresh) {
    // The groups form a vertical ring: tabs, track grid, controls, then tabs again. `held` must
    // include the fresh presses, since steps inside a group test only `held`. Left and right are
    // tested before up and down, so they win when pressed together.
    const int32_t n = tracks_on_page(page);
    const auto dir = [&](uint32_t bits) { return (held & bits) != 0; };
    const auto fresh_dir = [&](uint32_t bits) { return (fresh & bits) != 0; };
    constexpr std::array<int32_t, 3> kControlOfColumn{0, 2, 4};
    constexpr std::array<int32_t, kControls> kTabOfControl{0, 0, 1, 1, 2};
    // With no focus, as after pointing at a locked track, up or down starts at the first control;
    // left and right do nothing.
    if (i < 0) return dir(kOrvainUp | kOrvainDown) ? 0 : i;
    if (i < kTabIndex) {
        const int32_t c = i;
        if (dir(kOrvainLeft)) return c > 0 ? c - 1 : fresh_dir(kOrvainLeft) ? kControls - 1 : i;
        if (dir(kOrvainRight)) return c < kControls - 1 ? c + 1 : fresh_dir(kOrvainRight) ? 0 : i;
        if (fresh_dir(kOrvainUp)) {
            // Five controls map onto three columns: 0 and 1 to column 0, 2 and 3 to column 1, 4 to
            // column 2. The loop then goes down to that column's lowest track. With 14 tracks,
            // column 0 ends at slot 12 but column 2 at slot 11, one row higher.
            const int32_t column = 3 * c / 5;
            int32_t j = column;
            while (j + 3 < n) j += 3;
            return j < n ? kSlotIndex + j : i;
        }
        if (fresh_dir(kOrvainDown)) return kTabIndex + kTabOfControl[size_t(c)];
        return i;
    }
    if (i < kSlotIndex) {
        const int32_t t = i - kTabIndex;
        if (dir(kOrvainLeft)) return t > 0 ? i - 1 : fresh_dir(kOrvainLeft) ? kTabIndex + 2 : i;
        if (dir(kOrvainRight)) return t < 2 ? i + 1 : fresh_dir(kOrvainRight) ? kTabIndex : i;
        if (fresh_dir(kOrvainUp)) return kControlOfColumn[size_t(t)];
        if (fresh_dir(kOrvainDown)) return kSlotIndex + (t < n ? t : 0);
        return i;
    }
    const int32_t j = i - kSlotIndex;
    // Left and right run through the slots as one line, so they cross row ends. A wrap stops at
    // the page's last track, not at slot 20: on a page of 14, left from slot 0 gives slot 13.
    if (dir(kOrvainLeft)) return j > 0 ? i - 1 : fresh_dir(kOrvainLeft) ? kSlotIndex + n - 1 : i;
    if (dir(kOrvainRight)) return j < n - 1 ? i + 1 : fresh_dir(kOrvainRight) ? kSlotIndex : i;
    if (dir(kOrvainUp)) return j >= 3 ? i - 3 : fresh_dir(kOrvainUp) ? kTabIndex + j % 3 : i;
    // With 14 tracks, slot 10 goes down to 13, but slot 11 has nothing below (11 + 3 = 14), so a
    // fresh press goes to control 4, the one under column 2.
    if (dir(kOrvainDown)) return j + 3 < n ? i + 3 : fresh_dir(kOrvainDown) ? kControlOfColumn[size_t(j % 3)] : i;
    return i;
}

// Focus and activation by the pointer and the pad.
void step_focus(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    const TouchState& touch = ui.touch;
    const int32_t pointed = ui.orvain->objects.pointed;
    bool moved = false;
    if (pointed >= kFirstObject && pointed <= kLastObject) {
        const int32_t i = pointed - kFirstObject;
        const int32_t track = s.music_page * OrvainSound::kTracksPerPage + i - kSlotIndex;
        // Empty slots and locked tracks take no focus from the pointer.
        if (i >= kSlotIndex && !available(s, track)) {
            s.focused_control = -1;
        } else if (i != s.focused_control) {
            set_focus(ui, game, i);
            moved = true;
        }
    }
    // A tap in the same step that moves the focus only focuses the object; it activates when the
    // focus was already there.
    const bool tap_on_focus = !moved && (touch.gestures & kSoundShortTap) && s.focused_control >= 0 &&
                              pointed == kFirstObject + s.focused_control;
    if (s.focused_control >= 0 && ((touch.buttons_pressed & kOrvainConfirm) || tap_on_focus)) {
        sound_activate(ui, game, s.focused_control);
        return;
    }
    const int32_t next = moved_focus(s.focused_control, s.music_page, touch.buttons_pressed_or_repeated | touch.buttons_pressed,
                                     touch.buttons_pressed);
    if (next != s.focused_control) set_focus(ui, game, next);
}

// Play-all moves on after a track's length or end; repeat restarts an ended track. A
// track chosen less than 30 steps ago is played again rather than skipped.
void step_automatic_play(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    // The pause is counted down before anything else is looked at, giving a track just requested
    // or stopped a second before its end is tested.
    if (s.input_pause > 0) {
        --s.input_pause;
        return;
    }
    if (!s.playing) {
        s.settled_track = -1;
        return;
    }
    const bool ended = music_ended(game);
    const int32_t t = std::clamp(s.current_track, 0, OrvainSound::kTracks - 1);
    if (s.play_all) {
        // 60 steps make 1000 ms, so a track of 90 s is over after 5400 steps. The 64-bit product
        // keeps a long count from overflowing.
        const int64_t played_ms = int64_t(s.elapsed_steps) * 1000 / kStepsPerSecond;
        if (ended || played_ms >= int64_t(orvain_tracks()[size_t(t)].length_s) * 1000) {
            s.settle_steps = 0;
            // Only a settled track is followed by the next available one; an unsettled one stays
            // current. settle_steps restarts at 0, so a newly started track must settle in its
            // turn.
            if (s.settled_track == s.current_track)
                s.current_track = orvain_next_available_track(s.track_available, s.current_track, true);
            // `follow` is false, so the page on show stays put when play-all changes the track.
            OrvainSound::play_music(ui, game, orvain_tracks()[size_t(s.current_track)].bgm, false);
            s.input_pause = kInputPause;
            return;
        }
    } else if (ended) {
        // Repeat starts the track directly instead of through play_music, which would fade it in.
        // Resetting elapsed_steps keeps the count right if play-all is switched on later.
        if (available(s, s.current_track)) {
            game::sound_system(game).stop_bgm(0);
            game::play_bgm(game, orvain_tracks()[size_t(s.current_track)].bgm, 0, 1.0f, 0.0);
            s.last_bgm = orvain_tracks()[size_t(s.current_track)].bgm;
            s.elapsed_steps = 0;
        }
        s.input_pause = kInputPause;
        return;
    }
    if (s.settle_steps < kSettleSteps) ++s.settle_steps;
    if (s.settle_steps >= kSettleSteps) s.settled_track = s.current_track;
}

void step_active(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    const TouchState& touch = ui.touch;
    const uint32_t fresh = touch.buttons_pressed;
    // Leaving is tested first and ends the step, so no other press acts with it. The tap is
    // cleared because it has been used, and the music plays on until step_leaving has finished its
    // fade.
    if ((fresh & kOrvainCancel) || ui.orvain->back_tapped) {
        ui.orvain->back_tapped = false;
        s.music_state = kSoundLeaving;
        game::play_system_sound(game, kSoundSoundCancel);
        sound_set_groups_active(ui, false);
        s.input_pause = kInputPause;
        ui.orvain->ui_fade_up = false;
        return;
    }
    // At most one of these shortcuts acts per step, in this order. Page turns wrap: back from page
    // 0 is (0 + 3 - 1) % 3 = 2. If L2 and R2 arrive together, the search goes forward.
    if (fresh & kMaskButton7)
        stop_music(ui, game);
    else if (fresh & kMaskButton6)
        toggle_play_all(ui, game);
    else if ((touch.swipe & kSoundSwipeRight) || (fresh & kMaskL1))
        turn_to(s, (s.music_page + OrvainSound::kPages - 1) % OrvainSound::kPages, false);
    else if ((touch.swipe & kSoundSwipeLeft) || (fresh & kMaskR1))
        turn_to(s, (s.music_page + 1) % OrvainSound::kPages, true);
    else if (fresh & (kMaskL2 | kMaskR2)) {
        const int32_t n = orvain_next_available_track(s.track_available, s.current_track, (fresh & kMaskR2) != 0);
        if (available(s, n)) OrvainSound::select_track(ui, game, n);
    }
    // The state is tested again before each call because a shortcut, or step_focus itself, may
    // have begun a page turn. Without this, focus and automatic play would still act on the page
    // being left.
    if (s.music_state == kActive) step_focus(ui, game);
    if (s.music_state == kActive) step_automatic_play(ui, game);
}

// The title music again: left alone when the room plays it already.
void restore_title_music(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    const int32_t id = orvain_all_unlock_flags_set(game) ? kSoundAllUnlockedMusic : kSoundTitleMusic;
    // Stopped music restarts at once without a fade, while a different playing track is faded over
    // to the title's.
    if (!s.playing) {
        game::play_bgm(game, id, 0, 1.0f, 0.0);
    } else if (s.last_bgm != id) {
        stop_music_scaled(game, kChangeDivisor, kChangeSilentFade);
        game::play_bgm(game, id, 0, 1.0f, kSoundFadeIn);
    }
}

void step_leaving(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainSound& s = ui.orvain->sound;
    s.page_fade -= kLeaveFade;
    if (s.page_fade > 0) return;
    s.page_fade = 0;
    // Must come before `playing` and last_bgm are cleared, as it reads both to decide whether the
    // title music is already on.
    restore_title_music(ui, game);
    s.last_bgm = -1;
    s.music_state = 0;
    s.playing = false;
    s.light_surfaces = {};
    remove_objects(ui);
    OrvainUi::return_to_title(ui, game, renderer);
}

void step_page_change(Ui& ui, game::Game& game) {
    OrvainSound& s = ui.orvain->sound;
    if (s.target_page == s.music_page) {
        s.music_state = kActive;
        return;
    }
    // The exact comparison works because turn_to stores 0 and each later step has added to it, so
    // this block runs once per turn.
    if (s.page_change_fade == 0) {
        sound_set_groups_active(ui, false);
        game::play_system_sound(game, kSoundSoundMove);
        s.page_change_phase = 2;
    }
    s.page_change_fade += kPageFade;
    if (s.page_change_fade < 1) return;
    s.page_change_fade = 1;
    // The pages are swapped at full fade. build_track_list reads music_page, so it has to follow
    // this assignment.
    s.music_page = s.target_page;
    s.music_state = kSoundPageIn;
    s.page_change_phase = 1;
    OrvainSound::build_track_list(ui);
    // A shorter page may lack the focused slot. With 14 tracks the last index is 8 + 14 - 1 = 21,
    // so a focus of 28 moves to 21.
    const int32_t last = kSlotIndex + tracks_on_page(s.music_page) - 1;
    if (s.focused_control > last) {
        s.focused_control = last;
        ui.orvain->objects.focus = kFirstObject + last;
    }
}

// The light follows the music; the halo pulses always.
void step_light(OrvainSound& s) {
    if (s.playing) {
        // Counted here rather than in step_automatic_play, so a track's time goes on through page
        // turns and pauses.
        ++s.elapsed_steps;
        s.light_alpha = std::min(s.light_alpha + kLightRise, 1.0f);
        s.light_phase += kLightSpeed;
        // Subtracting keeps the remainder: 319.5 + 1.5 = 321 becomes 1, not 0, and the motion
        // stays even.
        if (s.light_phase >= kLightWrap) s.light_phase -= kLightWrap;
    } else {
        s.light_alpha = std::max(s.light_alpha - kLightFall, 0.0f);
        // The phase runs on while the light fades and returns to 0 only once it is dark, so the
        // jump is not seen.
        if (s.light_alpha > 0) {
            s.light_phase += kLightSpeed;
            if (s.light_phase >= kLightWrap) s.light_phase -= kLightWrap;
        } else {
            s.light_phase = 0;
        }
    }
    s.pulse_phase += kPulseStep;
    if (s.pulse_phase >= kPulseWrap) s.pulse_phase -= kPulseWrap;
}

}  // namespace

void OrvainSound::open(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainSound& s = ui.orvain->sound;
    s.page_fade = s.controls_fade = 0;
    s.music_page = s.target_page = 0;
    s.page_change_fade = 0;
    s.page_change_phase = 0;
    game::sound_system(game).stop_bgm(0);
    s.playing = false;
    s.last_bgm = -1;
    s.input_pause = s.elapsed_steps = s.settle_steps = 0;
    s.settled_track = -1;
    s.light_phase = s.light_alpha = s.pulse_phase = 0;
    s.focused_control = kSoundPlay;
    const bool all = orvain_all_unlock_flags_set(game);
    for (size_t r = 0; r < s.track_available.size(); ++r) {
        const int32_t bgm = orvain_tracks()[r].bgm;
        // The limit is tested before the bit is read. Ids from 520 up therefore count as unheard
        // and open only when all unlock flags are set.
        const bool heard = bgm < kHeardLimit && game::bitset_test(game::heard_bits(game), uint64_t(bgm));
        s.track_available[r] = all || heard ? bgm : -1;
    }
    // The objects must exist before the track list is built, since setting them up replaces every
    // slot and would undo the list.
    sound_set_up_objects(ui);
    build_track_list(ui);
    OrvainPartRegistry& registry = ui.orvain->registry;
    registry.register_parts(game, renderer, extra_part_refs());
    registry.register_parts(game, renderer, sound_part_refs());
    if (!registry.texture_by_id(76)) registry.register_parts(game, renderer, disp_part_refs());
    if (!registry.texture_by_id(242)) registry.register_parts(game, renderer, border_part_refs());
    s.music_state = kSoundOpening;
    ui.orvain->ui_fade_up = true;
    ui.orvain->page = kOrvainMusicPage;
    ui.screen = Screen::OrvainUi{};
    ui.screen_stack.clear();
}

void OrvainSound::build_track_list(Ui& ui) {
    const OrvainSound& s = ui.orvain->sound;
    const OrvainMusicCells& cells = orvain_music_cell_rects();
    for (int32_t j = 0; j < kTracksPerPage; ++j) {
        OrvainUiObject& o = sound_object(ui, kFirstSlot + j);
        // Slots past the last track fail the availability test too: on page 2, slot 14 would be
        // track 56 and gets the locked look.
        const int32_t track = s.music_page * kTracksPerPage + j;
        o.sprites = available(s, track) ? &cells.tracks[size_t(track)] : &cells.locked;
        o.flags &= ~kObjSelected;
    }
}

void OrvainSound::select_track(Ui& ui, game::Game& game, int32_t n) {
    OrvainSound& s = ui.orvain->sound;
    if (n < 0 || n >= kTracks) return;
    s.current_track = n;
    play_music(ui, game, orvain_tracks()[size_t(n)].bgm, true);
    s.input_pause = kInputPause;
}

void OrvainSound::play_music(Ui& ui, game::Game& game, int32_t bgm, bool follow) {
    OrvainSound& s = ui.orvain->sound;
    // From silence the track starts at once; over other music, or after its own end, it fades in.
    // The same track still playing is left alone, so its elapsed time is kept.
    if (!s.playing) {
        game::play_bgm(game, bgm, 0, 1.0f, 0.0);
        s.elapsed_steps = 0;
        s.last_bgm = bgm;
        s.playing = true;
    } else if (s.last_bgm != bgm || music_ended(game)) {
        // An ended track starts again as a change would.
        stop_music_scaled(game, kChangeDivisor, kChangeSilentFade);
        game::play_bgm(game, bgm, 0, 1.0f, kSoundFadeIn);
        s.elapsed_steps = 0;
        s.last_bgm = bgm;
        s.playing = true;
    }
    if (!follow) return;
    const int32_t track = orvain_track_of_bgm(bgm);
    if (track < 0) return;
    // Track 45 is on page 45 / 21 = 2. The page turns only if another one is shown.
    const int32_t page = track / kTracksPerPage;
    if (page != s.music_page) turn_to(s, page, s.music_page < page);
}

void OrvainSound::update(Ui& ui, game::Game& game, render::Renderer& renderer) {
    OrvainSound& s = ui.orvain->sound;
    switch (s.music_state) {
    case kSoundOpening:
        s.page_fade += kOpenFade;
        if (s.page_fade >= 1) {
            s.page_fade = 1;
            sound_set_groups_active(ui, true);
            if (s.focused_control >= 0) ui.orvain->objects.focus = kFirstObject + s.focused_control;
            s.music_state = kActive;
        }
        s.controls_fade = std::min(s.controls_fade + kControlsFade, 1.0f);
        break;
    case kActive: step_active(ui, game); break;
    case kSoundLeaving:
        step_leaving(ui, game, renderer);
        // Once the title has taken over, the step ends here without running the light.
        if (ui.orvain->update_ended) return;
        break;
    case kSoundPageIn:
        s.page_change_fade -= kPageFade;
        if (s.page_change_fade <= 0) {
            s.page_change_fade = 0;
            sound_set_groups_active(ui, true);
            s.music_state = kActive;
            s.page_change_phase = 0;
        }
        break;
    case kPageChange: step_page_change(ui, game); break;
    default: break;
    }
    step_light(s);
}

}  // namespace ostrel::ui
