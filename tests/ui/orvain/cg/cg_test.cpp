// The second title's CG gallery: its fixed tables, which pictures a player may see, and
// the page's steps (opening, browsing and page turns, the picture view with its variant
// turns, zoom, fills and pans, leaving with the title music).

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/staging/image_seen.hpp"
#include "sound/sound_system.hpp"
#include "testing/music_request.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/pad.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/cg/cg.hpp"

namespace ostrel::ui {
namespace cg_test {
namespace {

// One update of this length is one page step. The step counts in the tests below rely on that.
constexpr float kStep = OrvainUi::kStepMs;
constexpr int32_t kFirstCell = 245;
// Page states: opening, browsing, leaving, picture in, viewing, variant fade, picture
// out, page in, page out.
constexpr uint32_t kOpening = 1, kBrowsing = 2, kImageIn = 4, kViewing = 5, kVariantFade = 6, kImageOut = 7,
                   kPageIn = 8, kPageOut = 9;
// Images of the orvain sample's archives, and one it lacks.
constexpr const char* kPresent = "IMG0003";
constexpr const char* kOther = "IMG0002";
constexpr const char* kMissing = "IMG0999";

// Reads the system sounds back from the log, so the capture must be alive before the action whose
// sounds are wanted.
std::vector<uint64_t> played(log::ScopedCapture& capture) { return game::test::played_system_sounds(capture); }

size_t warnings(log::ScopedCapture& capture, std::string_view prefix) {
    size_t n = 0;
    for (const auto& r : capture.capture().records()) n += r.level == log::Level::Warn && r.message.starts_with(prefix);
    return n;
}

// Every cell holds one 640 x 360 picture of the sample; every unlock flag is set unless a
// test clears them.
struct CgFixture {
    // The last page gets a single cell, the others 20. With the all-unlock flags set, a variant
    // shows as soon as its image is in the archives, so tests lock a cell by naming a missing
    // image.
    CgFixture() {
        OrvainCgCells cells(OrvainCg::kPages);
        for (size_t p = 0; p < cells.size(); ++p)
            cells[p].assign(p + 1 < cells.size() ? 20 : 1, {OrvainCgVariant{kPresent, 640, 360, 0}});
        tables().orvain_cg_cells = std::move(cells);
        set_all_flags(true);
    }
    TitleTables& tables() { return game().assets->title_tables; }
    // A reference into the live table with no range check; page 20 has cell 0 and no other. Change
    // a cell before open() or browse(), since opening is what builds the visibility lists from the
    // table.
    std::vector<OrvainCgVariant>& cell(int32_t page, int32_t c) {
        return (*tables().orvain_cg_cells)[size_t(page)][size_t(c)];
    }
    // The flags of the all-unlock set live in G134, G138 and G142.
    void set_all_flags(bool on) {
        // 0x302 is bits 1, 8 and 9, 0x7F is bits 0 to 6 and 0x4000 is bit 14. Each call overwrites
        // the three variables whole, so other bits in them are lost.
        game().set_var("G134", on ? 0x302 : 0);
        game().set_var("G138", on ? 0x7F : 0);
        game().set_var("G142", on ? 0x4000 : 0);
    }
    void open() { OrvainCg::open(ui(), game(), renderer()); }
    // Opened and faded in on `page`, the focus on `cell`.
    void browse(int32_t page = 0, int32_t cell = 0) {
        // Opening keeps the page but puts the focus back on cell 0, so the page is set before
        // open() and the focus after it. A failed ASSERT returns from this helper alone; the
        // calling test carries on.
        g().cg_page = page;
        open();
        ASSERT_TRUE(step_until(kBrowsing));
        g().cg_cell = cell, g().column = cell % 5, g().row = cell / 5;
    }
    // The picture of the focused cell opened and faded in.
    void view() {
        press(kPadConfirm);
        ASSERT_TRUE(step_until(kViewing));
    }
    // Each pass hands over exactly one step's time, so n is a count of page steps.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) ui().update(game(), renderer(), kStep);
    }
    // The state is tested before each step, so none is taken when the page is already there. The
    // limit turns a state that never comes into a failed check, not a hang.
    bool step_until(uint32_t state, int limit = 400) {
        for (int i = 0; i < limit && g().cg_state != state; ++i) step();
        return g().cg_state == state;
    }
    // Down and up both arrive before the single step, so the page sees a press but not a held
    // button. Tests that need a button held call f.pad themselves. The repeat flag marks the press
    // as an automatic repeat.
    void press(uint32_t button, bool repeat = false) {
        f.pad(button, true, repeat);
        f.pad(button, false);
        step();
    }
    // Turns 640 x 448 layout units into 1920 x 1080 pixels: (300, 200) becomes (900, 482.1).
    void point(Point2 layout) { ui().on_pointer_moved(game(), layout[0] * 3.0f, layout[1] * 1080.0f / 448.0f); }
    // The pointer is moved before the touch so that the touch lands on the target, and it lifts at
    // the same spot, which keeps the touch from counting as a swipe.
    void tap(Point2 layout) {
        point(layout);
        ui().on_touch_down(game(), renderer());
        step(4);
        ui().on_touch_up(game(), renderer());
        step();
    }
    // The steps between the events let the page see the touch at its start and again at its end
    // while still down. The difference between the two is the swipe.
    void stroke(Point2 from, Point2 to) {
        point(from);
        ui().on_touch_down(game(), renderer());
        step();
        point(to);
        step();
        ui().on_touch_up(game(), renderer());
        step();
    }
    // A point near the middle of the cell, in layout units. Cell 7 is column 2, row 1: 18.67 +
    // 245.34 + 60 = 324.01 across and 47.29 + 87.11 + 45 = 179.4 down.
    static Point2 on_cell(int32_t c) {
        return {18.67f + 122.67f * float(c % 5) + 60, 47.29f + 87.11f * float(c / 5) + 45};
    }

