// The second title's title screen: the first-start cards, the logo movie and its hold,
// the music, the two menus with their pad and pointer input, the outcomes and the way
// back from a failed load or an extras page.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/player.hpp"
#include "sound/sound_system.hpp"
#include "testing/fixtures.hpp"
#include "testing/music_request.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/dialog/dialog.hpp"
#include "ui/orvain/dialog/popup.hpp"
#include "ui/orvain/title/title.hpp"

namespace ostrel::ui::test {
namespace {

// Bound on every stepping loop here. A test that reaches it has failed, so callers compare step
// counts with a strict less-than.
constexpr int kLimit = 2000;

// The second title on its title screen, entered as a later start does (the logo seen).
struct TitleFixture : UiFixture {
    // The two settings pick the path that entering takes. With both set, the title goes to the
    // menu. Clearing logo_shown alone leads to the logo movie (state 61), and setting G010 back to
    // 0 as well leads to the first-start cards (state 55). They must be changed before enter().
    TitleFixture() : UiFixture(2) {
        env.game->set_var("G010", 1);
        ui->orvain->logo_shown = true;
    }
    OrvainTitleState& t() { return ui->orvain->title; }
    game::Game& game() { return *env.game; }
    void enter() { OrvainTitle::enter(*ui, game(), *env.renderer); }
    // Each pass hands update exactly one kStepMs, which lets the tests count updates as steps.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) OrvainTitle::update(*ui, game(), *env.renderer, OrvainTitleState::kStepMs);
    }
    // Steps until `done`; the steps taken, or kLimit when it never came.
    int step_until(const std::function<bool()>& done) {
        // The condition is tested before each step, so one that already holds costs 0 steps. One
        // that first holds after the 2000th step also returns kLimit and cannot be told from one
        // that never came.
        int n = 0;
        while (!done() && n < kLimit) step(), ++n;
        return n;
    }
    int step_to_state(int32_t state) {
        return step_until([&] { return t().state == state; });
    }
    // Entered afresh and stepped into the main menu.
    void to_main_menu() {
        enter();
        // A fatal assertion needs a function returning void, and its failure leaves only this
        // helper, not the calling test.
        ASSERT_LT(step_to_state(11), kLimit);
    }
    // Press and release come with no step between them, so what a test reads straight afterwards
    // is the work of the input handler alone. The repeat flag goes with the press only.
    void press(uint32_t button, bool repeat = false) {
        pad(button, true, repeat);
        pad(button, false);
    }
    static std::vector<std::string> warnings(log::ScopedCapture& capture, std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& r : capture.capture().records())
            if (r.level == log::Level::Warn && r.message.starts_with(prefix)) out.push_back(r.message);
        return out;
    }
};

