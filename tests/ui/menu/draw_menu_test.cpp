// The in-game menu's background and page, and the extras frame and tab column, read as
// the draw items they append.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

#include <gtest/gtest.h>

#include "assets/asset_store.hpp"
#include "linebreak/text_globals.hpp"
#include "testing/chapter_titles_fixture.hpp"
#include "testing/fixtures.hpp"
#include "text/draw_trace.hpp"
#include "text/ui_text.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/menu/menu_screen.hpp"

namespace ostrel::ui {
namespace draw_menu_test {
namespace {

using render::BlendMode;
using render::DrawItem;
using test::UiFixture;

// The sizes matter although no pixels exist: texture coordinates are fractions of the part's size,
// and some parts are placed by their centre, so a changed size here changes the expected
// rectangles below.
struct PartSize {
    const char* name;
    uint32_t width, height;
};
// Every part the menu and the extras frame draw, each with a size of its own.
constexpr PartSize kParts[] = {
    {"menuBG01_upscale", 1920, 1080},   {"menuBG04_0_upscale", 1920, 400}, {"menuBG04_1_upscale", 1920, 420},
    {"menuBG04_2_upscale", 1920, 440},  {"menuBG04_3_upscale", 1920, 460}, {"menuBG05_0_upscale", 1920, 300},
    {"menuBG05_1_upscale", 1700, 320},  {"menuBG05_2_upscale", 1920, 340}, {"menuBG05_3_upscale", 1660, 360},
    {"kirakira", 80, 80},               {"system_titlebg", 64, 64},        {"system_scenebg", 64, 64},
    {"underline", 1920, 16},            {"system_phasetitle_ja", 4096, 2048}, {"menu_window", 64, 64},
    {"menu_btn_ja", 1024, 1024},        {"systemcursor_line", 512, 64},    {"systemcursor_light", 528, 240},
    {"config_innerbg", 1555, 1080},     {"cg_title", 600, 80},             {"gallerymenu_window", 400, 1080},
    {"gallerymenu_btn", 1024, 1024},    {"gallerycursor_line", 304, 56},
};

// Restores the engine-wide text language.
struct TextLanguage {
    explicit TextLanguage(uint32_t language) { set_text_language(language); }
    // Goes back to language 0, not to the value found at construction, so an object nested inside
    // another one would end the outer language early.
    ~TextLanguage() { set_text_language(0); }
};

// The screens with their parts replaced by textures of known sizes, named by the test.
struct MenuFrameDraw : ::testing::Test {
    MenuFrameDraw() : ui(*f.ui), game(*f.env.game), renderer(*f.env.renderer) {
        // Dropping the fixture's own parts first means that a part can be found only if a test has
        // added it, which the missing-part tests rely on.
        ui.part_table.clear();
        for (const PartSize& p : kParts) add_part(p.name, p.width, p.height);
        game.assets->title_tables.chapter_title_rects = testing::fixture_chapter_title_rects();
        // Full strength and a finished fade keep the opening animation out of the alphas; tests
        // about fading overwrite these values.
        ui.embers.strength = 1.0f;
        ui.embers.second = 1.0f;
        ui.screen_fade = 1.0f;
    }
    void add_part(std::string name, uint32_t width, uint32_t height) {
        auto t = std::make_shared<render::GpuTexture>();
        t->width = width, t->height = height;
        // The name is recorded before the next line moves it away. The key is the raw texture
        // address, and adding a part again after the table was cleared overwrites whatever stood
        // under a reused address.
        names[t.get()] = name;
        ui.part_table.merge({{std::move(name), t}});
    }
    // The part's name; empty for a texture that is not a part (text, the white quad).
    std::string name_of(const DrawItem& item) const {
        const auto it = names.find(item.texture.get());
        return it == names.end() ? std::string() : it->second;
    }
    // Returns copies in draw order, so an index into the result tells which of two same-named
    // items is drawn on top.
    std::vector<DrawItem> items_of(const std::vector<DrawItem>& items, std::string_view name) const {
        std::vector<DrawItem> out;
        for (const DrawItem& item : items)
            if (name_of(item) == name) out.push_back(item);
        return out;
    }
    // Calls the page's draw function directly with the focus passed in, so a test needs neither an
    // active menu screen nor a real pointer. The defaults describe a page with no focus and no
    // screen above it.
    std::vector<DrawItem> page(bool under = false, uint64_t selected = 0, bool focused = false, uint64_t index = 0) {
        std::vector<DrawItem> items;
        ui.menu_screen->draw_menu_page(ui, game, renderer, items, under, selected, focused, index);
        return items;
    }
    std::vector<DrawItem> background() {
        std::vector<DrawItem> items;
        draw_menu_background(ui, game, renderer, items);
        return items;
    }