    OrvainCg& g() { return ui().orvain->cg; }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    test::UiFixture f{2};
};

// ---------------------------------------------------------------- tables

TEST(OrvainCg, EachThumbnailPartBelongsToExactlyOneCell) {
    // 20 pages of 20 cells and one more make 401, and 3656 to 4056 is 401 ids. Each id found once
    // in a set of 401 leaves no room for a repeated or foreign id.
    std::multiset<uint16_t> used(kCgCellParts.begin(), kCgCellParts.begin() + 401);
    for (uint16_t id = 3656; id <= 4056; ++id) EXPECT_EQ(used.count(id), 1u) << id;
    EXPECT_EQ(used.size(), 401u);
    EXPECT_TRUE(std::all_of(kCgCellParts.begin() + 401, kCgCellParts.end(), [](uint16_t id) { return id == 0; }));
    EXPECT_EQ(kCgPageCellCounts[0], 20);
    EXPECT_EQ(kCgPageCellCounts[20], 1);
}

TEST(OrvainCg, CellDelaysFollowTheTurnDirection) {
    struct Case {
        uint32_t code;
        int32_t cell;
        float delay;
    };
    // Cell 19 is column 4 of row 3, the corner opposite cell 0, so code 2 reverses the order of
    // code 0: the cell that waited 2.0 now goes first. Codes 9 and 12 give cell 7 the same delay.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 19, 2.0f}, Case{2, 0, 2.0f}, Case{3, 2, 0.4f}, Case{8, 19, 0},
                          Case{9, 7, 0.8f}, Case{12, 7, 0.8f}, Case{5, 6, 1.4f}}) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " cell " << c.cell);
        EXPECT_NEAR(cg_cell_delay(c.code, c.cell), c.delay, 1e-6f);
    }
}