TEST(OrvainTitle, EnteringFillsTheMenusFromTheSaveData) {
    struct Case {
        const char* what;
        std::function<void(TitleFixture&)> saves;
        // Both arrays are indexed by menu item, not by screen row. An enabled item gets the next
        // free row and a disabled one gets -1: enabled {0, 1, 1, 1, 0, 1, 0} gives rows {-1, 0, 1,
        // 2, -1, 3, -1} and a row count of 4.
        std::array<uint8_t, 7> enabled;
        std::array<int32_t, 7> rows;
        int32_t row_count;
        // Item the cursor starts on: 0 for continue, 2 for load, 1 for a new game. Slot 119 is the
        // last manual slot and makes load the choice, while the quick save in slot 120 is just
        // past them and leaves the cursor on 1.
        int32_t cursor;
    };
    // Continue loads the automatic slot 122; load is the first choice when one of the
    // 120 manual slots is used.
    const Case cases[] = {
        {"the automatic save is in use", [](TitleFixture& f) { f.put_slot(122, 100); }, {1, 1, 1, 1, 0, 1, 0},
         {0, 1, 2, 3, -1, 4, -1}, 5, 0},
        {"a manual save only", [](TitleFixture& f) { f.put_slot(119, 100); }, {0, 1, 1, 1, 0, 1, 0},
         {-1, 0, 1, 2, -1, 3, -1}, 4, 2},
        {"no save at all", [](TitleFixture&) {}, {0, 1, 1, 1, 0, 1, 0}, {-1, 0, 1, 2, -1, 3, -1}, 4, 1},
        {"a quick save only", [](TitleFixture& f) { f.put_slot(120, 100); }, {0, 1, 1, 1, 0, 1, 0},
         {-1, 0, 1, 2, -1, 3, -1}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        // The slots must be filled before entering, because the enabled items and rows are worked
        // out there. The fresh fixture in each pass keeps one case's slots out of the next.
        c.saves(f);
        f.enter();
        EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
        EXPECT_EQ(f.t().state, 0);
        EXPECT_EQ(f.t().main_enabled, c.enabled);
        EXPECT_EQ(f.t().main_rows, c.rows);
        EXPECT_EQ(f.t().main_row_count, c.row_count);
        EXPECT_EQ(f.t().extras_enabled, (std::array<uint8_t, 5>{1, 1, 1, 0, 1}));
        // Item 3 is disabled, so item 4 moves up to row 3. Unlike the main menu, this layout is
        // the same whatever saves exist.
        EXPECT_EQ(f.t().extras_rows, (std::array<int32_t, 5>{0, 1, 2, -1, 3}));
        EXPECT_EQ(f.t().extras_row_count, 4);
        EXPECT_EQ(f.t().textures.size(), testing::kOrvainTitleParts);
        EXPECT_TRUE(f.game().movie_runs_when_paused);
        ASSERT_LT(f.step_to_state(11), kLimit);
        f.step();
        EXPECT_EQ(f.t().main_cursor, c.cursor);
        EXPECT_TRUE(f.t().menu_shown);
        EXPECT_EQ(f.t().menu_visible, 1.0f);
        EXPECT_EQ(f.t().focused_item, uint32_t(c.cursor));
    }
}

TEST(OrvainTitle, AFirstStartShowsTheCardsThenStartsANewGameWithoutTheMenu) {
    struct Case {
        const char* what;
        bool skip;
        // Steps the card hold in state 57 lasts. A skip ends it on the very next step, with none
        // of the guard time that the logo hold has.
        int hold_steps;
    };
    for (const Case& c : {Case{"waited out", false, 180}, Case{"skipped", true, 1}}) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        // Both marks are cleared here. With G010 left at 1 the sequence would start with the logo
        // movie instead of the cards.
        f.game().set_var("G010", 0);
        f.ui->orvain->logo_shown = false;
        f.enter();
        EXPECT_EQ(f.step_to_state(55), 4);  // the three steps' wait first
        EXPECT_TRUE(f.ui->orvain->logo_shown);
        f.step();
        EXPECT_EQ(f.t().picture_alpha, (std::array<float, 2>{1, 1}));
        EXPECT_TRUE(f.t().overlay_flag);
        const int fade = f.step_to_state(57);
        // The fade adds up fractions in floating point, so its end may fall a step to either side
        // of 180.
        EXPECT_GE(fade, 179);
        EXPECT_LE(fade, 181);
        if (c.skip) f.press(kPadConfirm);
        EXPECT_EQ(f.step_to_state(58), c.hold_steps);
        // The hold's last step uses the request up, so the same press cannot also cut short what
        // follows.
        EXPECT_FALSE(f.t().skip_requested);
        // The second card fades in 60 steps, the first after one more step.
        const int second_card = f.step_to_state(60);
        EXPECT_GE(second_card, 60);
        EXPECT_LE(second_card, 62);
        EXPECT_EQ(f.t().picture_alpha[1], 0.0f);
        int steps = 0;
        bool menu_seen = false;
        // The menu is looked for after every step, since a menu that showed for a single step
        // would be missed by a check at the end. The step bound keeps a title that never leaves
        // from hanging the test.
        while (f.ui->screen.is<Screen::Title>() && steps < kLimit) {
            f.step(), ++steps;
            menu_seen = menu_seen || f.t().menu_shown || f.t().state == 11;
        }
        EXPECT_FALSE(menu_seen);
        EXPECT_TRUE(f.ui->screen.is<Screen::Game>());
        EXPECT_EQ(f.game().scene_index, 0u);
        EXPECT_FALSE(f.t().outcome.has_value());
        // Entering sets this flag, so leaving for the game has to clear it again.
        EXPECT_FALSE(f.game().movie_runs_when_paused);
    }
}

TEST(OrvainTitle, TheLogoHoldIgnoresASkipForItsFirstSixtySteps) {
    // The skip comes on the hold's k-th step; whether that step ends the hold.
    for (const int k : {1, 30, 60, 61, 62, 200}) {
        SCOPED_TRACE(k);
        TitleFixture f;
        f.enter();
        // Puts the title straight into the hold with the full count of 360, the value the real
        // sequence arrives with, so that k counts from the hold's first step.
        f.t().state = 67;
        f.t().state_counter = 360;
        // For k = 1 this takes no step at all, and the skip is already waiting when the hold's
        // first step runs.
        f.step(k - 1);
        ASSERT_EQ(f.t().state, 67);
        f.press(kPadCancel);
        EXPECT_TRUE(f.t().skip_requested);
        f.step();
        EXPECT_FALSE(f.t().skip_requested);  // used up even when ignored
        // Step 60 is the last one that ignores a skip and step 61 the first that obeys it, hence
        // the neighbouring values 60, 61 and 62 in the list.
        EXPECT_EQ(f.t().state, k > 60 ? 68 : 67);
        if (k <= 60) {
            // An ignored skip is not kept for later: the hold runs its whole length.
            EXPECT_EQ(f.step_to_state(68), 360 - k);
        }
    }
}

