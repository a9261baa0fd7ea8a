/*
 * Tests what enter_extras_screen does depending on where the user comes from. Entered from the
 * title, the target becomes the current screen at once and the title stays on the stack; entered
 * from another extras screen, the change is only left pending. The other tests check the starting
 * focus for a pad user and the gallery's scroll position on a second visit.
 */
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {
namespace {

using test::UiFixture;

TEST(UiExtrasEntry, PushedFromElsewhereCrossFadedBetweenAndNothingOnItself) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ui.screen = Screen::Title{};
    ui.extras_screen->enter_extras_screen(ui, game, Screen::Music{});
    EXPECT_TRUE(ui.screen.is<Screen::Music>());
    EXPECT_EQ(ui.screen_stack.size(), 1u);
    EXPECT_EQ(ui.extras_tab, 1u);
    EXPECT_TRUE(ui.extras_tab_mode);
    // A pointer user gets no focus.
    EXPECT_FALSE(ui.focus.present);

    // Set once for both blocks, so their order matters: entering the same screen must leave 3,
    // then the switch to the movies must clear it.
    ui.extras_screen->music.playing = 3;
    {
        log::ScopedCapture capture;
        ui.extras_screen->enter_extras_screen(ui, game, Screen::Music{});
        EXPECT_TRUE(game::test::played_system_sounds(capture).empty());
        EXPECT_FALSE(ui.pending_change);
        EXPECT_EQ(ui.extras_screen->music.playing, 3u);
    }
    {
        log::ScopedCapture capture;
        ui.extras_screen->enter_extras_screen(ui, game, Screen::Movies{});
        EXPECT_EQ(game::test::played_system_sounds(capture), std::vector<uint64_t>{1});
        EXPECT_EQ(ui.pending_change, Screen{Screen::Movies{}});
        EXPECT_FALSE(ui.extras_screen->music.playing);
        // The music stops at the call, but the screen stays until the pending change is carried
        // out.
        EXPECT_TRUE(ui.screen.is<Screen::Music>());
    }
}

TEST(UiExtrasEntry, APadUserGetsTheTabFocused) {
    UiFixture f;
    Ui& ui = *f.ui;
    ui.screen = Screen::Title{};
    // Set before entering, since the first test enters without it and gets no focus.
    ui.input.cursor_moved = true;
    ui.extras_screen->enter_extras_screen(ui, *f.env.game, Screen::Endings{});
    // The endings list keeps its 24 rows before the tab column; the endings tab is row 4.
    EXPECT_EQ(ui.focus, SavedFocus::at(24 + 4));
}

TEST(UiExtrasEntry, TheGalleryOpensAtItsTopEveryTime) {
    UiFixture f;
    Ui& ui = *f.ui;
    game::Game& game = *f.env.game;
    ui.screen = Screen::Title{};
    ui.extras_screen->enter_extras_screen(ui, game, Screen::Gallery{});
    // Scrolled down seven rows, then left for the title.
    ui.extras_screen->gallery.scroll = 7 * 139.0f;
    ui.extras_screen->gallery.first_row = 7;
    // Back on the title, the next call is a fresh entry, not a repeat on the current screen.
    ui.pop_screen();
    ASSERT_TRUE(ui.screen.is<Screen::Title>());
    ui.extras_screen->enter_extras_screen(ui, game, Screen::Gallery{});
    EXPECT_EQ(ui.extras_screen->gallery.scroll, 0.0f);
    EXPECT_EQ(ui.extras_screen->gallery.first_row, 0u);
    EXPECT_EQ(ui.extras_screen->extras_scroll_value(ui), 0.0f);
}

}  // namespace
}  // namespace ostrel::ui
