// The second title's music room: which tracks it offers, stepping through them, turning
// pages, the pad's focus over controls, tabs and tracks, play-all and repeat, and
// leaving for the title with its music.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "assets/sounds.hpp"
#include "base/log.hpp"
#include "sound/sound_system.hpp"
#include "testing/archive_writer.hpp"
#include "testing/music_request.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/sound/sound.hpp"

namespace ostrel::ui {
namespace music_room_test {
namespace {

// Drives the room as a player would, with pad presses and fixed time steps, and reads the result
// from the room's state, the UI objects and the sound system. RoomFixture opens the room and steps
// it; press() feeds a button and runs one step, and states_until() follows a transition to its
// end. Many cases write fields directly to reach a situation quickly, and after a change of
// music_page they call build_track_list so that the slots match. Which tracks are offered is
// settled on opening, so unlock flags and heard bits are set before open().
constexpr float kStep = OrvainUi::kStepMs;
// The numbers do not follow the order of play. A page turn goes from 11 through 14 and then 13
// back to 11, and leaving goes from 11 through 12 to 0.
constexpr uint8_t kOpening = 10, kActive = 11, kLeaving = 12, kPageIn = 13, kPageChange = 14;
// Focus numbers count from the room's first object: 0 to 4 are the controls, 5 to 7 the tabs and 8
// onwards the track slots. The object is 265 plus that number, so slot 0 is object 273.
constexpr int32_t kFirstObject = 265, kTabIndex = 5, kSlotIndex = 8;
// Track 2 plays BGM 4, the sample's one piece of music.
constexpr int32_t kSampleTrack = 2, kSampleBgm = 4;

// The orvain sample with the music room opened as the title's extras open it.
struct RoomFixture {
    // Pass false for `open_now` when a case has to change heard bits or assets first, as these
    // must be in place before the room opens.
    explicit RoomFixture(bool all_unlocked = true, bool open_now = true) {
        if (all_unlocked) unlock_all();
        if (open_now) open();
    }
    void unlock_all() {
        game().set_var("G138", 0x7F);
        game().set_var("G134", 0x302);
        game().set_var("G142", 0x4000);
    }
    void open() { OrvainSound::open(ui(), game(), renderer()); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) ui().update(game(), renderer(), kStep);
    }
    // Opened and faded in.
    void open_to_active() {
        // The step limit keeps a room that never becomes active from hanging the test. The ASSERT
        // leaves only this helper, so the calling test runs on after a failure here.
        for (int i = 0; i < 100 && s().music_state == kOpening; ++i) step();
        ASSERT_EQ(s().music_state, kActive);
    }
    void press(uint32_t button, bool repeat = false) {
        // A fresh press is sent down and up before the single step, so the update sees both. A
        // repeat sends only the held-down event and leaves the button unreleased.
        f.pad(button, true, repeat);
        if (!repeat) f.pad(button, false);
        step();
    }
    // Steps until the room leaves `state`; the states it passed through.
    std::vector<uint8_t> states_until(uint8_t state, int limit = 200) {
        // The starting state is the first entry, and a state lasting many steps is listed once.
        // Reaching the limit is not reported here, so callers check the list or the state
        // themselves.
        std::vector<uint8_t> seen{s().music_state};
        for (int i = 0; i < limit && s().music_state != state; ++i) {
            step();
            if (seen.back() != s().music_state) seen.push_back(s().music_state);
        }
        return seen;
    }