TEST(OrvainTitle, TheLogoMoviePlaysWhileThePausedGameRunsItThenTheTitleCardFollows) {
    TitleFixture f;
    // G010 stays at 1, so the cards are passed over and the sequence begins at the logo.
    f.ui->orvain->logo_shown = false;
    f.enter();
    // Three steps of start delay and then the step that chooses the state make 4.
    EXPECT_EQ(f.step_to_state(61), 4);
    EXPECT_TRUE(f.ui->orvain->logo_shown);
    const int fade = f.step_to_state(63);
    EXPECT_GE(fade, 60);
    EXPECT_LE(fade, 62);
    ASSERT_TRUE(f.game().movie);
    EXPECT_TRUE(f.t().logo_playing);
    EXPECT_TRUE(f.game().intro_movie);
    EXPECT_TRUE(f.game().movie_runs_when_paused);
    EXPECT_EQ(f.t().fade_level, 0.0f);

    // A starting movie is waited for; a skip then does nothing yet.
    f.press(kPadConfirm);
    f.step(3);
    EXPECT_EQ(f.t().state, 63);
    EXPECT_EQ(f.t().picture_alpha[1], 0.0f);
    // Once it runs, the skip ends it.
    f.game().movie->hold_counter = 0;
    // No second press is made. The request from before the wait is still pending, and this first
    // step with the movie running uses it to end the movie.
    f.step();
    EXPECT_EQ(f.t().state, 64);
    EXPECT_FALSE(f.game().movie);
    // The title card appears at full strength in the step that ends the movie. When no movie could
    // be started it stays at 0 instead, as the missing-movie test checks.
    EXPECT_EQ(f.t().picture_alpha[1], 1.0f);
    f.step();
    // These marks outlive the movie object by one step, so they are read only after a further
    // step.
    EXPECT_FALSE(f.t().logo_playing);
    EXPECT_FALSE(f.game().intro_movie);
    EXPECT_FALSE(f.game().movie_runs_when_paused);
    EXPECT_LT(f.step_to_state(67), kLimit);
    EXPECT_EQ(f.t().picture_alpha, (std::array<float, 2>{1, 0}));
    EXPECT_EQ(f.t().state_counter, 360);
    f.step(360);
    EXPECT_EQ(f.t().state, 68);
    EXPECT_LT(f.step_to_state(11), kLimit);
    EXPECT_EQ(f.t().main_cursor, 1);
}

TEST(OrvainTitle, AMissingLogoMovieIsLoggedAndTheSequenceGoesOn) {
    TitleFixture f;
    testing::TempDir empty("orvain-no-logo");
    f.ui->orvain->logo_shown = false;
    f.enter();
    // Up to the step whose fade reaches 0 and starts the movie.
    ASSERT_LT(f.step_until([&] { return f.t().state == 62 && f.t().fade_level - 1.0f / 60.0f <= 0; }), kLimit);
    // The capture starts right before the one step that tries to open the movie, so the count
    // below covers that step alone.
    log::ScopedCapture capture(log::Level::Warn);
    // The data directory is swapped for an empty one for a single step and put back before any
    // assertion can leave the test. Only the movie's opening meets the empty directory, and the
    // rest of the run has its data again.
    const auto data_dir = std::exchange(f.game().assets->data_dir, empty.path());
    f.step();
    f.game().assets->data_dir = data_dir;
    ASSERT_EQ(f.t().state, 63);
    EXPECT_FALSE(f.game().movie);
    EXPECT_EQ(TitleFixture::warnings(capture, "movie logo: ").size(), 1u);
    f.step();
    // With no movie object there is nothing to wait for, so state 63 lasts one step.
    EXPECT_EQ(f.t().state, 64);
    EXPECT_EQ(f.t().picture_alpha[1], 0.0f);
    EXPECT_LT(f.step_to_state(11), kLimit);
}

TEST(OrvainTitle, TheTitleMusicFollowsTheUnlockFlagsAndIsMarkedHeard) {
    struct Case {
        const char* what;
        bool all_unlocked;
        // Track expected: 42 when all sixteen variables have every one of their 16 low bits set,
        // 65 otherwise.
        int32_t music;
    };
    for (const Case& c : {Case{"all unlocked", true, 42}, Case{"not all", false, 65}}) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        if (c.all_unlocked)
            for (const char* var : {"G130", "G131", "G132", "G133", "G134", "G135", "G136", "G137", "G138",
                                    "G139", "G140", "G141", "G142", "G143", "G144", "G145"})
                f.game().set_var(var, 0xFFFF);
        // The variables must be set before this call, as the unlock result is read right after it,
        // before any step.
        f.enter();
        EXPECT_EQ(f.t().all_unlocked, c.all_unlocked);
        log::ScopedCapture capture(log::Level::Warn);
        ASSERT_LT(f.step_to_state(2), kLimit);
        // The fade in of the music: 0.012 a step.
        const int steps = f.step_to_state(4);
        // At 0.012 a step, 83 steps cover 0.996 and the 84th has to pass the end. The level is
        // then held at exactly 0, which is why the check below can compare it without a tolerance.
        EXPECT_GE(steps, 83);
        EXPECT_LE(steps, 84);
        EXPECT_EQ(f.t().fade_level, 0.0f);
        // The heard bits are indexed by track number.
        EXPECT_TRUE(game::bitset_test(f.game().heard_bits, uint64_t(c.music)));
        // The title asked for its track, which the sample holds.
        const sound::SoundSystem& s = *f.game().sound;
        EXPECT_EQ(testing::requested_music(s), c.music);
        EXPECT_TRUE(TitleFixture::warnings(capture, "MPLY ").empty());
    }
}

