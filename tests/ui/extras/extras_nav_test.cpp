/*
 * Checks how direction and confirm presses move the focus through the extras screens: the gallery,
 * music room, movie list, endings grid and the tab column they share. Most tests put a NavFixture
 * on a screen, set a focus, send a press through Ui::navigate and read back the focus, the
 * remembered page item, the tab state and the scroll. The focus is an index into the screen's hit
 * targets, page items first and the six tabs after them, so the number of page items decides where
 * the tabs begin. The tables that send presses build a new fixture for each case, because a press
 * leaves its tab, scroll and remembered item behind. The endings table calls endings_move directly
 * and needs no Ui.
 */
#include <bitset>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings_grid.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/movies/movie_list.hpp"

namespace ostrel::ui {
namespace extras_nav_test {
namespace {

using test::UiFixture;

// One pad press. dy comes first, so kUp{-1} is a vertical step and kLeft needs a leading 0. The
// sign gives the direction, with up and left negative.
struct Input {
    int32_t dy = 0;
    int32_t dx = 0;
    bool confirm = false;
    // Marks the press as coming from a held direction. Lists that go round on a fresh press stop
    // at their ends when this is set.
    bool repeat = false;
};
constexpr Input kUp{-1}, kDown{1}, kLeft{0, -1}, kRight{0, 1}, kConfirm{0, 0, true};
// The same press as a held repeat; direction and confirm are kept.
constexpr Input held(Input in) { return {in.dy, in.dx, in.confirm, true}; }

// The music room's list: 95 tracks, six playback buttons, the volume slider, the tabs.
constexpr uint64_t kTracks = 95, kFirstButton = 95, kSlider = 101, kMusicTabs = 102;

// Each ending's bit in the endings bit set.
constexpr uint64_t kEndingBits[] = {14,  300, 309, 187, 31,  316, 317, 92,  94,  138, 151, 319,
                                    170, 171, 190, 321, 257, 328, 283, 285, 288, 291, 304, 308};

// Drives the pad navigation on a bare Ui, setting screens and state directly so that no transition
// has to run before a press counts.
struct NavFixture : UiFixture {
    NavFixture() { ui->title.press_start = false; }

