#pragma once
// The archive page on the orvain sample: entered as the title's extras enter it and
// stepped by whole frames of the screens' update.

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/game.hpp"
#include "testing/orvain_archive_figures_fixture.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/archive/archive.hpp"

namespace ostrel::ui::archive_test {

inline constexpr uint8_t kChoosing = 6, kList = 8;

struct ArchiveFixture {
    // The harness's game reads no title tables: the figures are the fixture's rows.
    ArchiveFixture() { game().assets->title_tables.orvain_archive_figures = testing::fixture_orvain_archive_figures(); }

    test::UiFixture f{2};
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }
    OrvainArchive& a() { return ui().orvain->archive; }
    OrvainUiObject& object(int32_t i) { return ui().orvain->objects.objects[size_t(i)]; }

    // Unlock flag n (G130 + n / 16, bit n % 16).
    void set_flag(uint32_t n, bool on = true) {
        const std::string var = fmt::format("G{:03}", 130 + n / 16);
        const int32_t word = game().var(var);
        const int32_t bit = int32_t(1) << (n % 16);
        game().set_var(var, on ? word | bit : word & ~bit);
    }
    // What the sample's UNLK scene sets: every flag the extras test.
    void unlock_all() {
        game().set_var("G138", 0x7F);
        game().set_var("G134", 0x302);
        game().set_var("G142", 0x4000);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) ui().update(game(), renderer(), OrvainUi::kStepMs);
    }
    // Steps until the page is in `state`; false when it is not within `limit` steps.
    bool step_until(uint8_t state, int limit = 200) {
        for (int i = 0; i < limit && a().archive_state != state; ++i) step();
        return a().archive_state == state;
    }
    // Entered and faded in to its entries.
    void enter(int32_t mode = 0) {
        OrvainArchive::enter(ui(), game(), false, mode);
        ASSERT_TRUE(step_until(mode == 1 ? kList : kChoosing));
    }
    void press(uint32_t button, bool repeat = false) {
        f.pad(button, true, repeat);
        if (!repeat) f.pad(button, false);
        step();
    }
    // The list of `entry` open, faded in.
    void open_list(int32_t entry) {
        a().archive_entry = entry;
        press(kPadConfirm);
        ASSERT_TRUE(step_until(kList));
    }
};

}  // namespace ostrel::ui::archive_test