TEST(OrvainTitle, CancelInTheMainMenuKeepsPlayingMusicAndChoosesTheCursorAgain) {
    struct Case {
        const char* what;
        bool playing;
    };
    for (const Case& c : {Case{"music playing", true}, Case{"music stopped", false}}) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        // The title's own request for its track, still loading, is dropped first.
        f.game().sound->stop_bgm(0.0);
        sound::BgmBlock& bgm = f.game().sound->bgm;
        // Stands in for a track that is fully playing. The number is 65 because this fixture
        // leaves the unlock variables alone, which makes 65 the title's own track.
        if (c.playing) bgm.state = sound::BgmState::Whole, bgm.bgm_id = 65;
        // Moved away from the start position, so that finding 1 at the end shows the cursor was
        // chosen anew and not just kept.
        f.t().main_cursor = 3;
        log::ScopedCapture capture(log::Level::Warn);
        // Entering the title has already made requests, so only the growth of the counter from
        // here on says what cancel did.
        const uint64_t requests = f.game().sound->music_request_counter;
        f.press(kPadCancel);
        EXPECT_FALSE(f.t().menu_shown);
        // The title's track is asked for again only when it stopped.
        const sound::SoundSystem& s = *f.game().sound;
        EXPECT_EQ(s.music_request_counter - requests, c.playing ? 0u : 1u);
        if (!c.playing) {
            EXPECT_EQ(testing::requested_music(s), 65);
        }
        EXPECT_TRUE(TitleFixture::warnings(capture, "MPLY ").empty());
        std::vector<int32_t> states;
        // The state is noted before each step, so the first entry is what the press itself left
        // behind and the sixth is the menu.
        for (int i = 0; i < 6; ++i) states.push_back(f.t().state), f.step();
        EXPECT_EQ(states, (std::vector<int32_t>{12, 4, 5, 8, 9, 11}));
        EXPECT_EQ(f.t().main_cursor, 1);
        EXPECT_TRUE(f.t().menu_shown);
    }
}

