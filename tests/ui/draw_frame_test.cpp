/*
 * Screens are put into a chosen state by writing the Ui's fields, and one overlay is drawn into a
 * list of draw items. The tests then find items by the label of their texture and check count,
 * order, corners, texture coordinates, colour and blend. Drawing does not advance the state, so a
 * test sets a phase directly, except where it runs the update to see an animation progress. The
 * last group renders real pixels and compares them with a canvas model that is given the expected
 * quads in the same order.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "game/frame/compose.hpp"
#include "game/game.hpp"
#include "render/renderer.hpp"
#include "render/types.hpp"
#include "testing/canvas_model.hpp"
#include "testing/fixtures.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/game/pixel_game.hpp"
#include "tests/ui/pixel_screens.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/saving.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/input/ripples.hpp"

namespace ostrel::ui {
namespace draw_frame_test {
namespace {

using test::PixelScreens;
using test::UiFixture;

// An item without a texture gives an empty label instead of a null dereference, so the searches
// can run over the whole list.
std::string label_of(const render::DrawItem& item) {
    return item.texture && item.texture->texture ? std::string(item.texture->texture->desc.label) : std::string();
}

// The pointers refer into `items`, so they go stale once that vector is reassigned; the tests
// search again after each new overlay.
std::vector<const render::DrawItem*> labelled(const std::vector<render::DrawItem>& items, std::string_view label) {
    std::vector<const render::DrawItem*> out;
    for (const auto& item : items)
        if (label_of(item) == label) out.push_back(&item);
    return out;
}

// Corners run clockwise from the top left, so 0 to 1 is the upper edge and 0 to 3 the left one.
float width_of(const render::DrawItem& item) { return item.corners[1][0] - item.corners[0][0]; }
float height_of(const render::DrawItem& item) { return item.corners[3][1] - item.corners[0][1]; }

// The screens over a sample game, with solid parts of their own sizes put in the part
// table under the names the frame draws, and the font of the system so text draws.
struct FrameFixture {
    FrameFixture() {
        // The sizes matter: texture coordinates are source texels divided by them, so the
        // expectations below divide by 448 and 272 for the buttons or 336 and 200 for the help
        // keys.
        const std::pair<const char*, std::array<uint32_t, 2>> parts[] = {
            {"dialog_BG", {16, 16}},      {"dialog_win", {824, 416}}, {"dialog_btn_ja", {448, 272}},
            {"help_key", {336, 200}},     {"help_txt_ja", {512, 256}}, {"popup_ja", {432, 272}},
            {"caution1_1920x1080", {8, 8}}, {"caution(UpRGB)(scale)(x1.500000)", {8, 8}},
        };
        PartSet set;
        for (const auto& [name, size] : parts) {
            const std::vector<uint8_t> texels(size_t(size[0]) * size[1] * 4, 255);
            // The part's name is also the texture's label, which is what label_of reads back.
            set.emplace_back(name, renderer().create_texture(size[0], size[1], {render::PixelKind::Rgba8, texels}, name));
        }
        // Merging replaces parts of the same name that the sample game has already loaded.
        ui().part_table.merge(std::move(set));
        // Nothing over the screens but what a test sets.
        ui().screen_fade = 1.0f;
        ui().title.exit_fade = 0.0f;
        ui().notice.state = Notice::kOff;
        ui().save_data.status_badge.state = StatusBadge::kHidden;
    }
    // The font goes where the Japanese archive font is looked up. Clearing the tried flag is
    // needed because an earlier failed lookup would otherwise be remembered and no text drawn.
    void with_font() {
        game().assets->override_dir = fonts.path();
        testing::write_file(fonts.path() / "ja" / "font.ttf",
                            testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        ui().ui_font_tried = false;
    }
    // System messages `index` with `text`, the others empty.
    void message(uint64_t index, std::string text) {
        // The list only ever grows here, so messages set earlier survive; the entries added in
        // between hold a single space.
        if (ui().notice.system_messages.size() <= index) ui().notice.system_messages.resize(index + 1, " ");
        ui().notice.system_messages[index] = std::move(text);
    }
    // Each call starts from an empty list, so the item counts belong to one frame.
    std::vector<render::DrawItem> overlay() {
        std::vector<render::DrawItem> items;
        ui().draw_overlay(game(), renderer(), items);
        return items;
    }
    Ui& ui() { return *f.ui; }
    game::Game& game() { return *f.env.game; }
    render::Renderer& renderer() { return *f.env.renderer; }

    UiFixture f;
    testing::TempDir fonts{"ui-frame-fonts"};
};

// ---------------------------------------------------------------- UiFrameDraw

TEST(UiFrameDraw, TheScreenBelowIsDrawnWholeWithoutItsLayersAndTheStackIsKept) {
    FrameFixture x;
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    // The values are the kind, the progress, a third setting, the focused button and whether that
    // focus is shown. Kind 2 at full progress draws a box with two buttons.
    x.game().ui_dialog = game::Game::InGameDialog{2, 1.0f, 0, 0, false};
    ui.notice.state = Notice::kNormal;
    ui.notice.alpha = 0.5f;  // the notice's box, a common layer
    // Each push puts the current screen on the stack, so after both pushes the stack holds the
    // game and the load screen, and the confirmation is current.
    ui.push_screen(Screen::SaveLoad{0, false});
    ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::LoadSlot, 3}});
    ui.update_state.confirm_alpha = 1.0f;
    // Drawing the screen below may switch the current screen and the stacks for a while; these
    // copies prove that they are put back afterwards.
    const auto stack = ui.screen_stack;
    const auto focus_stack = ui.focus_stack;
    const Screen shown = ui.screen;

    // Confirm over load over the game: the load screen has no menu under it, so the game
    // screen shows below with its dialog; the notice is drawn by no screen at all.
    auto items = x.overlay();
    ASSERT_EQ(labelled(items, "dialog_btn_ja").size(), 4u) << "the game's two buttons, then the confirmation's";
    EXPECT_EQ(labelled(items, "dialog_win").size(), 2u) << "the game's dialog and the confirmation's box only";
    EXPECT_EQ(label_of(items.front()), "dialog_BG") << "the game screen's dialog comes first";
    EXPECT_EQ(ui.screen_stack, stack);
    EXPECT_EQ(ui.focus_stack, focus_stack);
    EXPECT_EQ(ui.screen, shown);
    EXPECT_FALSE(ui.nested_draw);

    // With a menu on the stack the load screen draws the menu instead of the screen below.
    ui.screen_stack.insert(ui.screen_stack.begin() + 1, Screen::Menu{});
    ui.focus_stack.insert(ui.focus_stack.begin() + 1, SavedFocus{});
    items = x.overlay();
    EXPECT_EQ(labelled(items, "dialog_btn_ja").size(), 2u) << "only the confirmation's buttons";
    EXPECT_EQ(labelled(items, "dialog_win").size(), 1u);
}

// The screen below keeps its own focus: a pop leaves the popped screen's entry on the
// focus stack, past the one of the screen below.
TEST(UiFrameDraw, TheScreenBelowShowsTheFocusSavedForIt) {
    FrameFixture x;
    Ui& ui = x.ui();
    ui.screen = Screen::Confirm{ConfirmAction{ConfirmAction::LoadSlot, 3}};
    ui.screen_stack = {Screen::Game{}, Screen::SaveLoad{0, false}};
    ui.update_state.confirm_alpha = 1.0f;
    // Filled slots give the load screen tiles to draw, and the refresh makes the Ui read them.
    for (int64_t slot = 0; slot < 4; ++slot) x.f.put_slot(slot, 1000 + slot);
    refresh_slots(ui, x.game());
    // Draws with the given focus stack and returns the texture coordinates of the slot tiles.
    // Focus changes which part of the texture a tile uses, so different coordinates mean a
    // different focused tile.
    const auto tiles = [&](std::vector<SavedFocus> focus_stack) {
        ui.focus_stack = focus_stack;
        std::vector<render::Quad> uvs;
        const auto items = x.overlay();
        for (const render::DrawItem* item : labelled(items, "save_win")) uvs.push_back(item->uvs);
        EXPECT_EQ(ui.focus_stack, focus_stack) << "the stack is kept";
        return uvs;
    };
    const auto own = tiles({SavedFocus{}, SavedFocus::at(1)});
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own, tiles({SavedFocus{}, SavedFocus::at(3)})) << "the focus shows on the tiles";
    // Entry 1 belongs to the load screen, which is at index 1 of the screen stack. The third entry
    // is a leftover; taking the last entry instead would focus slot 3 and change the tiles.
    EXPECT_EQ(tiles({SavedFocus{}, SavedFocus::at(1), SavedFocus::at(3)}), own);
}

TEST(UiFrameDraw, RipplesGrowWithACubicEaseAndFadeInHalfASecondDrawnOnceOverEverything) {
    FrameFixture x;
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    // Each ripple is its state, x, y and age in seconds. Only the second one shows: the first has
    // no age yet, the third has reached the half second at which it ends, and the last is free.
    ui.pointing.ripples[0] = {1, 100, 200, 0.0f};
    ui.pointing.ripples[1] = {1, 500, 600, 0.25f};
    ui.pointing.ripples[2] = {1, 900, 100, 0.5f};
    ui.pointing.ripples[3] = {0, 900, 100, 0.25f};  // a free slot
    auto items = x.overlay();
    auto rings = labelled(items, "ripple");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0], &items.back());
    // Half way through its life the ring reaches 42 to each side of its centre at (500, 600), so
    // the left edge is 458 and the lower edge 642.
    EXPECT_FLOAT_EQ(rings[0]->corners[0][0], 500 - 42.0f);
    EXPECT_FLOAT_EQ(rings[0]->corners[2][1], 600 + 42.0f);
    EXPECT_FLOAT_EQ(rings[0]->color[3], 0.375f);

    // Under a confirmation the game screen below draws no ring of its own.
    ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::QuickLoad}});
    items = x.overlay();
    // A count of 2 would mean that the nested drawing of the game screen had added the ring as
    // well.
    ASSERT_EQ(labelled(items, "ripple").size(), 1u);
    EXPECT_EQ(label_of(items.back()), "ripple");

    // The ring: clear at the centre's corners and beyond the rim, densest just inside it.
    const auto bytes = x.renderer().device().debug_texture_bytes(ui.draw_cache.ripple_texture->texture);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 128u * 128 * 4);
    // Four bytes per texel with alpha last; i is the column and j the row of the 128 x 128
    // texture.
    auto alpha = [&](size_t i, size_t j) { return (*bytes)[(j * 128 + i) * 4 + 3]; };
    // The corner texel has full red although its alpha is 0, so the shape lies in the alpha.
    EXPECT_EQ((*bytes)[0], 255);
    EXPECT_EQ(alpha(64, 64), 3);
    EXPECT_EQ(alpha(127, 64), 126);
    EXPECT_EQ(alpha(64, 0), 126);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(96, 64), 130) << "halfway out: about half strength";
}

TEST(UiFrameDraw, TheHelpBarLaysOutItsSetAndALabelPastTheLanguagesListTakesTheBuiltInOne) {
    FrameFixture x;
    Ui& ui = x.ui();
    // Marking the list as belonging to the current language keeps the single test label in place,
    // as a list for a different language is read anew by the overlay.
    ui.draw_cache.help_labels_language = x.game().assets->language;
    ui.draw_cache.help_label_rects = {{10, 20, 30, 50}};  // label 0 only
    std::vector<render::DrawItem> items;
    draw_control_help(ui, x.game(), x.renderer(), items, 1, 0);  // key 10, label 0, key 15, label 13
    // The first item is the band behind the bar, followed by two pairs of key and label.
    ASSERT_EQ(items.size(), 5u);
    // The layout is given in units of a 448-high screen and scaled to 1080, so 424.36 lands at
    // about 1023.
    const float top = 424.36f * 1080.0f / 448.0f;
    EXPECT_FLOAT_EQ(items[0].corners[0][1], top);
    EXPECT_NEAR(height_of(items[0]), 59.40004f, 1e-3);
    EXPECT_FLOAT_EQ(items[0].color[2], 0.3961f);
    // Keys and labels are aligned by their lower edges, with the keys one layout unit, about 2.4
    // pixels, lower.
    const float label_bottom = 444.0f * 1080.0f / 448.0f, icon_bottom = 445.0f * 1080.0f / 448.0f;
    struct Expected {
        const char* part;
        float x, width, height, bottom, u0, v0;
    };
    // Each x follows from the piece before it: 55 + 40 + 10 = 105 after a key, 105 + 20 + 8 = 133
    // after a label, and 133 + 40 + 10 = 183 after the next key. The label rectangle holds left,
    // top, right and bottom, so {10, 20, 30, 50} is 20 wide and 30 high.
    const Expected expected[] = {
        {"help_key", 55, 40, 40, icon_bottom, 152.0f / 336, 56.0f / 200},
        {"help_txt_ja", 105, 20, 30, label_bottom, 10.0f / 512, 20.0f / 256},
        {"help_key", 133, 40, 40, icon_bottom, 56.0f / 336, 104.0f / 200},
        {"help_txt_ja", 183, 116, 28, label_bottom, 308.0f / 512, 80.0f / 256},  // built in
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto& item = items[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(label_of(item), e.part);
        EXPECT_FLOAT_EQ(item.corners[0][0], e.x);
        EXPECT_FLOAT_EQ(width_of(item), e.width);
        EXPECT_FLOAT_EQ(height_of(item), e.height);
        EXPECT_FLOAT_EQ(item.corners[2][1], e.bottom);
        EXPECT_FLOAT_EQ(item.uvs[0][0], e.u0);
        EXPECT_FLOAT_EQ(item.uvs[0][1], e.v0);
    }
    // A set number outside the known sets is a programming error and throws instead of drawing an
    // empty bar.
    EXPECT_THROW(draw_control_help(ui, x.game(), x.renderer(), items, 12, 0), InternalError);

    // The overlay reads the language's list again once the language differs.
    ui.draw_cache.help_labels_language = x.game().assets->language + 1;
    x.overlay();
    EXPECT_EQ(ui.draw_cache.help_labels_language, x.game().assets->language);
    EXPECT_EQ(ui.draw_cache.help_label_rects, x.game().assets->controller_help_uvs());
}

TEST(UiFrameDraw, TheHelpBarOfEachScreenIsFadedByItsScreen) {
    struct Case {
        Screen screen;
        size_t pieces;  // band and pieces; 0 without a bar
    };
    const Case cases[] = {
        {Screen::Backlog{}, 7},  {Screen::SaveLoad{0, true}, 11}, {Screen::Config{}, 11},
        {Screen::Title{}, 0},    {Screen::Menu{}, 0},            {Screen::Game{}, 0},
    };
    for (const Case& c : cases) {
        // A new fixture per case keeps the state of one screen from reaching the next.
        FrameFixture x;
        Ui& ui = x.ui();
        ui.screen = c.screen;
        ui.screen_fade = 0.5f;
        const auto items = x.overlay();
        SCOPED_TRACE(std::string(c.screen.name()));
        size_t pieces = labelled(items, "help_key").size() + labelled(items, "help_txt_ja").size();
        if (c.pieces == 0) {
            EXPECT_EQ(pieces, 0u);
            continue;
        }
        // The band has neither of the two labels, hence the one added to the count.
        EXPECT_EQ(pieces + 1, c.pieces);
        for (const auto* item : labelled(items, "help_key")) EXPECT_FLOAT_EQ(item->color[3], 0.5f);
        // The bar is drawn last, so counting its pieces back from the end of the list finds the
        // band: 0.5 x 0.5 = 0.25.
        EXPECT_FLOAT_EQ(items[items.size() - c.pieces].color[3], 0.25f) << "the band's own 0.5, faded";
    }
}

TEST(UiFrameDraw, TheExitFadeAddsALightQuadOnlyForExactlyWhite) {
    struct Case {
        std::array<float, 3> colour;
        bool fading;  // the title draws its own fade
        size_t quads;
    };
    // White gets a second quad with the add blend, and the test for white is exact: 0.999 in one
    // channel is enough to leave it out. While the title is fading by itself, the overlay adds
    // none.
    for (const Case& c : {Case{{1, 1, 1}, false, 2}, Case{{1, 1, 0.999f}, false, 1}, Case{{0, 0, 0}, false, 1},
                          Case{{1, 1, 1}, true, 0}}) {
        FrameFixture x;
        Ui& ui = x.ui();
        ui.screen = Screen::Game{};
        // A fade beyond 1 checks the clamp: the first quad's alpha is 1.0, not 1.1, and the added
        // one has half of that.
        ui.title.exit_fade = 1.1f;
        ui.title.exit_fading = c.fading;
        ui.title.fade_markers = c.colour;
        const auto items = x.overlay();
        ASSERT_EQ(items.size(), c.quads);
        if (c.quads == 0) continue;
        EXPECT_EQ(items[0].color, (render::Color{c.colour[0], c.colour[1], c.colour[2], 1.0f}));
        EXPECT_EQ(items[0].blend, render::BlendMode::Alpha);
        if (c.quads == 2) {
            EXPECT_EQ(items[1].color, (render::Color{1, 1, 1, 0.5f}));
            EXPECT_EQ(items[1].blend, render::BlendMode::Add);
        }
    }
}

TEST(UiFrameDraw, TheStatusBadgeFollowsItsKeyFrames) {
    struct Case {
        float phase;
        float w, h;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The badge opens from no width and 78.4 high, overshoots to 468 x 52.64 at the middle and
    // settles at 416 x 56. A phase past 1 holds the last size, and NaN behaves like 0 instead of
    // spreading into the corners.
    for (const Case& c : {Case{0, 0, 56 * 1.4f}, Case{0.5f, 416 * 1.125f, 56 * 0.94f}, Case{1, 416, 56},
                          Case{2, 416, 56}, Case{nan, 0, 56 * 1.4f}}) {
        FrameFixture x;
        Ui& ui = x.ui();
        ui.screen = Screen::Game{};
        ui.save_data.status_badge = {2, c.phase, StatusBadge::kRising};
        const auto items = x.overlay();
        SCOPED_TRACE(c.phase);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_FLOAT_EQ(items[0].corners[0][1], 77.14286f);
        EXPECT_NEAR(width_of(items[0]), c.w, 1e-3);
        EXPECT_NEAR(height_of(items[0]), c.h, 1e-3);
        EXPECT_FLOAT_EQ(items[0].uvs[0][1], 8.0f / 272);
    }
    FrameFixture x;
    x.ui().screen = Screen::Game{};
    // An unknown kind throws only while the badge is visible: the same kind with the hidden state
    // is never looked up and draws nothing.
    x.ui().save_data.status_badge = {4, 0.5f, StatusBadge::kRising};
    EXPECT_THROW(x.overlay(), InternalError);
    x.ui().save_data.status_badge.state = StatusBadge::kHidden;
    EXPECT_TRUE(x.overlay().empty());
}

// The box shrinks towards its final size with the progress, at 1.04 times for 0.2 and 1.01 times
// for 0.8. The text is laid out once at the scale of the first frame and kept, so its glyphs do
// not change size while the box settles.
TEST(UiFrameDraw, TheInGameDialogTextKeepsTheScaleOfItsFirstFrame) {
    FrameFixture x;
    x.with_font();
    // The ^ breaks the line and has no glyph of its own, which is why four glyphs are expected.
    x.message(216, "AB^CD");
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    x.game().ui_dialog = game::Game::InGameDialog{2, 0.2f, 1, 1, true};
    struct Frame {
        float box_width;
        float glyph_height;
        size_t glyphs;
        float alpha;
    };
    auto frame = [&] {
        const auto items = x.overlay();
        Frame f{};
        for (const auto& item : items) {
            const std::string label = label_of(item);
            if (label == "dialog_win") f.box_width = width_of(item);
            // Glyph items carry no part name, so they are recognised by an empty label or one that
            // points to the glyph cache. The tallest glyph stands for the text's scale.
            if (label.empty() || label.rfind("glyph", 0) == 0 || label.find("cache") != std::string::npos) {
                f.glyph_height = std::max(f.glyph_height, height_of(item));
                f.alpha = item.color[3];
                ++f.glyphs;
            }
        }
        return f;
    };
    const Frame first = frame();
    EXPECT_FLOAT_EQ(first.box_width, 824 * 1.04f);
    ASSERT_EQ(first.glyphs, 4u) << "two lines of two";
    x.game().ui_dialog->progress = 0.8f;
    const Frame later = frame();
    EXPECT_FLOAT_EQ(later.box_width, 824 * 1.01f);
    EXPECT_NEAR(later.glyph_height, first.glyph_height, 1e-3) << "the text keeps its first scale";
    // Unlike the scale, the alpha follows the progress in each frame; the tolerance is one step of
    // an 8-bit channel.
    EXPECT_NEAR(later.alpha, 0.8f, 1.0f / 255);
    // A new text takes the scale of the frame it first shows on.
    x.message(216, "AB");
    const Frame changed = frame();
    EXPECT_EQ(changed.glyphs, 2u);
    // The new text is first drawn at progress 0.8, so it takes the factor 1.01 instead of the kept
    // 1.04.
    EXPECT_LT(changed.glyph_height, first.glyph_height);

    // Kinds other than 1 and 2, and no progress, draw nothing.
    for (auto [kind, progress] : {std::pair{3u, 1.0f}, std::pair{2u, 0.0f}}) {
        x.game().ui_dialog = game::Game::InGameDialog{kind, progress, 0, 0, false};
        EXPECT_TRUE(x.overlay().empty());
    }
}

TEST(UiFrameDraw, TheInGameDialogButtonsShowTheFocusOnlyWhenItIsShown) {
    FrameFixture x;
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    // The first button's source row starts at 67 and the second's at 0; a shown focus adds 135,
    // giving 202 or 135. With the focus hidden, button 1 stays at 0 although it is the focused
    // one.
    for (auto [focused, shown, yes_v, no_v] : {std::tuple{0, true, 202.0f, 0.0f}, std::tuple{1, true, 67.0f, 135.0f},
                                               std::tuple{1, false, 67.0f, 0.0f}}) {
        x.game().ui_dialog = game::Game::InGameDialog{2, 1.0f, 0, uint8_t(focused), shown};
        const auto items = x.overlay();
        const auto buttons = labelled(items, "dialog_btn_ja");
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_FLOAT_EQ(buttons[0]->corners[0][0], 723);
        EXPECT_FLOAT_EQ(buttons[0]->uvs[0][1], yes_v / 272) << focused << shown;
        EXPECT_FLOAT_EQ(buttons[1]->corners[0][0], 981);
        EXPECT_FLOAT_EQ(buttons[1]->uvs[0][1], no_v / 272) << focused << shown;
    }
}

// ---------------------------------------------------------------- ConfirmDraw

TEST(ConfirmDraw, TheBoxGrowsInAndShowsTextAndButtonsOnlyOnceFullyIn) {
    FrameFixture x;
    x.with_font();
    x.message(229, "Q");
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::ReturnToTitle}});
    ui.update_state.confirm_alpha = 0.5f;
    auto items = x.overlay();
    // At half alpha there are only the shade over the screen and the box. The box is 824 x 1.21 =
    // 997.04 wide and stays centred, so its left edge is at 461.48.
    ASSERT_EQ(items.size(), 2u) << "no text, no buttons";
    EXPECT_FLOAT_EQ(items[0].color[3], 0.375f);
    EXPECT_FLOAT_EQ(width_of(items[1]), 824 * 1.21f);
    EXPECT_FLOAT_EQ(items[1].corners[0][0], (1920 - 824 * 1.21f) / 2);
    EXPECT_FLOAT_EQ(items[1].color[3], 0.5f);

    ui.update_state.confirm_alpha = 1.0f;
    items = x.overlay();
    const auto buttons = labelled(items, "dialog_btn_ja");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_FLOAT_EQ(buttons[0]->corners[0][1], 600);
    EXPECT_EQ(items.size(), 2u + 1 + 2) << "box, one glyph, two buttons";
}

// The question is asked twice in the same Ui: the second one must start faint again and must not
// inherit the alpha or the button glow that the first one ended with.
TEST(ConfirmDraw, EachConfirmationGrowsInAnewThroughTheUpdate) {
    FrameFixture x;
    x.with_font();
    x.message(229, "Q");
    Ui& ui = x.ui();
    ui.screen = Screen::Game{};
    const auto frame = [&] { ui.update(x.game(), x.renderer(), 16.666666f); };
    for (int question = 0; question < 2; ++question) {
        SCOPED_TRACE(question);
        ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::ReturnToTitle}});
        frame();
        // One frame in: a faint box, no buttons yet.
        auto items = x.overlay();
        EXPECT_TRUE(labelled(items, "dialog_btn_ja").empty());
        ASSERT_EQ(labelled(items, "dialog_win").size(), 1u);
        EXPECT_NEAR(labelled(items, "dialog_win")[0]->color[3], 0.07f, 0.01f);
        for (int n = 0; n < 20; ++n) frame();
        items = x.overlay();
        const auto buttons = labelled(items, "dialog_btn_ja");
        // A glowing button is drawn again with the add blend. Counting the items without that
        // blend gives the buttons themselves, so a larger total below would reveal a glow.
        EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                                [](const render::DrawItem* b) { return b->blend != render::BlendMode::Add; }),
                  2)
            << "fully in";
        // No button glows before a press: the last answer's glow ended with its blink.
        EXPECT_EQ(buttons.size(), 2u) << "a button glows";
        // Answered No: the box closes and the game screen is back.
        ui.run_action(x.game(), x.renderer(), UiAction::of(UiAction::No));
        // The answered box is still drawn while it closes, and its screen is cleared at the end.
        // The limit of 60 frames turns a box that never closes into a failed check instead of an
        // endless loop.
        for (int n = 0; n < 60 && ui.closing_dialog.screen; ++n) frame();
        ASSERT_TRUE(ui.screen.is<Screen::Game>());
    }
}

TEST(ConfirmDraw, PressedWinsOverFocusedInXOnly) {
    struct Case {
        std::optional<uint64_t> focused, pressed;
        std::array<std::array<float, 2>, 2> sources;  // (sx, sy) of rows 0 and 1
    };
    // At rest both buttons use source x 224. Focus moves the source to x 0 and 135 down; a press
    // also moves it 135 down but keeps x 224. In the last case button 1 is both, and the press
    // decides: (224, 67 + 135 = 202).
    const Case cases[] = {
        {std::nullopt, std::nullopt, {{{224, 0}, {224, 67}}}},
        {0, std::nullopt, {{{0, 135}, {224, 67}}}},
        {0, 1, {{{0, 135}, {224, 202}}}},
        {1, 1, {{{224, 0}, {224, 202}}}},
    };
    for (const Case& c : cases) {
        FrameFixture x;
        Ui& ui = x.ui();
        ui.screen = Screen::Game{};
        ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::ReturnToTitle}});
        ui.update_state.confirm_alpha = 1.0f;
        ui.focus = c.focused ? SavedFocus::at(*c.focused) : SavedFocus{};
        // The flash names the button group as well as the index, so that it lights a button of
        // this dialog.
        if (c.pressed) ui.press_flash = {PressFlash::kDialogButtons, *c.pressed, 3};
        const auto items = x.overlay();
        const auto buttons = labelled(items, "dialog_btn_ja");
        ASSERT_EQ(buttons.size(), 2u);
        // Row 0 is the right-hand button and row 1 the left-hand one.
        EXPECT_FLOAT_EQ(buttons[0]->corners[0][0], 990);
        EXPECT_FLOAT_EQ(buttons[1]->corners[0][0], 756);
        for (size_t row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            EXPECT_FLOAT_EQ(buttons[row]->uvs[0][0], c.sources[row][0] / 448);
            EXPECT_FLOAT_EQ(buttons[row]->uvs[0][1], c.sources[row][1] / 272);
        }
    }
}

TEST(ConfirmDraw, QuickLoadMovesTextAndButtonsAndShowsThePictureOnceRendered) {
    FrameFixture x;
    Ui& ui = x.ui();
    const uint64_t quick = ui.save_data.image.layout().quick_slot;
    x.f.put_slot(int64_t(quick), 1000);
    // The slot was written behind the Ui's back, so its list has to be refreshed before the
    // confirmation can find it.
    refresh_save_slot_list(ui, x.game());
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::Confirm{ConfirmAction{ConfirmAction::QuickLoad}});
    ui.update_state.confirm_alpha = 1.0f;
    auto items = x.overlay();
    ASSERT_EQ(labelled(items, "dialog_btn_ja").size(), 2u);
    EXPECT_FLOAT_EQ(labelled(items, "dialog_btn_ja")[0]->corners[0][1], 630.3053f);
    const size_t before = items.size();
    // Drawing is what asks for the picture: the first overlay queues the slot and leaves the
    // picture out until it is available.
    EXPECT_TRUE(x.game().previews.queued(quick)) << "asked for, not yet rendered";

    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    // Entering a texture here takes the place of the rendering, so the next overlay finds the
    // picture ready.
    x.game().previews.pictures[quick] =
        x.renderer().create_texture(4, 4, {render::PixelKind::Rgba8, texels}, "quick picture");
    items = x.overlay();
    ASSERT_EQ(items.size(), before + 2);
    const auto picture = labelled(items, "quick picture");
    ASSERT_EQ(picture.size(), 1u);
    // The search returns pointers into the item list, so one step back is the item drawn just
    // before the picture: its black frame.
    const auto& frame = *(picture[0] - 1);
    EXPECT_EQ(frame.color, (render::Color{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(frame.corners[0][0], 851.6996f);
    EXPECT_FLOAT_EQ(frame.corners[0][1], 2.4107144f * 200);
    EXPECT_FLOAT_EQ(picture[0]->corners[2][0], 1062.3004f);
    EXPECT_FLOAT_EQ(picture[0]->corners[0][1], 2.4107144f * 202);

    // An empty quick slot shows no picture; the box still shows.
    ui.save_data.slots[quick].reset();
    items = x.overlay();
    EXPECT_TRUE(labelled(items, "quick picture").empty());
    EXPECT_EQ(labelled(items, "dialog_win").size(), 1u);
}

// State 1 is white until the hold has ended and black after that. State 3 shows the page over
// black, with a white quad on top only if the carry is above 0. State 4 fades to white over black
// by the alpha.
TEST(ConfirmDraw, TheIntroPagesByState) {
    struct Case {
        uint8_t state;
        bool hold_ended;
        float v, w;
        std::vector<render::Color> colours;  // of the solid quads, in order
        bool page;
    };
    const Case cases[] = {
        {0, false, 0, 0, {{1, 1, 1, 1}}, false},
        {1, false, 0.5f, 0, {{1, 1, 1, 1}}, false},
        {1, true, 0.5f, 0, {{0, 0, 0, 1}}, false},
        {3, false, 1.5f, 0.25f, {{0, 0, 0, 1}, {1, 1, 1, 0.25f}}, true},
        {3, false, 0.5f, 0, {{0, 0, 0, 1}}, true},
        {4, false, 0.3f, 0, {{0, 0, 0, 1}, {1, 1, 1, 0.3f}}, false},
    };
    for (const Case& c : cases) {
        FrameFixture x;
        Ui& ui = x.ui();
        ui.screen = Screen::Intro{};
        ui.intro_state = c.state;
        ui.update_state.intro.hold_ended = c.hold_ended;
        ui.update_state.intro.alpha = c.v;
        ui.update_state.intro.carry = c.w;
        ui.update_state.intro.page = 1;
        const auto items = x.overlay();
        SCOPED_TRACE(int(c.state));
        std::vector<render::Color> solid;
        // Plain colour quads use the renderer's white texture, which separates them from the page.
        for (const auto& item : items)
            if (item.texture == x.renderer().white()) solid.push_back(item.color);
        EXPECT_EQ(solid, c.colours);
        const auto page = labelled(items, "caution1_1920x1080");
        ASSERT_EQ(page.size(), c.page ? 1u : 0u);
        if (c.page) {
            // The alpha of 1.5 in the fourth case must be drawn as 1.
            EXPECT_FLOAT_EQ(page[0]->color[3], std::min(c.v, 1.0f));
        }
    }
    FrameFixture x;
    x.ui().screen = Screen::Intro{};
    x.ui().intro_state = 3;
    // There is no page with this index, and drawing it throws instead of showing an empty screen.
    x.ui().update_state.intro.page = 2;
    EXPECT_THROW(x.overlay(), InternalError);
}

// ---------------------------------------------------------------- UiDrawPixels

TEST(UiDrawPixels, TheWhiteExitFadeLightensWithItsAddedQuad) {
    PixelScreens s;
    REQUIRE_GLES(s);
    s.ui->title.exit_fade = 0.6f;
    s.ui->title.fade_markers = {1, 1, 1};
    const auto got = s.frame();
    testing::CanvasModel want(s.kW, s.kH);
    want.clear({0, 0, 0, 1});
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    // The same two quads as the overlay should draw: the fade at 0.6 and then the added one at
    // half of it, 0.3. The order matters, because the alpha quad would dim light added before it.
    want.draw(0, 0, s.kW, s.kH, white, {1, 1, 1, 0.6f}, render::BlendMode::Alpha);
    want.draw(0, 0, s.kW, s.kH, white, {1, 1, 1, 0.3f}, render::BlendMode::Add);
    const std::string diff = testing::compare_images("ui_exit_fade", s.kW, s.kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(UiDrawPixels, AddedHighlightCopiesBrightenAnAlphaPart) {
    PixelScreens s;
    REQUIRE_GLES(s);
    const std::array<uint8_t, 4> texel{120, 60, 30, 255};
    s.part("solid", texel);
    const auto got = s.frame([&](game::Game&, render::Renderer&, std::vector<render::DrawItem>& items) {
        // Taken before the part is drawn, so that the copied range covers just this part and not
        // items already in the list.
        const size_t start = items.size();
        draw_part_faded(*s.ui, items, "solid", 100, 200, 300, 100, {}, 0.8f, render::BlendMode::Alpha);
        push_additive_copies(items, start, items.size(), 0.5f);
    });
    testing::CanvasModel want(s.kW, s.kH);
    want.clear({0, 0, 0, 1});
    // The model takes edges where draw_part_faded takes a size: 100 + 300 = 400 and 200 + 100 =
    // 300. The copy's alpha is 0.8 x 0.5 = 0.4.
    want.draw(100, 200, 400, 300, texel, {1, 1, 1, 0.8f}, render::BlendMode::Alpha);
    want.draw(100, 200, 400, 300, texel, {1, 1, 1, 0.4f}, render::BlendMode::Add);
    const std::string diff = testing::compare_images("ui_highlight_copies", s.kW, s.kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(UiDrawPixels, TheInGameDialogHalfWayIn) {
    PixelScreens s;
    REQUIRE_GLES(s);
    const std::array<uint8_t, 4> shade{20, 20, 40, 255}, box{200, 180, 140, 255}, button{60, 160, 90, 255};
    s.part("dialog_BG", shade);
    s.part("dialog_win", box);
    s.part("dialog_btn_ja", button);
    // With 0 as the third value the box has its full size at half progress and only the alpha
    // changes, whereas the text test passes 1 and expects a box that still changes size.
    s.game->ui_dialog = game::Game::InGameDialog{2, 0.5f, 0, 0, false};
    const auto got = s.frame();
    testing::CanvasModel want(s.kW, s.kH);
    want.clear({0, 0, 0, 1});
    const render::Color half{1, 1, 1, 0.5f};
    want.draw(0, 0, s.kW, s.kH, shade, half, render::BlendMode::Alpha);
    // The 824 x 416 box is centred: (1920 - 824) / 2 = 548 and (1080 - 416) / 2 = 332. The buttons
    // below are 216 x 56, and they too are drawn at half alpha over the box.
    want.draw(548, 332, 1372, 748, box, half, render::BlendMode::Alpha);
    want.draw(723, 575, 939, 631, button, half, render::BlendMode::Alpha);
    want.draw(981, 575, 1197, 631, button, half, render::BlendMode::Alpha);
    const std::string diff = testing::compare_images("ui_in_game_dialog", s.kW, s.kH, got, want.stored(), 1);
    EXPECT_TRUE(diff.empty()) << diff;
}

}  // namespace
}  // namespace draw_frame_test
}  // namespace ostrel::ui