TEST(OrvainCg, PageGlyphsRunInTwoRowsOfTheNumberSheet) {
    using Rect = std::array<float, 4>;
    // Each glyph is 80 x 64 and the next starts 104 further on: glyph 10 is at 16 + 10 x 104 =
    // 1056. Glyph 11 begins the second row, so glyph 20 is at 16 + 9 x 104 = 952.
    EXPECT_EQ(kCgPageGlyphs[0], (Rect{16, 24, 96, 88}));
    EXPECT_EQ(kCgPageGlyphs[10], (Rect{1056, 24, 1136, 88}));
    EXPECT_EQ(kCgPageGlyphs[11], (Rect{16, 128, 96, 192}));
    EXPECT_EQ(kCgPageGlyphs[20], (Rect{952, 128, 1032, 192}));
}

TEST(OrvainCg, UnlockNumbersAreImgAndFourDecimalCharacters) {
    struct Case {
        const char* name;
        std::optional<uint32_t> number;
    };
    // The prefix matches in either case and exactly four characters must follow. A leading plus
    // counts as one of the four, so img+184 gives 184, while a minus, a letter, or three or five
    // digits give nothing.
    for (const Case& c : {Case{"IMG0184", 184}, Case{"img+184", 184}, Case{"ImG9999", 9999}, Case{"IMG-123", {}},
                          Case{"IMG12a4", {}}, Case{"IMG018", {}}, Case{"IMG01845", {}}, Case{"PIC0184", {}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cg_unlock_number(c.name), c.number);
    }
}

// ---------------------------------------------------------------- visibility

TEST(OrvainCg, AVariantShowsByArchiveThenAllFlagsThenItsUnlockRowThenItsSeenBit) {
    struct Case {
        const char* what;
        const char* name;
        bool all_flags;
        std::optional<bool> row_flag;  // none: no unlock row; else flag 5, set or clear
        bool seen;
        bool visible;
    };
    // Each case settles at one rule and keeps the later ones from deciding. The fourth matters
    // most: a row whose flag is clear hides the picture even though it has been seen.
    const Case cases[] = {
        {"missing from the archives", kMissing, true, {}, false, false},
        {"every flag set", kOther, true, {}, false, true},
        {"its row's flag set, unseen", kPresent, false, true, false, true},
        {"its row's flag clear, seen", kPresent, false, false, true, false},
        {"no row, seen", kOther, false, {}, true, true},
        {"no row, unseen", kOther, false, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgFixture x;
        x.set_all_flags(c.all_flags);
        // Without a row of its own the variant still meets a table that is not empty: its one row
        // is for number 101, which matches neither sample image. Flag 5 is read from bit 5 of
        // G130, set on the next line.
        x.tables().orvain_cg_unlock.emplace(OrvainCgUnlock{{c.row_flag ? *cg_unlock_number(c.name) : 101, {5}}});
        x.game().set_var("G130", c.row_flag.value_or(false) ? 1 << 5 : 0);
        if (c.seen) x.game().mark_image_seen(c.name);
        // Guards the setup: the two sample images must have a seen record and the missing one must
        // not, or the cases would pass for the wrong reason.
        ASSERT_EQ(game::PersistentRecords::image_seen_id(x.game(), c.name).has_value(), c.name != kMissing);
        // The variant sits between two the player never sees.
        const std::vector<OrvainCgVariant> variants{{kMissing, 8, 8, 0}, {c.name, 8, 8, 0}, {kMissing, 8, 8, 0}};
        // The leftover 7 shows that the list is replaced and not added to.
        std::vector<uint32_t> shown{7};
        orvain_cg_cell_visible(variants, x.game(), shown);
        // The list holds indexes into the cell's variants, not a running count, so the middle
        // variant is 1 although it is the first one shown.
        EXPECT_EQ(shown, c.visible ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    }
}

TEST(OrvainCg, OpeningBuildsTheListsAndFadesInOnThePageLastShown) {
    CgFixture x;
    // The missing image takes index 0, so this cell's list should be 1 and 2. Its flat index is 2
    // x 20 + 3 = 43.
    x.cell(2, 3) = {{kMissing, 8, 8, 0}, {kPresent, 8, 8, 1}, {kOther, 8, 8, 0}};
    x.tables().orvain_cg_cells->at(20).clear();  // a page the table lacks: locked
    x.g().cg_page = 2;
    x.g().cg_cell = 7;
    x.open();
    OrvainCg& g = x.g();
    EXPECT_EQ(x.ui().orvain->page, kOrvainCgPage);
    EXPECT_TRUE(x.ui().screen.is<Screen::OrvainUi>());
    EXPECT_TRUE(x.ui().screen_stack.empty());
    EXPECT_EQ(g.cg_state, kOpening);
    EXPECT_EQ(g.cg_page, 2);
    EXPECT_EQ(g.cg_cell, 0);
    // 21 pages x 20 places. The last page uses one of its places, and the lists exist for the rest
    // too.
    ASSERT_EQ(g.cg_visible.size(), 420u);
    EXPECT_EQ(g.cg_visible[43], (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(g.cg_visible[0], (std::vector<uint32_t>{0}));
    EXPECT_TRUE(g.cg_visible[400].empty());
    for (int32_t n = 0; n < 20; ++n) {
        // Twenty objects from 245 on stand for the shown page's cells, 122.67 units apart across.
        // They are placed at once but stay inactive until the fade is over.
        const OrvainUiObject& o = x.ui().orvain->objects.objects[size_t(kFirstCell + n)];
        EXPECT_EQ(o.group, 20);
        EXPECT_EQ(o.pos[0], (std::array<float, 5>{18.666668f, 141.33334f, 264, 386.66666f, 509.33334f})[size_t(n % 5)]);
        EXPECT_FALSE(o.flags & kObjActive);
    }
    // 0.0168 a step: 60 steps to the grid.
    x.step(59);
    EXPECT_EQ(g.cg_state, kOpening);
    EXPECT_FLOAT_EQ(g.grid_alpha, g.page_fade);
    // 59 steps reach 0.9912; the 60th passes 1 at 1.008, is held at 1 and changes the state.
    x.step();
    EXPECT_EQ(g.cg_state, kBrowsing);
    EXPECT_EQ(g.grid_alpha, 1.0f);
    EXPECT_TRUE(x.ui().orvain->objects.objects[kFirstCell + 19].flags & kObjActive);
}

// ---------------------------------------------------------------- browsing

TEST(OrvainCg, DirectionsMoveInsideThePageAndTurnPagesAtItsEdges) {
    struct Case {
        const char* what;
        int32_t page, cell;
        uint32_t button;
        bool repeat;
        int32_t to_page, to_cell;
        uint32_t code;  // the turn's direction code once the page is in; 0: no turn
        std::vector<uint64_t> sounds;
    };
    // A move off the page keeps the column: up from cell 2 lands on 2 + 15 = 17, and a repeated
    // press stays put. Left and right run on through the rows, 10 to 9 and 4 to 5. Page 20 has
    // just cell 0, so a turn that would land elsewhere on it ends there and plays sound 2 as well.
    const Case cases[] = {
        {"up on row 0 repeated", 3, 2, kPadUp, true, 3, 2, 0, {}},
        {"up on row 0", 3, 2, kPadUp, false, 2, 17, 7, {0}},
        {"up on row 1", 3, 7, kPadUp, true, 3, 2, 0, {2}},
        {"left on cell 0", 3, 0, kPadLeft, false, 2, 19, 5, {0}},
        {"left on column 0 of row 2", 3, 10, kPadLeft, false, 3, 9, 0, {2}},
        {"right on column 4", 3, 4, kPadRight, false, 3, 5, 0, {2}},
        {"right from page 20", 20, 0, kPadRight, false, 0, 0, 3, {0}},
        {"down into page 20", 19, 18, kPadDown, false, 20, 0, 9, {0, 2}},
        {"up from page 0 lands on page 20's only cell", 0, 1, kPadUp, false, 20, 0, 7, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgFixture x;
        x.browse(c.page, c.cell);
        // Starts after browse(), so the sounds of opening the page are not counted, and stays
        // alive through the turn, so a sound made when the new page settles is.
        log::ScopedCapture capture;
        x.press(c.button, c.repeat);
        if (c.code) {
            ASSERT_EQ(x.g().cg_state, kPageOut);
            ASSERT_TRUE(x.step_until(kBrowsing));
        }
        EXPECT_EQ(played(capture), c.sounds);
        EXPECT_EQ(x.g().cg_page, c.to_page);
        EXPECT_EQ(x.g().cg_cell, c.to_cell);
        // Column and row are stored beside the cell and must still name the same place after each
        // move or turn.
        EXPECT_EQ(x.g().column + 5 * x.g().row, c.to_cell);
        EXPECT_EQ(x.g().spare_page, c.to_page);
        if (c.code) {
            EXPECT_EQ(x.g().turn_code, c.code);
        }
    }
}

TEST(OrvainCg, ShouldersAndSwipesTurnPagesKeepingTheFocusedPlace) {
    struct Case {
        const char* what;
        std::optional<uint32_t> button;
        Point2 from, to;  // a stroke when there is no button
        int32_t to_page;
        uint32_t code;
    };
    // R2 goes back a page just as L1 does. Left and up swipes go forward, right and down swipes go
    // back, and each swipe direction has its own turn code even where the target page is the same.
    const Case cases[] = {
        {"R1", kPadR1, {}, {}, 6, 3},
        {"L1", kPadL1, {}, {}, 4, 5},
        {"R2", kPadR2, {}, {}, 4, 5},
        {"swipe left", {}, {400, 200}, {300, 200}, 6, 3},
        {"swipe up", {}, {300, 300}, {300, 200}, 6, 9},
        {"swipe right", {}, {300, 200}, {400, 200}, 4, 5},
        {"swipe down", {}, {300, 200}, {300, 300}, 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgFixture x;
        x.browse(5, 8);
        if (c.button)
            x.press(*c.button);
        else
            x.stroke(c.from, c.to);
        ASSERT_TRUE(x.step_until(kBrowsing));
        EXPECT_EQ(x.g().cg_page, c.to_page);
        // Unlike a turn made by moving off the edge, the focus stays on the same cell number.
        EXPECT_EQ(x.g().cg_cell, 8);
        EXPECT_EQ(x.g().turn_code, c.code);
    }
}

TEST(OrvainCg, ATapMovesTheFocusAndASecondTapOpensTheCell) {
    CgFixture x;
    x.browse(0, 0);
    {
        // A capture of its own, so that the second tap's list does not begin with the first tap's
        // sound.
        log::ScopedCapture capture;
        x.tap(CgFixture::on_cell(7));
        EXPECT_EQ(played(capture), std::vector<uint64_t>{2});
    }
    EXPECT_EQ(x.g().cg_cell, 7);
    EXPECT_EQ(x.g().cg_state, kBrowsing);
    log::ScopedCapture capture;
    x.tap(CgFixture::on_cell(7));
    EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
    EXPECT_EQ(x.g().cg_state, kImageIn);
    EXPECT_TRUE(x.g().viewing);
}

TEST(OrvainCg, ALockedCellDoesNotOpenAndInputDuringFadesChangesNothing) {
    CgFixture x;
    // The archive check comes before the flags, so this cell is locked although the all-unlock
    // flags are set.
    x.cell(0, 0) = {{kMissing, 8, 8, 0}};
    x.browse(0, 0);
    x.press(kPadConfirm);
    EXPECT_EQ(x.g().cg_state, kBrowsing);
    EXPECT_FALSE(x.g().viewing);

    x.g().cg_cell = 1, x.g().column = 1;
    x.press(kPadConfirm);
    ASSERT_EQ(x.g().cg_state, kImageIn);
    const int32_t variant = x.g().cg_variant;
    // Each press also takes a step, so the picture is still fading in after both. A press that got
    // through would show as another variant or state.
    x.press(kPadConfirm);
    x.press(kPadCancel);
    EXPECT_EQ(x.g().cg_state, kImageIn);
    EXPECT_EQ(x.g().cg_variant, variant);

    ASSERT_TRUE(x.step_until(kViewing));
    x.press(kPadCancel);
    ASSERT_TRUE(x.step_until(kBrowsing));
    x.press(kPadR1);
    ASSERT_EQ(x.g().cg_state, kPageOut);
    // Had either press been kept for later, the page would end on 2 or 0 instead of 1.
    x.press(kPadR1);
    x.press(kPadL1);
    ASSERT_TRUE(x.step_until(kBrowsing));
    EXPECT_EQ(x.g().cg_page, 1);
}

// ---------------------------------------------------------------- the picture view

TEST(OrvainCg, PagingPastEitherEndOfTheVariantsClosesThePicture) {
    CgFixture x;
    x.cell(0, 0) = {{kPresent, 640, 360, 0}, {kOther, 640, 360, 0}};
    x.browse(0, 0);
    x.view();
    EXPECT_EQ(x.g().cg_variant, 0);
    x.press(kPadConfirm);
    EXPECT_EQ(x.g().cg_state, kVariantFade);
    EXPECT_EQ(x.g().cg_variant, 1);
    ASSERT_TRUE(x.step_until(kViewing));
    // The second confirm is already on the last variant, so it closes the picture instead of
    // wrapping round to the first.
    x.press(kPadConfirm);
    EXPECT_EQ(x.g().cg_state, kImageOut);
    ASSERT_TRUE(x.step_until(kBrowsing));
    EXPECT_FALSE(x.g().viewing);

    // Back from the first variant: a right swipe.
    x.view();
    x.stroke({300, 200}, {400, 200});
    EXPECT_EQ(x.g().cg_state, kImageOut);
    // L1 on the first variant without a swipe stays.
    CgFixture y;
    y.browse(0, 0);
    y.view();
    // A button and a swipe differ here: at the first variant the right swipe closes the picture,
    // while L1 does nothing.
    y.press(kPadL1);
    EXPECT_EQ(y.g().cg_state, kViewing);
}

TEST(OrvainCg, TurningMakesTheOldPictureTheZoomSourceAndTheCrossFadeReleasesIt) {
    CgFixture x;
    x.cell(0, 0) = {{kPresent, 640, 360, 0}, {kOther, 1920, 1080, 0}};
    x.browse(0, 0);
    x.view();
    OrvainCg& g = x.g();
    const render::SharedTexture old_picture = x.renderer().white();
    // Puts a known texture in the slot in use, so that its move to the zoom source and its release
    // can be followed by pointer.
    g.cg_images[g.current_slot] = old_picture;
    const uint32_t slot = g.current_slot;
    const OrvainCgView old_view = g.cg_viewport;
    log::ScopedCapture capture;
    // Called directly, with no step in between, so the cross-fade is still exactly 1 when it is
    // checked.
    OrvainCg::turn_page(x.ui(), x.game(), x.renderer(), 1);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{0});
    ASSERT_TRUE(g.cg_zoom_source);
    EXPECT_EQ(g.cg_zoom_source->texture, old_picture);
    EXPECT_EQ(g.cg_zoom_source->view.zoom, old_view.zoom);
    EXPECT_EQ(g.cg_zoom_source->view.centre, old_view.centre);
    EXPECT_EQ(g.cg_zoom_source->variant, 0);
    // The two image slots swap roles at each turn: the new picture goes into the other slot while
    // the old one keeps its own until the fade ends.
    EXPECT_EQ(g.current_slot, slot ^ 1);
    EXPECT_EQ(g.crossfade, 1.0f);
    // The new size: fit 1 with the picture filling the screen.
    EXPECT_EQ(g.cg_viewport.fit_zoom, 1.0f);
    EXPECT_EQ(g.cg_viewport.centre, (std::array<float, 2>{0, 0}));
    x.step();
    EXPECT_FLOAT_EQ(g.crossfade, 1 - 0.035f);
    // 28 steps of 0.035 make 0.98, so 0.02 is left and the old picture must still be held. The
    // 29th step passes 0, holds the value there and releases the slot and the zoom source
    // together.
    x.step(27);
    EXPECT_EQ(g.cg_state, kVariantFade);
    EXPECT_EQ(g.cg_images[slot], old_picture);
    x.step();
    EXPECT_EQ(g.cg_state, kViewing);
    EXPECT_EQ(g.crossfade, 0.0f);
    EXPECT_EQ(g.cg_images[slot], nullptr);
    EXPECT_FALSE(g.cg_zoom_source);
}

TEST(OrvainCg, HeldZoomButtonsStopAtTwoAndAtTheFitZoom) {
    CgFixture x;
    x.cell(0, 0) = {{kPresent, 3840, 2160, 0}};
    x.browse(0, 0);
    x.view();
    OrvainCgView& v = x.g().cg_viewport;
    EXPECT_FLOAT_EQ(v.fit_zoom, 0.5f);
    EXPECT_FLOAT_EQ(v.zoom, 0.5f);
    // Held down with no release, so each step zooms. 50 steps give 0.5 + 0.7 = 1.2, and 150 more
    // would reach 3.3 without the stop at 2.
    x.f.pad(kPadButton6, true);
    x.step(50);
    EXPECT_NEAR(v.zoom, 0.5f + 50 * 0.014f, 1e-4f);
    x.step(150);
    EXPECT_EQ(v.zoom, 2.0f);
    x.f.pad(kPadButton6, false);
    x.f.pad(kPadButton7, true);
    // From 2 to 0.5 takes about 108 steps of 0.014, so 200 run well past the point where the zoom
    // must stop.
    x.step(200);
    EXPECT_EQ(v.zoom, 0.5f);
    x.f.pad(kPadButton7, false);
    // The zoom axis past its dead zone: (128 - 40) x 0.00035 a step.
    x.ui().input.right_stick_y = 128;
    x.step();
    EXPECT_NEAR(v.zoom, 0.5f + 88 * 0.00035f, 1e-6f);
}

TEST(OrvainCg, SelectTogglesTheTwoFillsAndR3ResetsTheView) {
    CgFixture x;
    x.cell(0, 0) = {{kPresent, 960, 1080, 0}};  // portrait: the width fill first
    x.browse(0, 0);
    x.view();
    OrvainCgView& v = x.g().cg_viewport;
    EXPECT_EQ(v.fit_zoom, 1.0f);
    std::vector<float> zooms;
    for (int i = 0; i < 3; ++i) x.press(kPadSelect), zooms.push_back(v.zoom);
    // The height already fills at 1, so the first press goes to the width fill, 1920 / 960 = 2,
    // and each later press switches to the other.
    EXPECT_EQ(zooms, (std::vector<float>{2, 1, 2}));
    // Moves the pan off centre while the zoom is 2, so that the reset has both values to restore.
    // Half the limit is the centred position.
    v.pan = {-5, -5};
    log::ScopedCapture capture;
    x.press(kPadR3);
    EXPECT_EQ(played(capture), std::vector<uint64_t>{2});
    EXPECT_EQ(v.zoom, 1.0f);
    EXPECT_EQ(v.pan, (std::array<float, 2>{v.pan_limit[0] / 2, v.pan_limit[1] / 2}));
}

TEST(OrvainCg, ADragPansByThePointerOverTheZoomWithinTheLimits) {
    CgFixture x;
    x.cell(0, 0) = {{kPresent, 3840, 2160, 0}};
    x.browse(0, 0);
    x.view();
    OrvainCgView& v = x.g().cg_viewport;
    EXPECT_FLOAT_EQ(v.pan_limit[0], -1920.0f);
    // Starts away from 0 so that there is room to move both ways before a limit is met.
    v.pan = {-100, -100};
    x.point({300, 200});
    x.ui().on_touch_down(x.game(), x.renderer());
    x.step();
    x.point({320, 190});
    x.step();
    // Pointer travel is divided by the zoom: 20 units right at zoom 0.5 add 40, giving -60, and 10
    // units up take off 20, giving -120.
    EXPECT_FLOAT_EQ(v.pan[0], -100 + 20 / 0.5f);
    EXPECT_FLOAT_EQ(v.pan[1], -100 - 10 / 0.5f);
    x.point({400, 100});
    x.step();
    // 80 more units across would bring the pan to -60 + 160 = 100, past the limit of 0. The
    // vertical pan goes to -300, inside its own limit.
    EXPECT_EQ(v.pan[0], 0.0f);  // clamped at 0
    EXPECT_FLOAT_EQ(v.pan[1], -100 - 100 / 0.5f);
    x.ui().on_touch_up(x.game(), x.renderer());
}

TEST(OrvainCg, LeavingStartsTheTitleMusicOnlyWhenItIsNotAlreadyOn) {
    struct Case {
        const char* what;
        bool all_flags;
        std::optional<int32_t> playing, loading;
        int32_t started;  // the track asked for, or 0
    };
    // The flags choose the track, 65 without them and 42 with them. A track that is playing or
    // still loading counts as on if it is the one wanted; a different one does not.
    const Case cases[] = {
        {"nothing on", false, {}, {}, 65},       {"every flag set", true, {}, {}, 42},
        {"another track on", false, 12, {}, 65}, {"already playing", false, 65, {}, 0},
        {"already loading", true, {}, 42, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgFixture x;
        x.set_all_flags(c.all_flags);
        x.browse(0, 0);
        sound::SoundSystem& s = *x.game().sound;
        // Both the playing and the pending track are cleared, so that what opening the gallery did
        // to the music cannot sway the case.
        s.bgm = {};
        s.pending_bgm = {};
        if (c.playing) s.bgm.state = sound::BgmState::Whole, s.bgm.bgm_id = *c.playing;
        if (c.loading) s.pending_bgm.state = sound::BgmRequestState::Loading, s.pending_bgm.bgm_id = *c.loading;
        log::ScopedCapture capture(log::Level::Warn);
        // The counter is compared as a difference, because requests made before leaving have
        // already raised it.
        const uint64_t requests = s.music_request_counter;
        x.press(kPadCancel);
        // State 0 is the closed page. By then the title screen is back and the cells' objects have
        // let go of their sprites.
        ASSERT_TRUE(x.step_until(0));
        EXPECT_EQ(x.ui().orvain->page, kOrvainNoPage);
        EXPECT_EQ(x.ui().orvain->title.state, 46);
        EXPECT_TRUE(x.ui().screen.is<Screen::Title>());
        EXPECT_EQ(x.ui().orvain->objects.objects[kFirstCell].sprites, nullptr);
        EXPECT_EQ(s.music_request_counter - requests, c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(testing::requested_music(s), c.started);
        }
        EXPECT_EQ(warnings(capture, "MPLY "), 0u);
    }
}

TEST(OrvainCg, OpenCellImageGivesNoneOutOfRange) {
    CgFixture x;
    x.browse(0, 0);
    // The cell has one variant, so 1 is the first index past the end.
    for (int32_t n : {-1, 1, 40}) EXPECT_EQ(OrvainCg::open_cell_image(x.ui(), x.game(), x.renderer(), n), nullptr) << n;
    // Page 0 ends at cell 19. Added to the page's start, 25 would fall on cell 5 of page 1, which
    // exists, so the cell must be checked against its own page.
    x.g().cg_cell = 25;
    EXPECT_EQ(OrvainCg::open_cell_image(x.ui(), x.game(), x.renderer(), 0), nullptr);
}

}  // namespace
}  // namespace cg_test
}  // namespace ostrel::ui