TEST(OrvainTitle, UpAndDownWrapOnAFirstPressAndStopAtTheEndsWhenRepeated) {
    struct Case {
        const char* what;
        uint32_t button;
        bool repeat;
        // Item numbers, not rows. Moving down from 3 gives 5 because item 4 is disabled, and
        // wrapping runs between 1 and 5 because item 0 is hidden without an automatic save.
        int32_t from, to;
        // Sound 2 goes with a cursor that really moved. A press that leaves it in place must make
        // no sound, as with L1 on the first item.
        std::vector<uint64_t> sounds;
    };
    // Without continue: new game (1), load, configuration, extras (5).
    const Case cases[] = {
        {"up on the first item", kPadUp, false, 1, 5, {2}},
        {"up repeated on the first item", kPadUp, true, 1, 1, {}},
        {"stick up repeated inside", kPadStickUp, true, 3, 2, {2}},
        {"down on the last item", kPadDown, false, 5, 1, {2}},
        {"down repeated on the last item", kPadStickDown, true, 5, 5, {}},
        {"down skips the disabled item", kPadDown, false, 3, 5, {2}},
        {"R1 wraps forward", kPadR1, false, 5, 1, {2}},
        {"R1 repeated does nothing", kPadR1, true, 2, 2, {}},
        {"R2 wraps back", kPadR2, false, 1, 5, {2}},
        {"left to the first item", kPadLeft, false, 3, 1, {2}},
        {"L1 on the first item stays silent", kPadL1, false, 1, 1, {}},
        {"right to the last item", kPadStickRight, false, 2, 5, {2}},
        {"right repeated does nothing", kPadRight, true, 2, 2, {}},
        {"a cursor not yet placed moves from the top", kPadDown, false, -1, 1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        f.t().main_cursor = c.from;
        log::ScopedCapture capture;
        f.press(c.button, c.repeat);
        EXPECT_EQ(f.t().main_cursor, c.to);
        EXPECT_EQ(f.t().state, 11);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
    }
}

TEST(OrvainTitle, InputOutsideTheMenusOnlyRequestsASkipOrIsIgnored) {
    struct Case {
        const char* what;
        int32_t state;
        bool popup;
        // Whether the input leaves a skip request behind. Only the states of the cards and the
        // logo take one; the fades and exits drop the input.
        bool skip;
    };
    const Case cases[] = {
        {"cards fading in", 56, false, true},  {"card hold", 57, false, true},
        {"logo movie", 63, false, true},       {"logo hold", 67, false, true},
        {"logo fading out", 68, false, true},  {"menu fading in", 2, false, false},
        {"menu coming back", 12, false, false}, {"leaving for a new game", 14, false, false},
        {"leaving to load", 23, false, false}, {"extras closing", 36, false, false},
        {"main menu under a pop-up", 11, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        // The pop-up takes the input before the menu does, so the cursor and state stay put even
        // though the menu's own state would accept these buttons.
        if (c.popup) OrvainPopup::show(*f.ui, f.game(), 169, 480);
        // The state is set by hand and never stepped, so any change seen afterwards comes from the
        // buttons.
        f.t().state = c.state;
        f.t().main_cursor = 2;
        log::ScopedCapture capture;
        // In the open menu each of these would act: down and R1 move the cursor, confirm chooses,
        // cancel starts the way back.
        for (uint32_t button : {kPadDown, kPadConfirm, kPadCancel, kPadR1}) f.press(button);
        EXPECT_EQ(f.t().skip_requested, c.skip);
        EXPECT_EQ(f.t().state, c.state);
        EXPECT_EQ(f.t().main_cursor, 2);
        EXPECT_TRUE(game::test::played_system_sounds(capture).empty());
    }
}

TEST(OrvainTitle, ContinueHoldsItsPopupUntilTheNewestSaveIsAskedAgain) {
    struct Case {
        const char* what;
        bool vanishes;
    };
    for (const Case& c : {Case{"the save is still there", false}, Case{"the save vanished", true}}) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.put_slot(122, 100);
        f.to_main_menu();
        ASSERT_EQ(f.t().main_cursor, 0);
        log::ScopedCapture capture;
        f.press(kPadConfirm);
        EXPECT_EQ(f.t().state, 21);
        EXPECT_FALSE(f.t().menu_shown);
        EXPECT_EQ(f.t().items[0].flash, 10);
        // The hold keeps the pop-up from closing by itself while the title still has to ask about
        // the save.
        EXPECT_TRUE(f.ui->orvain->dialogs.popup_hold);
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{0});
        if (c.vanishes) {
            // The slot is emptied after the confirm has already accepted it, so only a second look
            // at the save data can notice.
            ASSERT_TRUE(f.ui->save_data.image.clear_slot(122));
        }
        // The pop-up fades in over 15 steps and stays while the title waits for it.
        const auto popup = [&]() -> const OrvainPopupRecord& {
            // Looked up anew on each call, so the loop follows whichever pop-up is current.
            const auto& d = f.ui->orvain->dialogs;
            return d.popups[d.current_popup];
        };
        int steps = 0;
        while (f.t().state == 21 && steps < 100) {
            EXPECT_NE(popup().state, OrvainPopupRecord::Empty);
            f.step(), ++steps;
        }
        EXPECT_EQ(steps, 15);
        EXPECT_EQ(popup().state, OrvainPopupRecord::FadingOut);
        EXPECT_FALSE(f.ui->orvain->dialogs.popup_hold);
        if (c.vanishes) {
            // Without the save no load is started: the title drops back to state 9 and from there
            // to the menu, instead of fading out in state 23.
            EXPECT_EQ(f.t().state, 9);
            EXPECT_TRUE(f.t().menu_shown);
            f.step();
            EXPECT_EQ(f.t().state, 11);
            continue;
        }
        EXPECT_EQ(f.t().state, 23);
        EXPECT_EQ(f.t().pending_load_slot, 122u);
        ASSERT_LT(f.step_until([&] { return !f.ui->screen.is<Screen::Title>(); }), kLimit);
        EXPECT_TRUE(f.ui->screen.is<Screen::Game>());
        EXPECT_EQ(f.game().scene_index, f.env.facts.control_flow_scene);
    }
}

TEST(OrvainTitle, ContinueWithoutDataShowsItsPopupAndTheMenuComesBackWhenItCloses) {
    TitleFixture f;
    f.to_main_menu();
    f.t().main_cursor = 0;  // the hidden item, confirmed all the same
    log::ScopedCapture capture;
    f.press(kPadConfirm);
    EXPECT_EQ(f.t().state, 20);
    EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{1});
    f.step(30);
    EXPECT_EQ(f.t().state, 20);
    f.press(kPadConfirm);  // closes the pop-up, not the menu
    const int steps = f.step_to_state(11);
    EXPECT_LE(steps, 2);
    EXPECT_TRUE(f.t().menu_shown);
    // This way back keeps the cursor where it was, even on a hidden item. Cancel in the main menu,
    // by contrast, chooses the cursor again.
    EXPECT_EQ(f.t().main_cursor, 0);
}