    // Makes `s` current over the title, fully faded in and with the focus out of the tab column.
    // The focus itself, extras_tab, the scroll and the remembered item are left alone, so a test
    // sets those after this call.
    void on(Screen s) {
        ui->screen = std::move(s);
        ui->screen_stack = {Screen::Title{}};
        ui->screen_fade = 1;
        ui->extras_tab_mode = false;
    }
    // The repeat flag is written on every press, so a held press does not carry over into the next
    // one. navigate takes dy before dx.
    void press(Input in) {
        ui->input.pad_repeat = in.repeat;
        ui->navigate(*env.game, *env.renderer, in.dy, in.dx, in.confirm);
    }
    // The action behind the focus, or the empty action with no focus. Comparing actions instead of
    // indexes shows what was reached even where the index depends on what is listed.
    UiAction focused() const {
        return ui->focus.present ? ui->hit_target_action(*env.game, ui->focus.index) : UiAction{};
    }
    // A gallery group list of `n` groups whose numbers differ from their positions.
    void gallery_of(size_t n) {
        // Position j holds group 2j + 1, so position 6 is group 13. A mix-up of position and group
        // then fails the test, and an even group number is never listed.
        on(Screen::Gallery{});
        ui->extras_screen->gallery.shown_groups.clear();
        for (uint64_t j = 0; j < n; ++j) ui->extras_screen->gallery.shown_groups.push_back(2 * j + 1);
    }
    // Makes exactly the given endings seen, dropping those seen before. The numbers index
    // kEndingBits, so they must be 0 to 23; entry 24 has no bit here and follows from the others
    // being seen.
    void see_endings(std::initializer_list<uint64_t> endings) {
        env.game->ending_bits.clear();
        for (uint64_t n : endings) game::bitset_test_and_set(env.game->ending_bits, kEndingBits[n]);
    }
    void see_all_endings() {
        env.game->ending_bits.clear();
        for (uint64_t bit : kEndingBits) game::bitset_test_and_set(env.game->ending_bits, bit);
    }
};

UiAction track(uint64_t t) { return UiAction::with_u64(UiAction::MusicTrack, t); }
// Takes the group's number, not its position in the shown list; for a list from gallery_of that is
// 2 * position + 1.
UiAction cg(uint64_t group) { return UiAction::with_u64(UiAction::CgItem, group); }

// The column has tabs 0 to 5. From tab 5 a fresh down wraps to 0, while a held down stays at 5.
TEST(ExtrasNavigation, TheTabColumnGoesRoundOnAPressAndStopsAtItsEndsWhileHeld) {
    struct Case {
        std::string name;
        uint64_t from;
        Input in;
        uint64_t to;
    };
    const std::vector<Case> cases = {
        {"down from back, a press", 5, kDown, 0},
        {"down from back, held", 5, held(kDown), 5},
        {"up from the gallery tab, a press", 0, kUp, 5},
        {"up from the gallery tab, held", 0, held(kUp), 0},
        {"down inside the column, held", 2, held(kDown), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavFixture f;
        f.on(Screen::Music{});
        f.ui->extras_tab_mode = true;
        f.ui->extras_tab = c.from;
        f.ui->focus = SavedFocus::at(kMusicTabs + c.from);
        // A clock other than zero, so that a written change time can be told from one that was
        // never touched.
        f.ui->extras_clocks.now = 7.5f;
        f.press(c.in);
        EXPECT_TRUE(f.ui->extras_tab_mode);
        EXPECT_EQ(f.ui->extras_tab, c.to);
        EXPECT_EQ(f.ui->focus, SavedFocus::at(kMusicTabs + c.to));
        // The column's line and light start anew only when the tab moved.
        const float stamp = c.to != c.from ? 7.5f : 0.0f;
        EXPECT_EQ(f.ui->extras_clocks.focus_changed, stamp);
        EXPECT_EQ(f.ui->extras_clocks.cursor_moved, stamp);
    }
}

// The music room's own tab is 1, so confirm there returns to the page, while confirm on tab 3 asks
// for the movie list.
TEST(ExtrasNavigation, ConfirmOnTheOwnTabGivesThePageBackAndOnAnotherRunsThatTab) {
    NavFixture f;
    f.on(Screen::Music{});
    f.ui->extras_tab_mode = true;
    f.ui->extras_tab = 1;
    f.ui->focus = SavedFocus::at(kMusicTabs + 1);
    // A remembered track other than the first, so that restoring it differs from falling back to
    // the first item.
    f.ui->endings_focus_action = track(7);
    {
        // The capture covers this one press, so sounds logged by later presses are not counted.
        log::ScopedCapture capture;
        f.press(kConfirm);
        // The decide sound, and no cursor sound over it.
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{1});
    }
    EXPECT_FALSE(f.ui->extras_tab_mode);
    EXPECT_EQ(f.focused(), track(7));

    f.ui->extras_tab_mode = true;
    // The focus is still on track 7 from the return to the page, so the tab that runs is taken
    // from extras_tab and not from the focus.
    f.ui->extras_tab = 3;
    f.press(kConfirm);
    // The change is pending, not carried out: press runs the navigation alone, and the music room
    // is still the current screen. Leaving for another tab also forgets the remembered track.
    EXPECT_EQ(f.ui->pending_change, Screen{Screen::Movies{}});
    EXPECT_TRUE(f.ui->endings_focus_action.is_none());

    // Right gives the page back too; with no page item remembered the first one.
    f.ui->pending_change.reset();
    f.ui->extras_tab_mode = true;
    // The column stands on tab 4, which is not this screen's own. Right returns to the page all
    // the same and sets extras_tab back to 1.
    f.ui->extras_tab = 4;
    f.press(kRight);
    EXPECT_FALSE(f.ui->extras_tab_mode);
    EXPECT_EQ(f.ui->extras_tab, 1u);
    EXPECT_EQ(f.focused(), track(0));
}

TEST(ExtrasNavigation, EnteringTheTabColumnRemembersThePageItem) {
    NavFixture f;
    f.on(Screen::Music{});
    f.ui->focus = SavedFocus::at(7);
    // A stale tab from elsewhere; entering the column must replace it with the screen's own tab,
    // 1.
    f.ui->extras_tab = 4;
    f.ui->extras_clocks.now = 3;
    f.press(kLeft);
    EXPECT_TRUE(f.ui->extras_tab_mode);
    EXPECT_EQ(f.ui->extras_tab, 1u);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(kMusicTabs + 1));
    EXPECT_EQ(f.ui->endings_focus_action, track(7));
    EXPECT_EQ(f.ui->extras_clocks.focus_changed, 3.0f);