    // Declared first because members are initialised in declaration order and the three references
    // below bind to objects inside it.
    UiFixture f;
    Ui& ui;
    game::Game& game;
    render::Renderer& renderer;
    std::unordered_map<const render::GpuTexture*, std::string> names;
};

// Left and top corner, width and height of an upright quad.
std::array<float, 4> rect_of(const DrawItem& item) {
    // Corner 0 is the top left and corner 2 the one diagonally across, so their difference is the
    // size.
    return {item.corners[0][0], item.corners[0][1], item.corners[2][0] - item.corners[0][0],
            item.corners[2][1] - item.corners[0][1]};
}

void expect_rect(const DrawItem& item, std::array<float, 4> want) {
    const auto got = rect_of(item);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << "field " << i;
}

// The source rectangle's left edge, in texels of a 1024-wide part.
float source_x(const DrawItem& item) { return item.uvs[0][0] * 1024.0f; }

// A button's state selects a column of its sheet: left edge 24 is plain, 264 focused, and 504
// blinking or, while another screen lies above, selected. A blink wins over the focus, and the
// lock wins over both, but for the first two buttons only.
TEST_F(MenuFrameDraw, ButtonsFollowTheLockTheBlinkTheScreenAboveAndTheFocus) {
    struct Case {
        const char* what;
        // Any non-zero value locks, hence the case with -5.
        int32_t locked;
        // Holds the list the press happened in, the button's index and a count that has run out at
        // 0. A flash from the title's list must not light the menu's button of the same index.
        PressFlash flash;
        bool under;
        uint64_t selected;
        bool focused;
        uint64_t focus;
        std::array<float, 5> sx;
    };
    const Case cases[] = {
        {"plain", 0, {}, false, 0, false, 0, {24, 24, 24, 24, 24}},
        {"focus", 0, {}, false, 0, true, 3, {24, 24, 24, 264, 24}},
        {"blink beats focus", 0, {PressFlash::kGameMenu, 3, 4}, false, 0, true, 3, {24, 24, 24, 504, 24}},
        {"blink over", 0, {PressFlash::kGameMenu, 3, 0}, false, 0, true, 3, {24, 24, 24, 264, 24}},
        {"title's blink", 0, {PressFlash::kTitleMenu, 3, 4}, false, 0, false, 0, {24, 24, 24, 24, 24}},
        {"under the configuration", 0, {}, true, 2, true, 0, {264, 24, 504, 24, 24}},
        {"selected only under", 0, {}, false, 2, false, 0, {24, 24, 24, 24, 24}},
        {"locked, focused and blinking", 1, {PressFlash::kGameMenu, 1, 4}, true, 0, true, 0, {24, 24, 24, 24, 24}},
        {"locked, others live", -5, {PressFlash::kGameMenu, 4, 4}, false, 0, true, 2, {24, 24, 264, 24, 504}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game and the Ui live on across the cases, so every pass sets both the variable and
        // the flash again; otherwise a lock or blink would leak into the next case.
        game.set_var("F025", c.locked);
        ui.press_flash = c.flash;
        const auto items = page(c.under, c.selected, c.focused, c.focus);
        const auto buttons = items_of(items, "menu_btn_ja");
        ASSERT_EQ(buttons.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(source_x(buttons[i]), c.sx[i]) << i;
            // The sheet has a row every 104 texels while the screen has one every 75 pixels.
            // Button 3 reads from 24 + 312 = 336 and is drawn at 105 + 225 = 330.
            EXPECT_FLOAT_EQ(buttons[i].uvs[0][1] * 1024.0f, 24.0f + 104.0f * float(i)) << i;
            expect_rect(buttons[i], {80, 105.0f + 75.0f * float(i), 224, 88});
            // A locked button is dimmed through its alpha, 143/255, and keeps the plain column.
            EXPECT_FLOAT_EQ(buttons[i].color[3], c.locked != 0 && i < 2 ? 0.56078434f : 1.0f) << i;
        }
    }
}

TEST_F(MenuFrameDraw, TheHighlightedButtonGetsAnAdditiveCopyUnlessGreyed) {
    // List, button index and level: the level becomes the alpha of the additive copy.
    ui.focus_highlight = {PressFlash::kGameMenu, 2, 0.5f};
    auto buttons = items_of(page(), "menu_btn_ja");
    ASSERT_EQ(buttons.size(), 6u);
    // The copy comes directly after the button it lights, so button 2 and its copy are items 2 and
    // 3, and the later buttons move up by one.
    EXPECT_EQ(buttons[3].blend, BlendMode::Add);
    EXPECT_FLOAT_EQ(buttons[3].color[3], 0.5f);
    EXPECT_EQ(rect_of(buttons[3]), rect_of(buttons[2]));

    // Three ways to get no copy follow: a highlight that belongs to another list, a level of zero,
    // and a locked button even at full level.
    ui.focus_highlight = {PressFlash::kTitleMenu, 2, 0.5f};
    EXPECT_EQ(items_of(page(), "menu_btn_ja").size(), 5u);
    ui.focus_highlight = {PressFlash::kGameMenu, 1, 0.0f};
    EXPECT_EQ(items_of(page(), "menu_btn_ja").size(), 5u);
    game.set_var("F025", 1);
    ui.focus_highlight = {PressFlash::kGameMenu, 1, 1.0f};
    buttons = items_of(page(), "menu_btn_ja");
    ASSERT_EQ(buttons.size(), 5u);
    for (const DrawItem& b : buttons) EXPECT_EQ(b.blend, BlendMode::Alpha);
}

TEST_F(MenuFrameDraw, APressedButtonGlowsAsItsHighlightFadesIn) {
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::Menu{});
    ui.screen_fade = 1.0f;
    // One step is a sixtieth of a second in milliseconds, and the level checks below count in such
    // steps.
    const auto frame = [&] { ui.update(game, renderer, 16.666667f); };
    // The copy follows the button it lights: (index of the lit button, its level).
    const auto glow = [&]() -> std::optional<std::pair<size_t, float>> {
        // Passes the live focus on to the page, so the first check proves that a focused button
        // has no glow until it is pressed.
        const auto buttons = items_of(page(false, 0, ui.focus.present, ui.focus.index), "menu_btn_ja");
        // Starts at 1 because a copy has its button before it; an additive item at index 0 would
        // have nothing to be compared with.
        for (size_t i = 1; i < buttons.size(); ++i)
            if (buttons[i].blend == BlendMode::Add) {
                EXPECT_EQ(rect_of(buttons[i]), rect_of(buttons[i - 1]));
                return std::pair{i - 1, buttons[i].color[3]};
            }
        return std::nullopt;
    };
    // Over the flowchart button (the fourth, 327.9 to 400.2 high): the focus alone lights
    // nothing.
    ui.on_pointer_moved(game, 190, 360);
    ASSERT_EQ(ui.focus, SavedFocus::at(3));
    frame();
    EXPECT_FALSE(glow());
    // A tap presses it: its glow fades in from nothing.
    ui.on_touch_down(game, renderer);
    ui.on_touch_up(game, renderer);
    ASSERT_EQ(ui.press_flash.list, PressFlash::kGameMenu);
    frame();
    ASSERT_TRUE(glow());
    EXPECT_EQ(glow()->first, 3u);
    EXPECT_NEAR(glow()->second, 0.1f, 1e-5);
    // Four more steps make five since the press, and at 0.1 a step the level is 0.5.
    for (int n = 0; n < 4; ++n) frame();
    ASSERT_TRUE(glow());
    EXPECT_NEAR(glow()->second, 0.5f, 1e-5);
}

// A pressed button blinks for ten frames and keeps its glow only while it blinks: the
// menu shown again later lights no button before the next press.
TEST_F(MenuFrameDraw, APressedButtonsBlinkAndGlowEndAfterTenFrames) {
    ui.screen = Screen::Game{};
    ui.push_screen(Screen::Menu{});
    ui.screen_fade = 1.0f;
    const auto frame = [&] { ui.update(game, renderer, 16.666667f); };
    ui.on_pointer_moved(game, 190, 360);
    ASSERT_EQ(ui.focus, SavedFocus::at(3));
    ui.on_touch_down(game, renderer);
    ui.on_touch_up(game, renderer);
    ASSERT_EQ(ui.press_flash.list, PressFlash::kGameMenu);
    // (frames stepped since the press, whether button 3 blinks, whether anything glows)
    const std::array<std::tuple<int, bool, bool>, 3> cases{{{1, true, true}, {9, true, true}, {10, false, false}}};
    // Carries over from case to case: the cases step 1, then 8 more, then 1 more frame, so they
    // must stay sorted by frame count.
    int stepped = 0;
    for (const auto& [after, blinks, glows] : cases) {
        for (; stepped < after; ++stepped) frame();
        // The page is drawn without focus, so column 504 can come only from the blink and the
        // other outcome is the plain column.
        const auto buttons = items_of(page(), "menu_btn_ja");
        // There are six items while the glow is drawn and five afterwards. Index 3 is the pressed
        // button either way, since its copy comes after it.
        ASSERT_GE(buttons.size(), 5u);
        EXPECT_EQ(source_x(buttons[3]) == 504.0f, blinks) << after << " frames after the press";
        const bool glow = std::any_of(buttons.begin(), buttons.end(),
                                      [](const DrawItem& b) { return b.blend == BlendMode::Add; });
        EXPECT_EQ(glow, glows) << after << " frames after the press";
    }
}

// Chapters 0 to 37 draw a title and -1 and 38 draw none. Language 0 reads the Japanese table, 1
// the English one, and 2 and 3 share the Chinese one. The 1 by 1 rectangles at both ends of the
// range are still drawn, so being in range is what counts, not the size.
TEST_F(MenuFrameDraw, TheChapterTitleComesFromTheLanguagesTableWithinItsRange) {
    struct Case {
        uint32_t language;
        int32_t chapter;
        std::optional<ChapterTitleRect> rect;
    };
    const auto t = testing::fixture_chapter_title_rects();
    const Case cases[] = {
        {0, -1, std::nullopt},        {0, 38, std::nullopt},        {0, 1, t.japanese[1]},
        {0, 0, ChapterTitleRect{0, 0, 1, 1}}, {0, 37, ChapterTitleRect{0, 0, 1, 1}},
        {1, 2, t.english[2]},         {2, 36, t.chinese[36]},       {3, 16, t.chinese[16]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "language " << c.language << " chapter " << c.chapter);
        // Lives for one pass of the loop, so the language is put back even when the pass leaves
        // through `continue`.
        TextLanguage language(c.language);
        game.set_var("F023", c.chapter);
        const auto titles = items_of(page(), "system_phasetitle_ja");
        if (!c.rect) {
            EXPECT_TRUE(titles.empty());
            continue;
        }
        ASSERT_EQ(titles.size(), 1u);
        const ChapterTitleRect r = *c.rect;
        // The title is drawn at its source size with its left edge at x 8, so the rectangle's
        // width and height carry over unscaled.
        expect_rect(titles[0], {8, 0, float(r.x1 - r.x0), float(r.y1 - r.y0)});
        EXPECT_FLOAT_EQ(titles[0].uvs[0][0], float(r.x0) / 4096.0f);
        EXPECT_FLOAT_EQ(titles[0].uvs[2][1], float(r.y1) / 2048.0f);
    }
    // Without the tables a valid chapter draws nothing either.
    game.assets->title_tables.chapter_title_rects.reset();
    game.set_var("F023", 1);
    EXPECT_TRUE(items_of(page(), "system_phasetitle_ja").empty());
}

TEST_F(MenuFrameDraw, TheSubtitleEndsAtTheRightEdgeWhenItsMessageHasText) {
    auto font = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(font);
    ui.ui_font_set = std::move(*font);
    ui.ui_font_tried = true;
    ui.notice.system_messages.assign(400, "");
    // The only message with text, and the one that subtitle number 2 leads to. The other numbers
    // tried, from -1 up to the largest int32, must give no text and must not read outside the 400
    // entries.
    ui.notice.system_messages[397] = "Into the night";
    // Glyph textures are not in `names`, so the items without a name are the text. This holds
    // because the page draws no white quad, as the empty results below confirm.
    const auto text_items = [&](const std::vector<DrawItem>& items) {
        std::vector<DrawItem> out;
        for (const DrawItem& item : items)
            if (name_of(item).empty()) out.push_back(item);
        return out;
    };
    for (int32_t subtitle : {-1, 0, 5, 1'000'000, std::numeric_limits<int32_t>::max()}) {
        game.set_var("F022", subtitle);
        EXPECT_TRUE(text_items(page()).empty()) << subtitle;
    }
    for (uint32_t language : {0u, 1u}) {
        SCOPED_TRACE(language);
        TextLanguage scope(language);
        game.set_var("F022", 2);
        text::DrawTrace trace;
        std::vector<DrawItem> drawn;
        {
            // The inner block ends the trace before the reference text is drawn further down;
            // otherwise the trace would hold two lines instead of one.
            text::ScopedDrawTrace scope(trace);
            drawn = text_items(page());
        }
        ASSERT_FALSE(drawn.empty());
        // What the frame's trace says of the line is where its glyphs are.
        float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
        for (const DrawItem& item : drawn)
            for (const auto& corner : item.corners) left = std::min(left, corner[0]), right = std::max(right, corner[0]);
        ASSERT_EQ(trace.texts.size(), 1u);
        EXPECT_EQ(trace.texts[0].text, "Into the night");
        EXPECT_NEAR(trace.texts[0].box.x0, left, 1e-3f);
        EXPECT_NEAR(trace.texts[0].box.x1, right, 1e-3f);
        // The same text drawn where its measured width puts its end at x 1824.
        const text::TextSizePair size{21.6f, 21.6f};
        // Language 1 brings the baseline up with a factor of 0.9: 1.156 * 21.6 is 24.97, which
        // becomes 22.47 before the text scale is applied.
        const float k = language == 1 ? 0.9f : 1.0f;
        const float y = 40.982143f + k * text_scale() * 1.156f * 21.6f;
        // The line is right-aligned, so its start depends on the measured width. Measuring and
        // drawing must get the same size and language flag, or the end would miss x 1824.
        const float width = text::text_width_proportional(*ui.ui_font_set, "Into the night", size, language == 1, 0);
        std::vector<DrawItem> expected;
        text::draw_text(*ui.ui_font_set, renderer, expected, "Into the night", size, 0, 1824.0f - width, y,
                        {0, 0, 0, 1}, false, 0, language == 1);
        // Stops here if the glyph counts differ, since the loop pairs the items by index.
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            for (size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(drawn[i].corners[c][0], expected[i].corners[c][0], 1e-3f);
                EXPECT_NEAR(drawn[i].corners[c][1], expected[i].corners[c][1], 1e-3f);
            }
            EXPECT_EQ(drawn[i].color, (render::Color{0, 0, 0, 1}));
        }
    }
}

TEST_F(MenuFrameDraw, TheTabLightsLineGrowsFromItsCentreOnTheShownTabsRow) {
    ui.menu_screen->menu_tab_fade.shown_tab = 2;
    ui.menu_screen->menu_tab_light = {0.8f, 0.5f, 0.6f, 1.0f / 120.0f, 2};
    auto items = page();
    auto line = items_of(items, "systemcursor_line");
    auto light = items_of(items, "systemcursor_light");
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(light.size(), 1u);
    // The source strip runs from texel 16 to 344, 328 wide. At growth 0.5 it is drawn 164 wide
    // around x 198, with the whole strip squeezed in rather than cut off.
    expect_rect(line[0], {116, 286, 164, 24});
    EXPECT_FLOAT_EQ(line[0].uvs[0][0], 16.0f / 512.0f);
    EXPECT_FLOAT_EQ(line[0].uvs[1][0], 344.0f / 512.0f);
    EXPECT_FLOAT_EQ(line[0].color[3], 0.8f);
    EXPECT_EQ(line[0].blend, BlendMode::Add);
    expect_rect(light[0], {0, 182, 528, 240});
    EXPECT_FLOAT_EQ(light[0].color[3], 0.6f);
    EXPECT_EQ(light[0].blend, BlendMode::Add);
    // At zero the line is left out altogether instead of being added as an invisible item, and the
    // light does not depend on it.
    ui.menu_screen->menu_tab_light.second_alpha = 0.0f;
    items = page();
    EXPECT_TRUE(items_of(items, "systemcursor_line").empty());
    EXPECT_EQ(items_of(items, "systemcursor_light").size(), 1u);
}

TEST_F(MenuFrameDraw, TheBackgroundsLayersSlideAndFadeWithTheOpening) {
    ui.embers.strength = 0.5f;
    // The ease is 1 - (1 - 0.5)^2 = 0.75. The layers use it, while the base picture takes the
    // plain strength 0.5 as its alpha.
    ui.embers.second = 0.5f;  // e = 0.75
    // The sign of the rate tells opening from closing; a positive one lets the layers drift with
    // the ease.
    ui.embers.second_rate = 0.1f;
    auto items = background();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(name_of(items[0]), "menuBG01_upscale");
    expect_rect(items[0], {0, 0, 1920, 1080});
    EXPECT_FLOAT_EQ(items[0].color[3], 0.5f);
    EXPECT_EQ(name_of(items[1]), "menuBG04_0_upscale");
    // The layer is placed by its centre: 1080 - 148.5 = 931.5, less half its height of 400, puts
    // its top at 731.5.
    expect_rect(items[1], {0, 1080.0f - 198.0f * 0.75f - 200.0f, 1920, 400});
    EXPECT_FLOAT_EQ(items[1].color[3], 64.0f * 0.75f / 255.0f);
    EXPECT_EQ(name_of(items[6]), "menuBG05_1_upscale");
    // Here the width counts as well: centre 849.75 less half of 1700 gives x -0.25, and 88.3125 -
    // 160 gives y -71.6875.
    expect_rect(items[6], {849.75f - 850.0f, 117.75f * 0.75f - 160.0f, 1700, 320});
    EXPECT_FLOAT_EQ(items[6].color[3], 96.0f * 0.75f / 255.0f);
    EXPECT_EQ(name_of(items[8]), "menuBG05_3_upscale");

    // Falling: the layers hold their full drift while their alpha still follows the ease.
    ui.embers.second_rate = -0.03f;
    items = background();
    ASSERT_EQ(items.size(), 9u);
    // The top is now 682 instead of 731.5, as the full 198 is taken off, yet the alpha below is
    // still 48/255.
    expect_rect(items[1], {0, 1080.0f - 198.0f - 200.0f, 1920, 400});
    EXPECT_FLOAT_EQ(items[1].color[3], 64.0f * 0.75f / 255.0f);

    // A layer that is not loaded is passed over.
    ui.part_table.clear();
    for (const PartSize& p : kParts)
        if (std::string_view(p.name) != "menuBG04_2_upscale") add_part(p.name, p.width, p.height);
    items = background();
    ASSERT_EQ(items.size(), 8u);
    // The layers behind the gap close up, so a fixed index no longer names the same layer.
    EXPECT_EQ(name_of(items[3]), "menuBG04_3_upscale");

    // Nothing at all without strength, embers alive or not.
    ui.embers.particles.assign(5, Ember{0.2f, 200, 70, 0, 0, 0.5f, 100, 100});
    // NaN is in the list because it compares false with everything: a test for `strength <= 0`
    // would let it through and draw with a NaN alpha.
    for (float m : {0.0f, -0.5f, std::nanf("")}) {
        ui.embers.strength = m;
        EXPECT_TRUE(background().empty()) << m;
    }
}

TEST_F(MenuFrameDraw, SparklesAreKirakiraQuadsAtTheirAlpha) {
    const fx::ParticleQuad quads[] = {
        {{0, 0, 80, 80}, {200, 300}, {16, 16}, 0.25f, false},
        {{0, 0, 40, 80}, {-4, 1000}, {8, 12}, 0.75f, false},
    };
    std::vector<DrawItem> items;
    draw_menu_sparkles(ui, items, quads);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(name_of(items[0]), "kirakira");
    expect_rect(items[0], {200, 300, 16, 16});
    EXPECT_FLOAT_EQ(items[0].color[3], 0.25f);
    EXPECT_EQ(items[0].blend, BlendMode::Alpha);
    expect_rect(items[1], {-4, 1000, 8, 12});
    // The second quad's source covers 40 of the part's 80 texels, so its right edge is at 0.5. Its
    // x of -4 is passed on without clipping.
    EXPECT_FLOAT_EQ(items[1].uvs[1][0], 0.5f);
    EXPECT_FLOAT_EQ(items[1].color[3], 0.75f);

    ui.part_table.clear();
    items.clear();
    draw_menu_sparkles(ui, items, quads);
    EXPECT_TRUE(items.empty());
}

// The panels take the square of the screen fade, 0.5 giving 0.25, unless the frame is drawn nested
// inside another screen, where they stay opaque. The background follows the embers' strength
// instead.
TEST_F(MenuFrameDraw, TheExtrasFrameFadesItsPanelsButNotTheBackgroundOrTitle) {
    ui.embers.strength = 0.5f;
    for (const auto& [fade, nested, expected] :
         {std::tuple{0.5f, false, 0.25f}, std::tuple{0.5f, true, 1.0f}, std::tuple{1.0f, false, 1.0f}}) {
        ui.screen_fade = fade;
        ui.nested_draw = nested;
        std::vector<DrawItem> items;
        // The result is the index where the page's own items begin. The title is the first of
        // them, so the frame leaves it at full alpha; `draw_extras_tabs` takes such an index as
        // the start of what it fades.
        const size_t page_start = draw_extras_frame(ui, game, renderer, items, "cg_title");
        // One black quad, nine background layers, the inner panel, the underline and the title.
        ASSERT_EQ(items.size(), 13u);
        EXPECT_EQ(items[0].texture, renderer.white());
        EXPECT_EQ(items[0].color, (render::Color{0, 0, 0, 1}));
        expect_rect(items[0], {0, 0, 1920, 1080});
        EXPECT_EQ(name_of(items[1]), "menuBG01_upscale");
        EXPECT_FLOAT_EQ(items[1].color[3], 0.5f);
        EXPECT_EQ(name_of(items[10]), "config_innerbg");
        expect_rect(items[10], {365, 0, 1555, 1080});
        EXPECT_EQ(name_of(items[11]), "underline");
        expect_rect(items[11], {0, 72, 1920, 16});
        EXPECT_FLOAT_EQ(items[10].color[3], expected);
        EXPECT_FLOAT_EQ(items[11].color[3], expected);
        EXPECT_EQ(page_start, 12u);
        EXPECT_EQ(name_of(items[12]), "cg_title");
        expect_rect(items[12], {64, 0, 600, 80});
        EXPECT_FLOAT_EQ(items[12].color[3], 1.0f);
    }
    std::vector<DrawItem> items;
    // Without a title nothing belongs to the page yet, so the index equals the number of items.
    const size_t untitled = draw_extras_frame(ui, game, renderer, items, std::nullopt);
    EXPECT_EQ(untitled, items.size());
}

TEST_F(MenuFrameDraw, TheTabLightBreathesAndTheLineGrowsOverTwelveFrames) {
    ui.extras_tab_mode = true;
    const auto tabs = [&](float now, float cursor, float focus) {
        // The clocks are stored as now, focus, cursor, while the lambda takes now, cursor, focus;
        // mind the swap when adding a call.
        ui.extras_clocks = {now, focus, cursor};
        std::vector<DrawItem> items;
        draw_extras_tabs(ui, game, renderer, items, 0, 0, false, 0, 1, 0);
        return items;
    };
    struct Case {
        float since_cursor;
        float light;
    };
    // The light swings between 1.0 and 0.4 with a period of 2.4 seconds, passing 0.7 at each
    // quarter. A cursor time 3 seconds ahead of now gives full light; running the swing backwards
    // would give 0.7 there.
    for (const Case& c : {Case{0, 1.0f}, Case{0.6f, 0.7f}, Case{1.2f, 0.4f}, Case{1.8f, 0.7f}, Case{2.4f, 1.0f},
                          Case{-3, 1.0f}}) {
        const auto items = tabs(10.0f, 10.0f - c.since_cursor, 0);
        const auto light = items_of(items, "systemcursor_light");
        ASSERT_EQ(light.size(), 1u);
        EXPECT_NEAR(light[0].color[3], c.light, 1e-4f) << c.since_cursor;
        EXPECT_EQ(light[0].blend, BlendMode::Add);
        expect_rect(light[0], {0, 176, 528, 240});  // tab 1, the current one
    }
    // The line reaches its 304 pixels in 12 frames, 0.2 seconds: 6 frames give 152, and 30 frames
    // are held at 304. At width 0 no item is added.
    for (const auto& [frames, width] : {std::pair{0.0f, 0.0f}, {6.0f, 152.0f}, {12.0f, 304.0f}, {30.0f, 304.0f}}) {
        const auto line = items_of(tabs(10.0f, 10.0f, 10.0f - frames / 60.0f), "gallerycursor_line");
        if (width == 0.0f) {
            EXPECT_TRUE(line.empty());
            continue;
        }
        ASSERT_EQ(line.size(), 1u) << frames;
        // The left edge stays at x 80 while the width grows, unlike the menu's line, which grows
        // from its centre.
        expect_rect(line[0], {80, 272, width, 56});
        EXPECT_FLOAT_EQ(line[0].color[3], 1.0f);
    }
    // The clocks would show a full light and line here, so their absence comes from the mode
    // alone.
    ui.extras_tab_mode = false;
    const auto items = tabs(10, 10, 0);
    EXPECT_TRUE(items_of(items, "systemcursor_light").empty());
    EXPECT_TRUE(items_of(items, "gallerycursor_line").empty());
}

TEST_F(MenuFrameDraw, TabsShowTheCurrentAndFocusedTabAndFadeThePageThenTheColumn) {
    ui.screen = Screen::Gallery{};
    // The focus counts rows of the screen's hit targets, not tabs, so the movies row is looked up
    // instead of being written as a number that breaks when a row is added.
    std::vector<HitTarget> rows = hit_targets(ui, game);
    const auto movies = std::find_if(rows.begin(), rows.end(),
                                     [](const HitTarget& t) { return t.action.code == UiAction::OpenMovies; });
    ASSERT_NE(movies, rows.end());
    const uint64_t movies_row = uint64_t(movies - rows.begin());

    struct Case {
        bool focused;
        uint64_t focus;
        uint64_t current;
        // Left edges in the button sheet: 8 plain, 272 focused, 536 current. A tab that is both
        // current and focused shows as current.
        std::array<float, 6> sx;
    };
    const Case cases[] = {
        {false, 0, 0, {536, 8, 8, 8, 8, 8}},
        {true, movies_row, 0, {536, 8, 8, 272, 8, 8}},
        {true, movies_row, 3, {8, 8, 8, 536, 8, 8}},
        {true, rows.size(), 2, {8, 8, 536, 8, 8, 8}},  // past the rows: the current tab
        {false, 0, 5, {8, 8, 8, 8, 8, 272}},           // back is never current
    };
    for (const Case& c : cases) {
        std::vector<DrawItem> items;
        draw_extras_tabs(ui, game, renderer, items, 0, rows.size(), c.focused, c.focus, c.current, 0);
        const auto buttons = items_of(items, "gallerymenu_btn");
        ASSERT_EQ(buttons.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(source_x(buttons[k]), c.sx[k]) << k;
            EXPECT_FLOAT_EQ(buttons[k].uvs[0][1] * 1024.0f, 8.0f + 104.0f * float(k));
            expect_rect(buttons[k], {80, 160.0f + 80.0f * float(k), 256, 96});
        }
    }

    // The page from `start` by (a b)^2, then the column by a^2.
    ui.screen_fade = 0.5f;
    // The page gets (0.5 * 0.8)^2 = 0.16 and the column 0.5^2 = 0.25, so a change of page fades
    // the page while the column keeps its own alpha.
    ui.change_fade = 0.8f;
    std::vector<DrawItem> items;
    draw_part(ui, items, "underline", 0, 0, 1, 1);
    draw_part(ui, items, "cg_title", 0, 0, 1, 1);
    // The last argument is the start index 1: item 0 lies before it and keeps its alpha of 1, item
    // 1 is faded.
    draw_extras_tabs(ui, game, renderer, items, 0, 0, false, 0, 0, 1);
    // The two parts drawn by hand, the column's window and its six buttons; no light or line, as
    // the tab mode is not on.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_FLOAT_EQ(items[0].color[3], 1.0f);
    EXPECT_FLOAT_EQ(items[1].color[3], 0.16f);
    EXPECT_EQ(name_of(items[2]), "gallerymenu_window");
    expect_rect(items[2], {56, 0, 400, 1080});
    for (size_t i = 2; i < items.size(); ++i) EXPECT_FLOAT_EQ(items[i].color[3], 0.25f) << i;
    ui.nested_draw = true;
    // Without this the items faded above would still be in the list and fail the check for full
    // alpha.
    items.clear();
    draw_part(ui, items, "cg_title", 0, 0, 1, 1);
    draw_extras_tabs(ui, game, renderer, items, 0, 0, false, 0, 0, 0);
    for (const DrawItem& item : items) EXPECT_FLOAT_EQ(item.color[3], 1.0f);
}

TEST_F(MenuFrameDraw, NothingIsDrawnForMissingPartsAndNothingIsLoggedPerFrame) {
    ui.part_table.clear();
    // A valid chapter, a lit tab line and the tab mode ask for parts that would otherwise be
    // skipped before their lookup, so the missing-part paths really run.
    game.set_var("F023", 1);
    ui.menu_screen->menu_tab_light.second_alpha = 1.0f;
    ui.extras_tab_mode = true;
    const auto frame = [&] {
        std::vector<DrawItem> items;
        draw_menu_background(ui, game, renderer, items);
        ui.menu_screen->draw_menu_page(ui, game, renderer, items, false, 0, true, 0);
        draw_extras_tabs(ui, game, renderer, items, 0, 0, false, 0, 0, 0);
        EXPECT_TRUE(items.empty());
        // The quad uses the renderer's white texture rather than a named part, so it survives an
        // empty table and the page starts at index 1.
        EXPECT_EQ(draw_extras_frame(ui, game, renderer, items, "cg_title"), 1u);  // the black quad alone
    };
    frame();  // the subtitle's font is looked for once, and its absence told once
    // Opened after the first frame, so the one-time message is not captured and whatever the
    // second frame logs counts as repeated.
    log::ScopedCapture capture;
    frame();
    // Reports each message as a failure of its own, so the output shows what was logged and not
    // just that something was.
    for (const auto& r : capture.capture().records()) ADD_FAILURE() << r.message;
}

}  // namespace
}  // namespace draw_menu_test
}  // namespace ostrel::ui