TEST(OrvainTitle, APressMovesTheCursorToARowATapOnTheCursorsRowConfirmsIt) {
    TitleFixture f;
    f.to_main_menu();
    // Rows 50 layout units apart, so that their 40 high bands do not overlap.
    const auto place_rows = [&] {
        // The fractions show that only the whole part of a position counts: item 3 lies at 80.9 +
        // 150 = 230.9, and its band begins at 230.
        for (uint32_t k = 0; k < OrvainTitleState::kMainItems; ++k)
            f.t().items[k].position = {100.7f, 80.9f + 50.0f * float(k)};
    };
    place_rows();
    ASSERT_EQ(f.t().main_cursor, 1);
    // The configuration row (item 3): x in [330, 864), y in [230, 270) layout units.
    const Point2 on_config{(330 + 2) / 3.0f, 231};
    log::ScopedCapture capture;
    f.ui->touch.press(on_config);
    f.step();
    EXPECT_EQ(f.t().main_cursor, 3);
    // The press only moved the cursor, because it was on another row. The choice needs a release
    // on the row that already has the cursor.
    EXPECT_EQ(f.t().state, 11);
    EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{2});
    f.step(7);
    // Stands for the finger or button being lifted; the next step takes it up as a tap.
    f.ui->touch.release_pending = 1;
    f.step();
    EXPECT_EQ(f.t().state, 26);  // confirmed: the configuration page
    // The confirm sets the flash to 10 and the same step already counts it down once.
    EXPECT_EQ(f.t().items[3].flash, 9);
    EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{2});

    // The bands' edges, and rows that are disabled or hidden, by a press.
    struct Case {
        const char* what;
        // The pointer's x is a third of the layout's: 110 gives 330, just inside the band [330,
        // 864), while 329.9 / 3 and 864 / 3 fall outside. The y value is used as it is.
        Point2 at;
        int32_t cursor;
    };
    const Case cases[] = {
        {"the main row's left edge", {330 / 3.0f, 131}, 1},
        {"left of it", {329.9f / 3.0f, 131}, 3},
        {"the right edge is outside", {864 / 3.0f, 131}, 3},
        {"the top edge of the load row", {200, 180}, 2},
        {"between two rows", {200, 175}, 3},
        {"the hidden continue row's place", {200, 81}, 3},
        {"the disabled row 4", {200, 281}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.to_main_menu();
        place_rows();
        // Item 3 is the start for every case, so an expected cursor of 3 means that the press hit
        // no usable row.
        f.t().main_cursor = 3;
        f.ui->touch.press(c.at);
        f.step();
        EXPECT_EQ(f.t().main_cursor, c.cursor);
        // Ends this case's press before the next one begins.
        f.ui->touch.release_pending = 1;
        f.step();
    }
}