    // From a tab nothing of the page is remembered.
    f.ui->extras_screen->enter_extras_tabs(*f.ui, *f.env.game);
    EXPECT_TRUE(f.ui->endings_focus_action.is_none());
}

// The grid is six wide, so up and down change the position by 6. Down from 7 gives 13, but down
// from 9 would give 15, past the last of 14 groups, and the focus stays.
TEST(ExtrasNavigation, TheGalleryGridStopsAtItsEdgesAndLeavesLeftwardsForTheTabs) {
    struct Case {
        std::string name;
        uint64_t from;
        Input in;
        std::optional<uint64_t> to;  // none: the tab column
    };
    // 14 groups: rows 0..5, 6..11 and 12..13.
    const std::vector<Case> cases = {
        {"right from the last column", 5, kRight, 5},
        {"down onto no group", 9, kDown, 9},
        {"left from the first column", 6, kLeft, std::nullopt},
        {"right", 4, kRight, 5},
        {"left", 7, kLeft, 6},
        {"down", 7, kDown, 13},
        {"up", 8, kUp, 2},
        {"up from the first row", 2, kUp, 2},
        {"right past the last group", 13, kRight, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavFixture f;
        f.gallery_of(14);
        f.ui->focus = SavedFocus::at(c.from);
        f.press(c.in);
        if (c.to) {
            EXPECT_FALSE(f.ui->extras_tab_mode);
            EXPECT_EQ(f.ui->focus, SavedFocus::at(*c.to));
            if (*c.to != c.from) {
                // What is remembered is the group's action, not its position: a move to position
                // 13 stores group 27.
                EXPECT_EQ(f.ui->endings_focus_action, cg(2 * *c.to + 1));
            }
        } else {
            EXPECT_TRUE(f.ui->extras_tab_mode);
            EXPECT_EQ(f.ui->extras_tab, 0u);
            EXPECT_EQ(f.focused(), UiAction::of(UiAction::OpenGallery));
            EXPECT_EQ(f.ui->endings_focus_action, cg(2 * c.from + 1));
        }
    }
}

// The direction is used up by giving the focus a place: down lands on position 0, not on position
// 6 one row below it.
TEST(ExtrasNavigation, AMoveWithNothingFocusedFocusesTheFirstItem) {
    NavFixture f;
    f.gallery_of(14);
    f.press(kDown);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(0));
    // Confirm on an item is the item's own action, not the navigation's.
    EXPECT_FALSE(f.ui->extras_screen->extras_navigate(*f.ui, *f.env.game, *f.env.renderer, 0, 0, true));
}

// In the music list a row takes 59 units. A track past the band's foot is scrolled to (track - 13)
// * 59, so track 14 gives 59; the last track would give 81 * 59 = 4779 and is clamped to 80 * 59 =
// 4720. A track above the band is placed one row below its top: track 5 gives 4 * 59 = 236, and
// track 0 is clamped to 0.
TEST(ExtrasNavigation, ScrollingToAnItemKeepsItInsideTheBand) {
    struct Case {
        std::string name;
        // Gallery rows take 139 units and hold six groups. Position 36 is row 6 and scrolls to (6
        // - 5) * 139 = 139. The last row would need 556 and is clamped to 486.5. Going up, a row
        // keeps half a row above it, so row 1 gives 139 - 69.5 = 69.5.
        bool gallery;
        uint64_t position;  // the track, or the gallery position
        float target;       // the scroll target before
        // When set, the list scrolls just towards the side the focus moves to. Track 14 reached
        // from 15 is a move up, so the foot of the band is ignored and the scroll stays 0; reached
        // from 13 it scrolls to 59.
        bool direction_aware;
        uint64_t previous;
        float expected;
    };
    // Gallery of 60 groups: ten rows, scrolling up to 4 x 139 - 69.5 = 486.5.
    const std::vector<Case> cases = {
        {"track 14 under the band", false, 14, 0, false, 0, 59},
        {"track 13 at the band's foot", false, 13, 0, false, 0, 0},
        {"the last track, clamped", false, 94, 0, false, 0, 4720},
        {"track 5 over the band", false, 5, 590, false, 0, 236},
        {"track 0 over the band", false, 0, 100, false, 0, 0},
        {"track 14 under the band, coming from below", false, 14, 0, true, 15, 0},
        {"track 14 under the band, coming from above", false, 14, 0, true, 13, 59},
        {"row 6 under the band", true, 36, 0, false, 0, 139},
        {"row 5 at the band's foot", true, 30, 0, false, 0, 0},
        {"the last row, half a row less", true, 54, 0, false, 0, 486.5f},
        {"row 1 over the band", true, 6, 400, false, 0, 69.5f},
        {"row 0 over the band", true, 0, 300, false, 0, 0},
        {"row 1 over the band, coming from above", true, 6, 400, true, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavFixture f;
        if (c.gallery)
            f.gallery_of(60);
        else
            f.on(Screen::Music{});
        f.ui->extras_ease.target = c.target;
        // The target and the current value start equal, so the list is at rest and no ease is
        // halfway when the call comes.
        f.ui->extras_screen->extras_scroll_value(*f.ui) = c.target;
        const UiAction item = c.gallery ? cg(2 * c.position + 1) : track(c.position);
        // The last argument asks for no ease, so the target and the current scroll must both hold
        // the result straight after the call.
        f.ui->extras_screen->scroll_extras_list_to(*f.ui, *f.env.game, item, c.direction_aware, c.previous, false);
        EXPECT_EQ(f.ui->extras_ease.target, c.expected);
        EXPECT_EQ(f.ui->extras_screen->extras_scroll_value(*f.ui), c.expected);
    }

    // An eased scroll starts from where the list is; a group not listed scrolls nothing.
    NavFixture f;
    f.gallery_of(60);
    f.ui->extras_screen->gallery.scroll = 20;
    f.ui->extras_ease.target = 20;
    f.ui->extras_screen->scroll_extras_list_to(*f.ui, *f.env.game, cg(2 * 36 + 1), false, 0, true);
    EXPECT_EQ(f.ui->extras_ease.target, 139.0f);
    EXPECT_EQ(f.ui->extras_ease.start, 20.0f);
    EXPECT_EQ(f.ui->extras_screen->gallery.scroll, 20.0f);
    EXPECT_GT(f.ui->extras_ease.duration_ms, 0.0f);
    // Group 2 is even and so not in the list.
    f.ui->extras_screen->scroll_extras_list_to(*f.ui, *f.env.game, cg(2), false, 0, false);
    EXPECT_EQ(f.ui->extras_screen->gallery.scroll, 20.0f);

    // A gallery move down scrolls with an ease, a move sideways at once.
    f.ui->extras_ease = {};
    f.ui->extras_screen->gallery.scroll = 0;
    // Position 31 is in row 5, the last that fits at scroll 0, so the move to 37 in row 6 has to
    // scroll. The scroll still reads 0 afterwards because no frame has advanced the ease.
    f.ui->focus = SavedFocus::at(31);
    f.press(kDown);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(37));
    EXPECT_EQ(f.ui->extras_ease.target, 139.0f);
    EXPECT_EQ(f.ui->extras_screen->gallery.scroll, 0.0f);
}

// Track 94 is the last of 95. The selected track follows the focus, and a press stopped at an end
// remembers nothing.
TEST(ExtrasNavigation, TheMusicListGoesRoundOnAPressAndStopsWhileHeld) {
    struct Case {
        std::string name;
        uint64_t from;
        Input in;
        uint64_t to;
    };
    const std::vector<Case> cases = {
        {"down from the last track", 94, kDown, 0},
        {"down from the last track, held", 94, held(kDown), 94},
        {"up from the first track", 0, kUp, 94},
        {"up from the first track, held", 0, held(kUp), 0},
        {"down", 40, held(kDown), 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavFixture f;
        f.on(Screen::Music{});
        f.ui->focus = SavedFocus::at(c.from);
        f.ui->extras_screen->music.selected_track = c.from;
        f.press(c.in);
        EXPECT_EQ(f.focused(), track(c.to));
        EXPECT_EQ(f.ui->extras_screen->music.selected_track, c.to);
        EXPECT_EQ(f.ui->endings_focus_action, c.to != c.from ? track(c.to) : UiAction{});
    }
    // The wrap to the last track scrolls the list to its end.
    NavFixture f;
    f.on(Screen::Music{});
    f.ui->focus = SavedFocus::at(0);
    f.press(kUp);
    EXPECT_EQ(f.ui->extras_ease.target, 4720.0f);
}

// Buttons 0 to 3 are the upper row, and 4 and 5 lie under 1 and 2. Going up keeps the column,
// while going down gathers the outer buttons inwards: 0 and 1 lead to 4, 2 and 3 to 5.
TEST(ExtrasNavigation, ThePlaybackButtonsFormTwoRowsOverTheVolumeSlider) {
    struct Case {
        std::string name;
        uint64_t from;  // the focused button
        Input in;
        UiAction to;
    };
    const auto button = [](uint8_t b) { return UiAction::music_control(b); };
    const UiAction slider = UiAction::of(UiAction::MusicVolumeDrag);
    const std::vector<Case> cases = {
        {"left from play: the list at the selected track", 0, kLeft, track(20)},
        {"left from previous: the list at the selected track", 4, kLeft, track(20)},
        {"left", 2, kLeft, button(1)},
        {"right", 1, kRight, button(2)},
        {"right from loop", 3, kRight, button(3)},
        {"right from previous", 4, kRight, button(5)},
        {"right from next", 5, kRight, button(5)},
        {"up from previous", 4, kUp, button(1)},
        {"up from next", 5, kUp, button(2)},
        {"up from the upper row", 1, kUp, button(1)},
        {"down from play", 0, kDown, button(4)},
        {"down from pause", 1, kDown, button(4)},
        {"down from stop", 2, kDown, button(5)},
        {"down from loop", 3, kDown, button(5)},
        {"down from next", 5, kDown, slider},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavFixture f;
        f.on(Screen::Music{});
        // A track that is neither the first nor near the buttons' numbers, so that going left
        // shows it returns to the selected track.
        f.ui->extras_screen->music.selected_track = 20;
        f.ui->extras_screen->music.selected_control = c.from;
        f.ui->focus = SavedFocus::at(kFirstButton + c.from);
        f.press(c.in);
        EXPECT_EQ(f.focused(), c.to);
        if (c.to.code == UiAction::MusicControl) {
            EXPECT_EQ(f.ui->extras_screen->music.selected_control, c.to.byte);
        } else if (c.to.code == UiAction::MusicTrack) {
            // Leaving for the list puts the selected button back to play, also when the press came
            // from button 4.
            EXPECT_EQ(f.ui->extras_screen->music.selected_control, 0u);
        } else {
            // Up from the slider goes back to the button it was reached from.
            EXPECT_EQ(f.ui->extras_screen->music.slider_return_control, c.from);
            f.press(kUp);
            EXPECT_EQ(f.focused(), button(uint8_t(c.from)));
        }
    }
    // Right from a track goes to the selected button and remembers the track.
    NavFixture f;
    f.on(Screen::Music{});
    f.ui->extras_screen->music.selected_control = 2;
    f.ui->focus = SavedFocus::at(7);
    f.press(kRight);
    EXPECT_EQ(f.focused(), button(2));
    EXPECT_EQ(f.ui->endings_focus_action, track(7));
}

TEST(ExtrasNavigation, TheVolumeSliderStepsByAHundredthInsideItsRange) {
    NavFixture f;
    f.on(Screen::Music{});
    f.ui->focus = SavedFocus::at(kSlider);
    f.ui->music_volume = 0;
    f.press(kLeft);
    EXPECT_EQ(f.ui->music_volume, 0.0f);
    // One press more than the range holds. The hundredth reaches 1, and the next must stay there
    // instead of giving 1.01.
    for (int k = 1; k <= 101; ++k) {
        f.press(kRight);
        // Compared with a tolerance because 0.01 has no exact binary value and repeated steps can
        // gather rounding. The end of the range is checked exactly after the loop.
        EXPECT_NEAR(f.ui->music_volume, std::min(k, 100) * 0.01f, 1e-5f) << k;
    }
    EXPECT_EQ(f.ui->music_volume, 1.0f);
    // Confirm on the slider is taken and starts no drag.
    EXPECT_TRUE(f.ui->extras_screen->extras_navigate(*f.ui, *f.env.game, *f.env.renderer, 0, 0, true));
    EXPECT_FALSE(f.ui->extras_screen->music.slider_drag);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(kSlider));
}

TEST(ExtrasNavigation, TheMovieRowMovesSidewaysAndLeavesLeftwardsForTheTabs) {
    NavFixture f;
    f.on(Screen::Movies{});
    // With no flag set, row 0 is the one movie listed. The flag of value 1 adds row 1 and the flag
    // of value 2 adds row 2.
    f.env.game->extras_flags = 0;
    ASSERT_EQ(hit_targets(*f.ui, *f.env.game).size(), 1u + 6u);
    f.ui->focus = SavedFocus::at(0);
    f.press(kRight);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(0));
    f.press(kLeft);
    EXPECT_TRUE(f.ui->extras_tab_mode);
    EXPECT_EQ(f.ui->extras_tab, 3u);
    EXPECT_EQ(f.focused(), UiAction::of(UiAction::OpenMovies));