    OrvainSound& s() { return ui().orvain->sound; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }
    test::UiFixture f{2};
};

// ---------------------------------------------------------------- OrvainMusicRoom

TEST(OrvainMusicRoom, AllUnlockFlagsOfferEveryTrackElseOnlyHeardMusic) {
    RoomFixture all;
    for (size_t r = 0; r < OrvainSound::kTracks; ++r)
        EXPECT_EQ(all.s().track_available[r], orvain_tracks()[r].bgm) << "track " << r;

    RoomFixture heard(false, false);
    // The heard bit is indexed by music id, not by track: bit 4 opens track 2, and the other
    // tracks read -1, the mark of a locked one.
    game::bitset_test_and_set(heard.game().heard_bits, kSampleBgm);
    heard.open();
    for (size_t r = 0; r < OrvainSound::kTracks; ++r)
        EXPECT_EQ(heard.s().track_available[r], r == kSampleTrack ? kSampleBgm : -1) << "track " << r;
    EXPECT_EQ(heard.ui().orvain->page, kOrvainMusicPage);
    EXPECT_TRUE(heard.ui().screen.is<Screen::OrvainUi>());
    EXPECT_TRUE(heard.ui().screen_stack.empty());
}

TEST(OrvainMusicRoom, EveryTrackOfTheSamplePlaysAnAudibleStream) {
    RoomFixture r(false, false);
    const assets::AssetStore& store = *r.game().assets;
    ASSERT_TRUE(store.sound_archive);
    std::map<std::string, float> peaks;  // by stream file, each decoded once
    for (size_t t = 0; t < OrvainSound::kTracks; ++t) {
        const int32_t bgm = orvain_tracks()[t].bgm;
        // Music id n is the archive's sound n - 1, as the game looks it up.
        const auto info = store.sound_archive->stream_sound_info(uint64_t(bgm - 1));
        ASSERT_TRUE(info) << "track " << t << " (music " << bgm << "): " << info.error().chain();
        if (!peaks.contains(info->path)) {
            const auto sound = assets::read_sound_file(store, info->path);
            ASSERT_TRUE(sound) << info->path << ": " << sound.error().chain();
            float peak = 0;
            // The peak is taken over both channels, so a stream that decodes to silence stays at 0
            // and fails the threshold below.
            for (const audio::StereoFrame& f : (*sound)->frames) peak = std::max({peak, std::abs(f.left), std::abs(f.right)});
            peaks[info->path] = peak;
        }
        EXPECT_GT(peaks[info->path], 0.05f) << "track " << t << " (music " << bgm << "): " << info->path;
    }
}

TEST(OrvainMusicRoom, NextAvailableTrackWrapsAndStaysWhenNoneIsAvailable) {
    std::array<int32_t, OrvainSound::kTracks> none{}, some{};
    none.fill(-1);
    some.fill(-1);
    // The stored values are music ids and the expected results are track indices, so the two
    // differ on purpose: stepping on from 3 must give 40, not the 41 stored there.
    some[3] = 5, some[40] = 41, some[55] = 65;
    struct Case {
        const char* name;
        const std::array<int32_t, OrvainSound::kTracks>& avail;
        int32_t from;
        bool forward;
        int32_t want;
    };
    const Case cases[] = {
        {"forward from 55 wraps", some, 55, true, 3},   {"back from 0 wraps", some, 0, false, 55},
        {"forward skips locked", some, 3, true, 40},     {"back skips locked", some, 40, false, 3},
        {"only itself comes round", some, 40, true, 55}, {"none keeps the index", none, 17, true, 17},
        {"none keeps it backward", none, 17, false, 17},
    };
    for (const Case& c : cases) EXPECT_EQ(orvain_next_available_track(c.avail, c.from, c.forward), c.want) << c.name;
}

TEST(OrvainMusicRoom, InputIsIgnoredWhileTheRoomFadesIn) {
    RoomFixture r;
    r.press(kPadConfirm);
    // Had the cancel been taken, the room would be in state 12 by now instead of still opening.
    r.press(kPadCancel);
    EXPECT_EQ(r.s().music_state, kOpening);
    EXPECT_FALSE(r.s().playing);
    r.open_to_active();
    EXPECT_EQ(r.ui().orvain->objects.focus, kFirstObject + 1) << "the play control";
}

TEST(OrvainMusicRoom, SelectingATrackOnAnotherPageTurnsToIt) {
    RoomFixture r;
    r.open_to_active();
    // With 21 tracks to a page, track 44 is on page 2 while the room opened on page 0. The track
    // changes at once, but music_page follows only when the turn has run.
    OrvainSound::select_track(r.ui(), r.game(), 44);
    EXPECT_EQ(r.s().current_track, 44);
    EXPECT_EQ(r.s().input_pause, 60);
    EXPECT_TRUE(r.s().page_up);
    const std::vector<uint8_t> want{kPageChange, kPageIn, kActive};
    EXPECT_EQ(r.states_until(kActive), want);
    EXPECT_EQ(r.s().music_page, 2);
    EXPECT_EQ(r.s().page_change_phase, 0);
    EXPECT_TRUE(r.ui().orvain->objects.objects[kFirstObject + kSlotIndex].flags & kObjActive);
}

// L1 and R1 turn back and on and slide that way, also when they wrap round; a tab slides
// by the pages it goes between.
TEST(OrvainMusicRoom, PageTurnsSlideTheWayTheyTurnAlsoOnAWrap) {
    struct Case {
        const char* name;
        int32_t page;
        std::optional<uint32_t> button;  // else the tab of `to`
        int32_t to;
        bool up;
    };
    const Case cases[] = {
        {"L1 from 0 wraps back to 2", 0, kPadL1, 2, false},
        {"R1 from 2 wraps on to 0", 2, kPadR1, 0, true},
        {"L1 from 2 to 1", 2, kPadL1, 1, false},
        {"R1 from 0 to 1", 0, kPadR1, 1, true},
        {"tab 2 from page 0", 0, std::nullopt, 2, true},
        {"tab 0 from page 2", 2, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomFixture r;
        r.open_to_active();
        // Both page fields are set together so that no turn appears to be under way before the
        // button is pressed.
        r.s().music_page = r.s().target_page = c.page;
        OrvainSound::build_track_list(r.ui());
        if (c.button) {
            r.press(*c.button);
        } else {
            r.s().focused_control = kTabIndex + c.to;
            r.press(kPadConfirm);
        }
        // The target is fixed by the press itself, while music_page reaches it after the slide.
        // The wrap cases show that the direction cannot come from comparing page numbers: L1 from
        // 0 to 2 must still slide back.
        EXPECT_EQ(r.s().target_page, c.to);
        EXPECT_EQ(r.s().page_up, c.up);
        r.states_until(kActive);
        EXPECT_EQ(r.s().music_page, c.to);
    }
}

TEST(OrvainMusicRoom, PadFocusCrossesGroupsOnFreshPressesAndWrapsWithinAPage) {
    struct Case {
        const char* name;
        int32_t page, from;
        uint32_t button;
        bool repeat;
        int32_t want;
    };
    // The grid has three columns, so slot j is in column j % 3. A full page ends at slot 20, which
    // makes 18 the lowest of column 0. Page 2 ends at slot 13, so column 2 holds 2, 5, 8 and 11,
    // and going up from control 4 lands on 11.
    const Case cases[] = {
        {"control 1 up: column 0's lowest track", 0, 1, kPadUp, false, kSlotIndex + 18},
        {"control 4 up: column 2's lowest on page 2", 2, 4, kPadUp, false, kSlotIndex + 11},
        {"a repeated up does not leave the controls", 0, 1, kPadUp, true, 1},
        {"fresh right from 55 wraps to 42", 2, kSlotIndex + 13, kPadRight, false, kSlotIndex},
        {"a repeated right at 55 stays", 2, kSlotIndex + 13, kPadRight, true, kSlotIndex + 13},
        {"a repeated right steps inside the grid", 0, kSlotIndex + 2, kPadRight, true, kSlotIndex + 3},
        {"down from a track without one below", 2, kSlotIndex + 13, kPadDown, false, 2},
        {"up from the top row to its tab", 0, kSlotIndex + 1, kPadUp, false, 6},
        {"down from tab 2 to the top row", 0, 7, kPadDown, false, kSlotIndex + 2},
        {"left from tab 0 wraps", 0, 5, kPadLeft, false, 7},
        {"down from control 3 to tab 1", 0, 3, kPadDown, false, 6},
        {"without a focus down goes to control 0", 0, -1, kPadDown, false, 0},
    };
    for (const Case& c : cases) {
        RoomFixture r;
        r.open_to_active();
        r.s().music_page = r.s().target_page = c.page;
        OrvainSound::build_track_list(r.ui());
        r.s().focused_control = c.from;
        r.press(c.button, c.repeat);
        EXPECT_EQ(r.s().focused_control, c.want) << c.name;
    }
}

// A cell the focus leaves, and one it reaches, settle on their new look within a few
// steps: the cross-fade between two looks runs to its end, so only the focused track looks
// focused (no cell keeps the look of a focus it lost).
TEST(OrvainMusicRoom, CellsTheFocusPassesSettleOnTheirNewLook) {
    RoomFixture r;
    r.open_to_active();
    r.s().focused_control = kSlotIndex;
    // The room's own focus and the object list's focus are set to the same cell, so the test
    // starts from one settled look.
    r.ui().orvain->objects.focus = kFirstObject + kSlotIndex;
    r.step(30);
    for (int k = 0; k < 2; ++k) r.press(kPadRight);
    ASSERT_EQ(r.s().focused_control, kSlotIndex + 2);
    r.step(30);
    for (int32_t j = 0; j < 3; ++j) {
        const OrvainUiObject& o = r.ui().orvain->objects.objects[size_t(kFirstObject + kSlotIndex + j)];
        // Equal previous and shown states mean that the cross-fade has finished. States 1 and 3
        // are the focused looks, allowed here only on the cell where the focus stopped.
        EXPECT_EQ(o.prev_state, o.shown_state) << "cell " << j << " still fades from its old look";
        EXPECT_EQ(o.shown_state == 1 || o.shown_state == 3, j == 2) << "cell " << j << " state " << int(o.shown_state);
    }
}

TEST(OrvainMusicRoom, PageTwoShowsFourteenTracksAndLocksItsEmptySlots) {
    RoomFixture r;
    r.open_to_active();
    r.press(kPadL1);  // page 0 back to page 2
    r.states_until(kActive);
    ASSERT_EQ(r.s().music_page, 2);
    const OrvainMusicCells& cells = orvain_music_cell_rects();
    for (int32_t j = 0; j < OrvainSound::kTracksPerPage; ++j) {
        // Sprites are compared by address, so a slot must point into the shared cell table itself.
        // Slots 14 to 20 all point to the one locked entry.
        const OrvainStateSprites* want = j < 14 ? &cells.tracks[size_t(42 + j)] : &cells.locked;
        EXPECT_EQ(r.ui().orvain->objects.objects[size_t(273 + j)].sprites, want) << "slot " << j;
    }
}

TEST(OrvainMusicRoom, PlayAllMovesOnAfterTheLengthButNotFromATrackJustChosen) {
    struct Case {
        const char* name;
        int32_t settled;
        int32_t want_track;
    };
    const Case cases[] = {{"settled: the next track", 0, 1}, {"just chosen: the same track again", -1, 0}};
    for (const Case& c : cases) {
        RoomFixture r;
        r.open_to_active();
        r.s().play_all = true;
        r.s().playing = true;
        r.s().current_track = 0;
        r.s().last_bgm = orvain_tracks()[0].bgm;
        // The length has passed; the music still loops.
        r.s().elapsed_steps = orvain_tracks()[0].length_s * 60;
        // Play-all moves on only when settled_track equals the current track. With -1 the track
        // was chosen too recently and is played once more.
        r.s().settled_track = c.settled;
        r.s().input_pause = 0;
        r.step();
        EXPECT_EQ(r.s().current_track, c.want_track) << c.name;
        EXPECT_EQ(r.s().settle_steps, 0) << c.name;
        EXPECT_EQ(r.s().input_pause, 60) << c.name;
        EXPECT_EQ(r.s().last_bgm, orvain_tracks()[size_t(c.want_track)].bgm) << c.name;
    }
    // Before the length, the track settles after 30 quiet steps.
    RoomFixture r;
    r.open_to_active();
    OrvainSound::select_track(r.ui(), r.game(), kSampleTrack);
    r.s().play_all = true;
    // Choosing a track sets a pause of 60 steps, and the 30 quiet steps count only after it. At
    // step 89 the track is still unsettled, and step 90 settles it.
    r.step(60 + 29);
    EXPECT_EQ(r.s().settled_track, -1);
    r.step();
    EXPECT_EQ(r.s().settled_track, kSampleTrack);
    EXPECT_EQ(r.s().current_track, kSampleTrack);
}

TEST(OrvainMusicRoom, RepeatRestartsAnEndedTrack) {
    RoomFixture r;
    r.open_to_active();
    OrvainSound::select_track(r.ui(), r.game(), kSampleTrack);
    // Runs out the pause that select_track set, so that the end of the track is noticed on the
    // very next step.
    r.step(61);
    ASSERT_EQ(r.s().input_pause, 0);
    r.game().sound->stop_bgm(0);  // the track ends
    r.step();
    // A count of 1 straight after the step shows that the time began again with the restart.
    EXPECT_EQ(r.s().elapsed_steps, 1);
    EXPECT_EQ(r.s().input_pause, 60);
    const sound::SoundSystem& snd = *r.game().sound;
    // The restarted music may still be waiting as a request or may already have begun, so either
    // state is accepted.
    EXPECT_TRUE(snd.pending_bgm.state != sound::BgmRequestState::None || snd.bgm.state != sound::BgmState::None);
    EXPECT_EQ(testing::requested_music(snd), kSampleBgm);
}

TEST(OrvainMusicRoom, LeavingRestoresTheTitleMusicUnlessItPlaysAlready) {
    struct Case {
        const char* name;
        int32_t room_bgm;  // 0: the room is silent
        bool title_music_requested;
    };
    const Case cases[] = {
        {"silent room: started", 0, true},
        {"title music playing: left alone", 42, false},
        {"another track: changed", kSampleBgm, true},
    };
    for (const Case& c : cases) {
        RoomFixture r;
        r.open_to_active();
        if (c.room_bgm) {
            // For music 42 only the room's fields are set and nothing is really played, so the
            // case rests on the room's own record of what is playing.
            r.s().playing = true;
            r.s().last_bgm = c.room_bgm;
            if (c.room_bgm == kSampleBgm) r.game().play_bgm(kSampleBgm, 0, 1.0f, 0.0);
        }
        const sound::SoundSystem& snd = *r.game().sound;
        // Read after the setup above, so that the play_bgm call made there is not counted as a
        // request made by leaving.
        const uint64_t requests = snd.music_request_counter;
        r.press(kPadCancel);
        EXPECT_EQ(r.s().music_state, kLeaving) << c.name;
        r.states_until(0);
        EXPECT_EQ(snd.music_request_counter - requests, c.title_music_requested ? 1u : 0u) << c.name;
        if (c.title_music_requested) {
            EXPECT_EQ(testing::requested_music(snd), 42) << c.name;
        }
        if (c.room_bgm == kSampleBgm) {
            EXPECT_EQ(r.game().sound->bgm.state, sound::BgmState::None) << c.name << ": the track stopped";
        }
        EXPECT_EQ(r.ui().orvain->page, kOrvainNoPage) << c.name;
        EXPECT_TRUE(r.ui().screen.is<Screen::Title>()) << c.name;
        EXPECT_EQ(r.ui().orvain->title.state, 46) << c.name;
        // A null sprite on the room's first object shows that its objects were taken down and not
        // left behind on the title.
        EXPECT_EQ(r.ui().orvain->objects.objects[kFirstObject].sprites, nullptr) << c.name;
    }
}

TEST(OrvainMusicRoom, StopAndPlayModeControlsAndTheirButtons) {
    RoomFixture r;
    r.open_to_active();
    OrvainSound::select_track(r.ui(), r.game(), kSampleTrack);
    EXPECT_TRUE(r.s().playing);
    r.press(kPadButton7);
    EXPECT_FALSE(r.s().playing);
    EXPECT_EQ(r.game().sound->bgm.state, sound::BgmState::None);
    const bool before = r.s().play_all;
    // Capturing starts just before the press, so the list holds only the sound of switching the
    // play mode.
    log::ScopedCapture capture;
    r.press(kPadButton6);
    EXPECT_NE(r.s().play_all, before);
    EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{2});
    // The play control plays the current track again.
    r.s().focused_control = 1;
    // Only two steps have passed since select_track set a pause of 60, so it is cleared by hand
    // before the confirm.
    r.s().input_pause = 0;
    r.press(kPadConfirm);
    EXPECT_TRUE(r.s().playing);
    EXPECT_EQ(r.s().last_bgm, kSampleBgm);
}

TEST(OrvainMusicRoom, ARoomWithoutItsPartSetsOpensPlaysAndCloses) {
    RoomFixture r(false, false);
    testing::TempDir dir{"orvain-music-no-parts"};
    // The empty archive replaces the sample's before the room opens, so opening, playing, drawing
    // and closing all run without the room's sheets.
    testing::write_archive_files(dir.path(), "ui", testing::write_archive({}));
    auto opened = assets::Archive::open(dir.path(), std::nullopt, "ui");
    ASSERT_TRUE(opened) << opened.error().chain();
    r.game().assets->allui = *opened;
    game::bitset_test_and_set(r.game().heard_bits, kSampleBgm);
    r.open();
    r.open_to_active();
    // With no unlock flags set, the heard bit above makes track 2 the only one offered. It sits in
    // slot 2 of page 0, which is focus number 10.
    r.s().focused_control = kSlotIndex + kSampleTrack;
    r.press(kPadConfirm);
    EXPECT_EQ(r.s().last_bgm, kSampleBgm);
    std::vector<render::DrawItem> items;
    OrvainSound::draw(r.ui(), r.game(), r.renderer(), items);
    EXPECT_FALSE(items.empty()) << "the backdrop at least";
    r.press(kPadCancel);
    r.states_until(0);
    EXPECT_TRUE(r.ui().screen.is<Screen::Title>());
}

}  // namespace
}  // namespace music_room_test
}  // namespace ostrel::ui