TEST(OrvainTitle, TheMainMenusItemsLeadWhereTheySay) {
    struct Case {
        const char* what;
        int32_t cursor;
        int32_t state;
        std::vector<uint64_t> sounds;
        bool save_page_from_title;
    };
    // The state each choice leads to. The disabled items differ: 4 answers with sound 1 and stays
    // in the menu, while 6 takes the same exit as a new game but without a sound.
    const Case cases[] = {
        {"new game", 1, 14, {0}, false},
        {"a cursor not yet placed is new game", -1, 14, {0}, false},
        {"load", 2, 25, {}, true},
        {"configuration", 3, 26, {}, false},
        {"the disabled item 4", 4, 11, {1}, false},
        {"extras", 5, 33, {0}, false},
        {"the disabled item 6", 6, 14, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        f.t().main_cursor = c.cursor;
        log::ScopedCapture capture;
        // Called directly rather than through the pad, which allows cursor values that input could
        // not reach, such as 6.
        OrvainTitle::confirm_item(*f.ui, f.game(), *f.env.renderer);
        EXPECT_EQ(f.t().state, c.state);
        EXPECT_EQ(game::test::played_system_sounds(capture), c.sounds);
        EXPECT_EQ(f.ui->orvain->save.from_title, c.save_page_from_title);
        // An unplaced cursor of -1 acts as item 1, so the flash is expected there.
        const int32_t item = std::max(c.cursor, 1);
        EXPECT_EQ(f.t().items[size_t(item)].flash, item == 5 ? 0 : 10);
        // The menu is still shown right after the disabled item 4 and after extras, which also
        // sets no flash; every other choice hides it at once.
        EXPECT_EQ(f.t().menu_shown, item == 4 || item == 5);
    }
}

// The save cool-down a quit's automatic save leaves counts down on the second title's
// title screen, whose load page waits for it; the first title's title screen holds no
// page of its own and leaves it alone.
TEST(OrvainTitle, TheSaveCoolDownCountsDownOnTheTitleScreen) {
    for (unsigned variant : {2u, 0u}) {
        SCOPED_TRACE(variant);
        UiFixture f(variant);
        f.ui->screen = Screen::Title{};
        f.ui->screen_stack.clear();
        f.ui->save_data.cooldown = 180;
        // 200 updates are more than the 180 needed, so the test also shows that the unsigned
        // counter stops at 0 instead of wrapping round.
        for (int i = 0; i < 200; ++i) f.ui->update(*f.env.game, *f.env.renderer, 1000.0f / 60.0f);
        EXPECT_EQ(f.ui->save_data.cooldown, variant == 2 ? 0u : 180u);
    }
}

TEST(OrvainTitle, AConfirmedItemFlashesThenCrossFadesBack) {
    TitleFixture f;
    f.to_main_menu();
    f.t().main_cursor = 4;  // the disabled item: a flash that keeps the menu
    f.press(kPadConfirm);
    f.step();
    const OrvainTitleItem& item = f.t().items[4];
    EXPECT_EQ(item.current, 4);
    // The cursor was set by hand with no step before the press, so the item goes from its plain
    // look 0 straight to the flash look 4.
    EXPECT_EQ(item.previous, 0);
    EXPECT_FLOAT_EQ(item.progress, 0.8f);
    // Five falls of 0.2 in single precision leave a sliver above 0: the sixth ends it.
    f.step(4);
    EXPECT_EQ(item.previous, 0);
    EXPECT_GT(item.progress, 0.0f);
    EXPECT_LT(item.progress, 1e-6f);
    f.step();
    EXPECT_EQ(item.previous, 4);
    f.step(4);
    // One step, four, one and four again make the ten that use up the flash set by the press. The
    // look changes only on the step after that.
    EXPECT_EQ(item.flash, 0);
    EXPECT_EQ(item.current, 4);
    f.step();
    EXPECT_EQ(item.current, 1);  // the cursor's item shows focused again
    EXPECT_EQ(item.previous, 4);
    EXPECT_FLOAT_EQ(item.progress, 0.8f);
}

TEST(OrvainTitle, LeavingForAnExtrasPageFadesToOnePointTwoThenOpensIt) {
    struct Case {
        const char* what;
        int32_t cursor;
        int32_t state;
        OrvainTitleOutcome::Kind kind;
    };
    const Case cases[] = {{"archive", 0, 40, OrvainTitleOutcome::Archive},
                          {"CG gallery", 1, 38, OrvainTitleOutcome::CgGallery},
                          {"music room", 2, 39, OrvainTitleOutcome::MusicRoom}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        // A marker value: opening the archive sets the variable to 0, while the other two pages
        // must leave the 7 alone.
        f.game().set_var("G009", 7);
        f.t().main_cursor = 5;
        f.press(kPadConfirm);
        f.step(2);
        ASSERT_EQ(f.t().state, 35);
        // The main menu's items are 0 to 6, so 7 shows that the focus has left it.
        EXPECT_EQ(f.t().focused_item, 7u);
        EXPECT_TRUE(f.t().extras_shown);
        f.t().extras_cursor = c.cursor;
        // Starts the fade at 1 so that only the last stretch up to 1.2 is left, which takes the 11
        // steps counted below.
        f.t().fade_level = 1;
        log::ScopedCapture capture;
        f.press(kPadConfirm);
        EXPECT_EQ(f.t().state, c.state);
        EXPECT_FALSE(f.t().extras_shown);
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{0});
        EXPECT_EQ(f.game().var("G009"), c.kind == OrvainTitleOutcome::Archive ? 0 : 7);
        // The outcome is taken in the frame of the step that made it.
        int steps = 0;
        while (f.t().state == c.state && steps < 100) f.step(), ++steps;
        EXPECT_EQ(steps, 11);
        // Once the page has been opened, the title rests in state 0 with the outcome already
        // taken, while the fade level is held at 1.
        EXPECT_EQ(f.t().state, 0);
        EXPECT_EQ(f.t().fade_level, 1.0f);
        EXPECT_FALSE(f.t().overlay_flag);
        EXPECT_FALSE(f.t().outcome.has_value());
    }
}