    // Rows 0 and 2 listed: right steps to the listed one, not to the locked row 1.
    f.env.game->extras_flags = 2;
    EXPECT_EQ(available_movies(*f.env.game), (std::vector<uint64_t>{0, 2}));
    f.ui->extras_tab_mode = false;
    f.ui->focus = SavedFocus::at(0);
    f.press(kRight);
    // Row 2 is the second target when row 1 is locked, so the index differs from the row and the
    // action is what tells them apart.
    EXPECT_EQ(f.focused(), UiAction::with_u64(UiAction::PlayMovie, 2));
    f.press(kLeft);
    EXPECT_EQ(f.focused(), UiAction::with_u64(UiAction::PlayMovie, 0));
}

// Positions 0 to 2 are the main endings, 3 to 10 and 11 to 18 are lines of eight columns, and the
// last line starts at 19. Down from 15, column 4, therefore gives 19 + 4 = 23. With column 2 as
// the starting point, columns 1 and 3 are equally near and 3 wins.
TEST(ExtrasNavigation, TheEndingsGridTakesTheNearestSeenEntry) {
    struct Case {
        std::string name;
        std::vector<uint64_t> seen;
        uint64_t from;
        int32_t dx, dy;
        EndingsMove::Kind kind;
        // Read for kMove cases alone; the leave and nothing cases let it default.
        uint64_t to = 0;
    };
    std::vector<uint64_t> all(kEndingRows);
    for (uint64_t p = 0; p < kEndingRows; ++p) all[p] = p;
    // Without the final entry, a move down from column 7 has to settle for 23, where the full set
    // gives 24.
    std::vector<uint64_t> all_but_24(all.begin(), all.end() - 1);
    const std::vector<Case> cases = {
        {"right to the next seen", {3, 10}, 3, 1, 0, EndingsMove::kMove, 10},
        {"left from a line's first entry", {3, 10}, 3, -1, 0, EndingsMove::kLeave},
        {"left to the nearest seen", {3, 10, 2}, 10, -1, 0, EndingsMove::kMove, 3},
        {"left from the first main ending", {0, 1}, 0, -1, 0, EndingsMove::kLeave},
        {"right past the line's last seen", {3, 10, 11}, 10, 1, 0, EndingsMove::kNothing},
        {"up from column 0 to the first main ending", {0, 1, 2, 3}, 3, 0, -1, EndingsMove::kMove, 0},
        {"up from column 3 to the second", {0, 1, 2, 6}, 6, 0, -1, EndingsMove::kMove, 1},
        {"up from column 6 to the third", {0, 1, 2, 9}, 9, 0, -1, EndingsMove::kMove, 2},
        {"up to the nearest seen main ending", {2, 3}, 3, 0, -1, EndingsMove::kMove, 2},
        {"down from the second main ending", all, 1, 0, 1, EndingsMove::kMove, 8},
        {"a tie goes to the larger column", {0, 4, 6}, 0, 0, 1, EndingsMove::kMove, 6},
        {"an empty line is passed over", {3, 19}, 3, 0, 1, EndingsMove::kMove, 19},
        {"down from the last line", {19, 20}, 19, 0, 1, EndingsMove::kNothing},
        {"up from the first line", {0, 3}, 0, 0, -1, EndingsMove::kNothing},
        {"all seen, down from column 7", all, 18, 0, 1, EndingsMove::kMove, 24},
        {"all seen, down from column 5", all, 16, 0, 1, EndingsMove::kMove, 24},
        {"all seen, down from column 4", all, 15, 0, 1, EndingsMove::kMove, 23},
        {"all but the whole run, down from column 7", all_but_24, 18, 0, 1, EndingsMove::kMove, 23},
        {"no direction", {3, 4}, 3, 0, 0, EndingsMove::kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenEndings seen;
        for (uint64_t p : c.seen) seen.set(p);
        // Takes dx before dy, the reverse of navigate and of Input.
        const EndingsMove move = endings_move(seen, c.from, c.dx, c.dy);
        EXPECT_EQ(move.kind, c.kind);
        if (c.kind == EndingsMove::kMove) {
            EXPECT_EQ(move.position, c.to);
        }
    }
}

// Checks that the screen builds its seen set from the game's ending bits and acts on each kind of
// move: new focus, or the tab column.
TEST(ExtrasNavigation, TheEndingsScreenMovesOverTheSeenEndings) {
    NavFixture f;
    f.on(Screen::Endings{});
    // Endings 4 to 9 are unseen, so right from 3 has to pass over all of them to reach 10.
    f.see_endings({3, 10});
    f.ui->focus = SavedFocus::at(3);
    f.press(kRight);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(10));
    f.press(kLeft);
    f.press(kLeft);
    EXPECT_TRUE(f.ui->extras_tab_mode);
    EXPECT_EQ(f.ui->extras_tab, 4u);
    EXPECT_EQ(f.ui->endings_focus_action, UiAction::with_u64(UiAction::Ending, 3));

    // With every ending seen, only the nearest column reaches the whole run.
    f.see_all_endings();
    f.ui->extras_tab_mode = false;
    f.ui->focus = SavedFocus::at(18);
    f.press(kDown);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(24));
    // Position 14 is column 3 of its line, so the nearest entry below is 19 + 3 = 22, and not the
    // whole run.
    f.ui->focus = SavedFocus::at(14);
    f.press(kDown);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(22));

    // Ending 16 seen under its second bit: the entry that shows and takes a click is
    // reached by the pad as well.
    f.see_endings({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23});
    // Ending 16 was left out of the list above, so its first bit, 257, stays clear and bit 250
    // alone makes it count as seen.
    game::bitset_test_and_set(f.env.game->ending_bits, 250);
    ASSERT_TRUE(all_endings_seen(*f.env.game));
    EXPECT_TRUE(ending_seen(*f.env.game, 24));
    // Index 24 can belong to the first tab while endings are still unseen, so the action is
    // checked as well as the index.
    EXPECT_EQ(f.ui->hit_target_action(*f.env.game, 24), UiAction::with_u64(UiAction::Ending, 24));
    f.ui->focus = SavedFocus::at(18);
    f.press(kDown);
    EXPECT_EQ(f.ui->focus, SavedFocus::at(24));
}

// The rectangles decide what a pointer can reach, and their order is what the focus indexes refer
// to.
TEST(ExtrasNavigation, TheMusicRoomsAndMovieListsRectangles) {
    NavFixture f;
    f.on(Screen::Music{});
    auto targets = hit_targets(*f.ui, *f.env.game);
    // Each track keeps an entry even when it is outside the band, so the buttons, slider and tabs
    // have the same indexes at any scroll.
    ASSERT_EQ(targets.size(), kMusicTabs + 6);
    const auto rect = [](const HitTarget& t) { return std::vector<float>{t.x, t.y, t.width, t.height}; };
    EXPECT_EQ(rect(targets[0]), (std::vector<float>{438, 131, 860, 44}));
    EXPECT_EQ(targets[0].action, track(0));
    // Track 14 is the last inside the band; track 15 starts below it and keeps its place
    // with no height.
    EXPECT_EQ(rect(targets[14]), (std::vector<float>{438, 957, 860, 44}));
    // Track 15 would start at 131 + 15 * 59 = 1016, past the band's end, so its top is held at
    // 1014.
    EXPECT_EQ(rect(targets[15]), (std::vector<float>{438, 1014, 860, 0}));
    EXPECT_EQ(rect(targets[kFirstButton + 3]), (std::vector<float>{1672, 576, 88, 80}));
    EXPECT_EQ(targets[kFirstButton + 3].action, UiAction::music_control(3));
    // This is 80 to the left of button 3 and 80 below it, which puts it in the lower row under
    // button 2.
    EXPECT_EQ(rect(targets[kFirstButton + 5]), (std::vector<float>{1592, 656, 88, 80}));
    EXPECT_EQ(rect(targets[kSlider]), (std::vector<float>{1376, 768, 448, 72}));
    EXPECT_EQ(targets[kMusicTabs].action, UiAction::of(UiAction::OpenGallery));

    // Scrolled by 100.7 (100 whole units): track 0 is gone above the band, track 1 cut.
    f.ui->extras_screen->extras_list.scroll = 100.7f;
    // The targets are a copy for one state and have to be fetched again after each change of
    // scroll or screen.
    targets = hit_targets(*f.ui, *f.env.game);
    EXPECT_EQ(targets[0].height, 0.0f);
    // Track 1 would span 131 + 59 - 100 = 90 to 134. The band starts at 109, so 25 units are left;
    // with the unrounded scroll it would be 24.3.
    EXPECT_EQ(rect(targets[1]), (std::vector<float>{438, 109, 860, 25}));

    // Movies: the listed rows side by side, then the tabs.
    f.on(Screen::Movies{});
    f.env.game->extras_flags = 3;
    targets = hit_targets(*f.ui, *f.env.game);
    ASSERT_EQ(targets.size(), 3u + 6u);
    EXPECT_EQ(rect(targets[2]), (std::vector<float>{864, 104, 248, 144}));
    EXPECT_EQ(targets[2].action, UiAction::with_u64(UiAction::PlayMovie, 2));
    EXPECT_EQ(targets[3].action, UiAction::of(UiAction::OpenGallery));
}

}  // namespace
}  // namespace extras_nav_test
}  // namespace ostrel::ui