TEST(OrvainTitle, TheExtrasMenuGoesBackToTheMainMenu) {
    struct Case {
        const char* what;
        std::function<void(TitleFixture&)> input;
    };
    const Case cases[] = {
        {"cancel", [](TitleFixture& f) { f.press(kPadCancel); }},
        {"its back item", [](TitleFixture& f) {
             f.t().extras_cursor = 4;
             f.press(kPadConfirm);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        f.to_main_menu();
        f.t().main_cursor = 5;
        f.press(kPadConfirm);
        f.step(2);
        ASSERT_EQ(f.t().state, 35);
        log::ScopedCapture capture;
        c.input(f);
        EXPECT_EQ(f.t().state, 36);
        EXPECT_FALSE(f.t().extras_shown);
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{1});
        // The extras fade out at 0.02 a step.
        const int steps = f.step_to_state(9);
        // From 1 down to 0 at 0.02 a step is 50 steps, with one more allowed for rounding. The
        // alpha must then be exactly 0, not a small remainder.
        EXPECT_GE(steps, 50);
        EXPECT_LE(steps, 51);
        EXPECT_TRUE(f.t().menu_shown);
        EXPECT_EQ(f.t().extras_alpha, 0.0f);
    }
}

TEST(OrvainTitle, AFailingLoadEntersTheTitleAgain) {
    struct Case {
        const char* what;
        // Signed, so that a slot below 0 can be passed as well as one past the end.
        int64_t slot;
        std::function<void(TitleFixture&)> saves;
    };
    const Case cases[] = {
        {"an empty slot", 50, [](TitleFixture&) {}},
        {"an undecodable slot", 8, [](TitleFixture& f) { f.put_slot(8, 100, false); }},
        {"past the slots", 200, [](TitleFixture&) {}},
        {"below 0", -1, [](TitleFixture&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFixture f;
        c.saves(f);
        f.to_main_menu();
        OrvainTitle::begin_exit(*f.ui, f.game(), c.slot);
        // The slot is not checked at this point: even a number out of range starts the fade, and
        // the failure shows only once the fade is over.
        EXPECT_EQ(f.t().state, 23);
        EXPECT_TRUE(f.t().overlay_flag);
        log::ScopedCapture capture(log::Level::Warn);
        // 0.01 a step from 0 to above 1.2, then the load fails in the same frame.
        const int steps = f.step_until([&] { return f.t().state != 23; });
        EXPECT_GE(steps, 120);
        EXPECT_LE(steps, 121);
        EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
        EXPECT_EQ(f.t().state, 0);
        // A full start delay shows that the title was entered anew and did not merely stay in its
        // old state.
        EXPECT_EQ(f.t().start_delay, 3);
        EXPECT_FALSE(f.t().outcome.has_value());
        EXPECT_EQ(TitleFixture::warnings(capture, "load slot ").size(), 1u);
        // Entered again: it fades straight back into the menu.
        EXPECT_LT(f.step_to_state(11), kLimit);
    }
}

TEST(OrvainTitle, ReturningFromAnExtrasPageFadesBackIntoTheExtrasMenu) {
    TitleFixture f;
    f.to_main_menu();
    // Builds by hand what leaving for the archive leaves behind. The hidden menu and the stale
    // outcome are planted so that the checks below can see both put right by the return.
    f.t().state = 40;
    f.ui->screen = Screen::Game{};  // a page shown in its place
    f.t().extras_shown = false;
    f.t().outcome = OrvainTitleOutcome{OrvainTitleOutcome::Archive, 0};
    f.ui->orvain->page = kOrvainArchivePage;
    OrvainUi::return_to_title(*f.ui, f.game(), *f.env.renderer);
    EXPECT_TRUE(f.ui->screen.is<Screen::Title>());
    EXPECT_EQ(f.ui->orvain->page, kOrvainNoPage);
    EXPECT_EQ(f.t().state, 46);
    EXPECT_TRUE(f.t().overlay_flag);
    EXPECT_FALSE(f.t().outcome.has_value());
    EXPECT_EQ(f.t().fade_level, 1.0f);
    EXPECT_EQ(f.t().extras_alpha, 1.0f);
    EXPECT_EQ(f.t().menu_visible, 1.0f);
    EXPECT_EQ(f.t().fade_in_level, 1.0f);
    // 0.014 a step down to 0.
    const int steps = f.step_to_state(35);
    // At 0.014 a step, 71 steps cover 0.994 and the 72nd reaches the end.
    EXPECT_GE(steps, 71);
    EXPECT_LE(steps, 72);
    EXPECT_TRUE(f.t().extras_shown);
}

TEST(OrvainTitle, AMissingTitleSetIsLoggedOnceAndTheTitleRunsWithoutPictures) {
    TitleFixture f;
    // The dialog's own pictures are loaded while the asset set is still there and before the
    // capture starts, so the warnings caught below concern the title's set.
    OrvainDialog::ensure_parts(*f.ui, f.game(), *f.env.renderer);
    log::ScopedCapture capture(log::Level::Warn);
    f.game().assets->allui = nullptr;
    f.enter();
    // The filter uses the shorter name so that a warning for any variant of the set would be
    // counted too; the exact variant is checked afterwards.
    const auto w = TitleFixture::warnings(capture, "ui textures TITLE_PARTS");
    // Must be fatal, because the next check reads w[0].
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("ui textures TITLE_PARTS_JA: ")) << w[0];
    EXPECT_TRUE(f.t().textures.empty());
    EXPECT_LT(f.step_to_state(11), kLimit);
}

TEST(OrvainTitle, TheScreensUpdateRunsAnEnterRequestPastTheLogo) {
    TitleFixture f;
    // The logo counts as not yet seen, and a plain enter() would therefore play it. The request
    // has to pass it by and mark it as shown.
    f.ui->orvain->logo_shown = false;
    f.ui->enter_title_screen(f.game());
    EXPECT_TRUE(f.t().enter_request);
    f.ui->update(f.game(), *f.env.renderer, OrvainTitleState::kStepMs);
    EXPECT_FALSE(f.t().enter_request);
    EXPECT_TRUE(f.ui->orvain->logo_shown);
    int steps = 0;
    while (f.t().state != 11 && steps < kLimit) {
        f.ui->update(f.game(), *f.env.renderer, OrvainTitleState::kStepMs), ++steps;
        // The states of the cards begin at 55 and those of the logo at 61, so staying below 55 on
        // every update rules out both.
        ASSERT_LT(f.t().state, 55) << "no logo and no cards";
    }
    EXPECT_EQ(f.t().state, 11);
}

}  // namespace
}  // namespace ostrel::ui::test
