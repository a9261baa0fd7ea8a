// Hover hints: which item offers one, the hover record that fades it in, where the panel
// goes and what it draws.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.hpp"
#include "game/screen_face.hpp"
#include "render/types.hpp"
#include "testing/fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "text/ui_text.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/ui.hpp"
#include "globals/language_variant.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel::ui {
namespace hover_hint_test {
namespace {

using test::UiFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr text::TextSizePair kGlyphSize{19.5f, 22.2f};

std::string label(const render::DrawItem& item) { return item.texture->texture->desc.label; }

// A UI fixture with a font for the panel's text, showing the game screen.
struct HintFixture : UiFixture {
    explicit HintFixture(unsigned variant = 0) : UiFixture(variant) {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        EXPECT_TRUE(set);
        ui->ui_font_set = std::move(*set);
        ui->ui_font_tried = true;
        ui->screen = Screen::Game{};
        ui->screen_fade = 1;
    }
    // The mode panel fully open with the pointer on button k.
    void open_panel_on(uint64_t k) {
        ui->mode_panel_state = 2;
        ui->mode_panel_progress = 1;
        ui->panel_hover = k;
    }
    void step(float tf = 1) { step_hover_record(*ui, *env.game, tf); }
    // The panel's text width in layout units, as it is measured for message n.
    float layout_width(uint64_t n) {
        return text::text_width_proportional(*ui_font(*ui, *env.game), ui->notice.system_messages.at(n), kGlyphSize,
                                             game::english_text(*env.game), 4.0f) /
               3.0f;
    }
    std::vector<render::DrawItem> panel(uint64_t message, std::array<float, 2> anchor, std::array<float, 4> target,
                                        uint32_t placement, float level = 1) {
        std::vector<render::DrawItem> items;
        draw_mode_help_panel(*ui, *env.game, *env.renderer, items, message, anchor, level, target, placement);
        return items;
    }
};

// The panel box's top left (bx, by) in layout units, from the "mode_help" quad.
std::array<float, 2> box_of(const std::vector<render::DrawItem>& items) {
    for (const auto& item : items)
        if (label(item) == "mode_help")
            return {item.corners[0][0] / 3.0f + 20.0f, item.corners[0][1] * 448.0f / 1080.0f};
    ADD_FAILURE() << "no panel";
    return {};
}

TEST(HoverHint, ModePanelHintsOnlyWhileThePanelIsOpenAndAClosingPanelClearsTheRecord) {
    HintFixture f;
    f.open_panel_on(2);
    HoverHint h = hover_hint(*f.ui);
    ASSERT_TRUE(h.present);
    EXPECT_EQ(h.message, 173u);
    EXPECT_FLOAT_EQ(h.anchor[0], 2 * 73.667f + 25.333f);
    EXPECT_FLOAT_EQ(h.anchor[1], 6.637f);
    EXPECT_EQ(h.target, (std::array<float, 4>{4, -10, 70, 36}));
    EXPECT_EQ(h.placement, 0x320u);
    // The pointer wins over the pad's cursor; the cursor alone also has a hint.
    f.ui->panel_cursor = 7;
    EXPECT_EQ(hover_hint(*f.ui).message, 173u);
    f.ui->panel_hover.reset();
    EXPECT_EQ(hover_hint(*f.ui).message, 176u);
    f.ui->panel_cursor.reset();
    EXPECT_FALSE(hover_hint(*f.ui).present) << "neither pointer nor cursor on a button";

    f.open_panel_on(0);
    f.step();
    ASSERT_TRUE(f.ui->hover_record.set);
    for (uint8_t state : {0, 1, 3}) {
        f.ui->mode_panel_state = state;
        EXPECT_FALSE(hover_hint(*f.ui).present) << int(state);
    }
    f.step();
    EXPECT_FALSE(f.ui->hover_record.set) << "cleared the frame the panel closes";
    EXPECT_EQ(f.ui->hover_record.fade, 0.0f);

    // A confirmation still closing hides it; once its animation is over the hint returns.
    f.open_panel_on(0);
    f.ui->closing_dialog.screen = Screen(ConfirmAction{});
    f.ui->closing_dialog.anim = {0.5f, 0};
    EXPECT_FALSE(hover_hint(*f.ui).present);
    f.ui->closing_dialog.anim = {0, 0};
    EXPECT_TRUE(hover_hint(*f.ui).present);
    // Half open: the row sits 43.14 x (1 - p)^2 higher.
    f.ui->mode_panel_progress = 0.5f;
    EXPECT_NEAR(hover_hint(*f.ui).anchor[1], 6.637f - 43.14f * 0.25f, 1e-4f);
}

TEST(HoverHint, EachTitleHasItsOwnButtonMessages) {
    const uint64_t first[] = {169, 171, 173, 172, 170, 174, 175, 176};
    const uint64_t second[] = {145, 147, 149, 148, 146, 150, 151, 152};
    {
        HintFixture f(0);
        for (uint64_t k = 0; k < 8; ++k) {
            f.open_panel_on(k);
            EXPECT_EQ(hover_hint(*f.ui).message, first[k]) << k;
        }
    }
    HintFixture f(2);
    for (uint64_t k = 0; k < 8; ++k) {
        f.open_panel_on(k);
        EXPECT_EQ(hover_hint(*f.ui).message, second[k]) << k;
    }
    EXPECT_EQ(hover_hint(*f.ui).target, (std::array<float, 4>{5, -4, 70, 35}));
}

TEST(HoverHint, FullStrengthTwentyFramesAfterSettlingAndAMoveRestartsIt) {
    HintFixture f;
    f.open_panel_on(2);
    for (int frame = 1; frame < 20; ++frame) f.step();
    EXPECT_LT(f.ui->hover_record.fade, 1.0f) << "19 frames";
    f.step();
    EXPECT_EQ(f.ui->hover_record.fade, 1.0f) << "20 frames";
    f.step();
    EXPECT_EQ(f.ui->hover_record.fade, 1.0f) << "held at full strength";

    f.ui->panel_hover = 3;  // to the next button
    f.step();
    EXPECT_EQ(f.ui->hover_record.message, 172u);
    EXPECT_FLOAT_EQ(f.ui->hover_record.fade, 0.05f);
    // Title frames scale the rise.
    f.step(4);
    EXPECT_FLOAT_EQ(f.ui->hover_record.fade, 0.25f);

    // The panel sliding moves the anchor: the same whole unit keeps the record, another
    // restarts it. The row's top 6.637 sits 0.11 units higher at progress 0.95, 1.73 at 0.8.
    f.ui->mode_panel_progress = 0.95f;
    f.step();
    EXPECT_FLOAT_EQ(f.ui->hover_record.fade, 0.3f);
    f.ui->mode_panel_progress = 0.8f;
    f.step();
    EXPECT_FLOAT_EQ(f.ui->hover_record.fade, 0.05f);
    EXPECT_EQ(f.ui->hover_record.anchor, (std::array<float, 2>{246.0f, 5.0f}));
}

TEST(HoverHint, WhichScreensAndItemsOfferAHint) {
    HintFixture f;
    Ui& ui = *f.ui;
    // The menu's tab hint: only with a focus.
    ui.screen = Screen::Menu{};
    ui.menu_tab = 3;
    ui.focus = {};
    EXPECT_FALSE(hover_hint(ui).present);
    ui.focus = SavedFocus::at(1);
    HoverHint h = hover_hint(ui);
    ASSERT_TRUE(h.present);
    EXPECT_EQ(h.message, 168u);
    EXPECT_FLOAT_EQ(h.anchor[0], 26.667f);
    EXPECT_FLOAT_EQ(h.anchor[1], 43.556f + 31.111f * 3);
    EXPECT_EQ(h.target, (std::array<float, 4>{0, 0, 74, 29}));
    EXPECT_EQ(h.placement, 0x120u);

    // Save and load: only while the tab column holds the focus.
    ui.screen = Screen::SaveLoad{};
    ui.menu_tab = 1;
    ui.menu_tab_mode = false;
    EXPECT_FALSE(hover_hint(ui).present);
    ui.menu_tab_mode = true;
    EXPECT_EQ(hover_hint(ui).message, 162u);

    // Configuration: the tab column, else the header control in focus, else the page's tab.
    ui.screen = Screen::Config{};
    ui.menu_tab = 2;
    EXPECT_EQ(hover_hint(ui).message, 163u);
    ui.menu_tab_mode = false;
    struct Case {
        bool focused;
        uint64_t focus, page;
        bool present;
        uint64_t message;
        float x, y;
        std::array<float, 4> target;
    } cases[] = {
        {false, 0, 0, true, 140, 408, 96, {0, 4, 64, 29}},
        {false, 0, 1, true, 1, 656, 96, {0, 4, 64, 29}},
        {false, 0, 2, true, 158, 888, 96, {0, 4, 64, 29}},
        {true, 2, 0, true, 158, 888, 96, {0, 4, 64, 29}},
        {true, 3, 1, true, 159, 1536, 96, {0, 0, 96, 29}},
        {true, 4, 0, false, 0, 0, 0, {}},  // the first arrow of the text page
        {true, 5, 1, false, 0, 0, 0, {}},  // a slider of the sound page
        {true, 999, 0, false, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        ui.focus = c.focused ? SavedFocus::at(c.focus) : SavedFocus{};
        ui.config_screen->config_paging.page = c.page;
        h = hover_hint(ui);
        ASSERT_EQ(h.present, c.present) << c.focus << " on page " << c.page;
        if (!c.present) continue;
        EXPECT_EQ(h.message, c.message) << c.focus << " on page " << c.page;
        EXPECT_FLOAT_EQ(h.anchor[0], c.x / 3);
        EXPECT_FLOAT_EQ(h.anchor[1], c.y * 448 / 1080);
        EXPECT_EQ(h.target, c.target);
        EXPECT_EQ(h.placement, 0x320u);
    }

    // Screens without hints, the mode panel's fields notwithstanding.
    f.open_panel_on(1);
    ui.focus = SavedFocus::at(0);
    for (Screen s : {Screen(Screen::Title{}), Screen(Screen::Intro{}), Screen(Screen::Backlog{}),
                     Screen(Screen::Gallery{}), Screen(ConfirmAction{})}) {
        ui.screen = s;
        EXPECT_FALSE(hover_hint(ui).present) << s.name();
    }
}

TEST(HoverHint, QuadrantsPlacementsAndClamps) {
    HintFixture f;
    const uint64_t n = 173;
    f.ui->notice.system_messages = f.env.game->assets->system_message_list(f.env.game->assets->language);
    const float L = f.layout_width(n);
    const float w = std::trunc(L) + 6;
    ASSERT_GT(L, 5.0f);
    const std::array<float, 4> point{0, 0, 0, 0};
    struct Case {
        const char* what;
        std::array<float, 2> anchor;
        std::array<float, 4> target;
        uint32_t placement;
        float bx, by;
    } cases[] = {
        // A point item: G + I = 640 and E + H = 448 count as the right and lower halves.
        {"right, lower: left and above", {320, 224}, point, 0, 314 - w, 205},
        {"left, lower: right and above", {319.5f, 224}, point, 0, 325.5f, 205},
        {"right, upper: left and below", {320, 223.5f}, point, 0, 314 - w, 229.5f},
        {"left, upper: right and below", {319.5f, 223.5f}, point, 0, 325.5f, 229.5f},
        // Quarter points: G 104, E 90, I 170, H 136; (3I + G) / 4 = 153, (3H + E) / 4 = 124.
        {"quarter in from the right and bottom", {100, 100}, {4, -10, 70, 36}, 0, 159, 130},
        // Below only: an upper-half item to the right keeps its side, goes below.
        {"0x120 right half", {320, 100}, point, 0x120, 314 - w, 106},
        {"0x120 left half", {100, 300}, point, 0x120, 106, 306},
        {"0x320 right half", {320, 300}, point, 0x320, 326, 306},
        // The box never starts left of 0.
        {"clamped at 0", {20, 100}, {-400, 0, 1000, 0}, 0x120, 0, 106},
        // The text stays left of 624: X 600, px 53, so 600 + 53 + L + 3 > 624.
        {"624 clamp", {600, 100}, {4, -10, 70, 36}, 0x320, 621 - L, 130},
    };
    for (const Case& c : cases) {
        const auto items = f.panel(n, c.anchor, c.target, c.placement);
        const auto [bx, by] = box_of(items);
        EXPECT_NEAR(bx, c.bx, 1e-3f) << c.what;
        EXPECT_NEAR(by, c.by, 1e-3f) << c.what;
    }
}

TEST(HoverHint, ThePanelAndItsOutlinedText) {
    HintFixture f;
    const auto items = f.panel(173, {100, 100}, {4, -10, 70, 36}, 0x320, 0.5f);
    ASSERT_GT(items.size(), 1u);
    const render::DrawItem& panel = items[0];
    ASSERT_EQ(label(panel), "mode_help");
    const float w = std::trunc(f.layout_width(173)) + 6;
    const auto& part = **f.ui->part_table.find("mode_help");
    const float left = (159 - 20) * 3.0f, top = 130 * 1080.0f / 448.0f;
    EXPECT_FLOAT_EQ(panel.corners[2][0], left + 3.0f * float(part.width) * (w + 40) / 640);
    EXPECT_FLOAT_EQ(panel.corners[2][1], top + float(part.height) * 0.41489f * 1080.0f / 448.0f);
    EXPECT_FLOAT_EQ(panel.color[3], 0.35f);
    EXPECT_EQ(panel.blend, render::BlendMode::Alpha);

    // Four black outlines at 0.6 x level, then the white text at the level: five equal
    // groups, each shifted by 1.5 pixels left, right, up and down of the last.
    const size_t text = items.size() - 1;
    ASSERT_EQ(text % 5, 0u);
    const size_t g = text / 5;
    const std::array<float, 2> shifts[] = {{-1.5f, 0}, {1.5f, 0}, {0, -1.5f}, {0, 1.5f}};
    for (size_t k = 0; k < 5; ++k) {
        const render::DrawItem& first = items[1 + k * g];
        const render::Color want = k < 4 ? render::Color{0, 0, 0, 0.3f} : render::Color{1, 1, 1, 0.5f};
        // The text takes its colour in bytes.
        for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(first.color[c], want[c], 1.0f / 255) << k;
        if (k == 4) break;
        const render::DrawItem& white = items[1 + 4 * g];
        EXPECT_NEAR(first.corners[0][0] - white.corners[0][0], shifts[k][0], 1e-3f) << k;
        EXPECT_NEAR(first.corners[0][1] - white.corners[0][1], shifts[k][1], 1e-3f) << k;
    }
}

// The text ends inside the box its own width gave: measured as it is drawn, in English
// by the font's advances and whole gaps, in Japanese by cells.
TEST(HoverHint, TheTextFitsTheBoxItsWidthGives) {
    struct Case {
        uint32_t language;
        std::string text;
    } cases[] = {{kLanguageEnglish, "Back to the previous choice."},
                 {kLanguageEnglish, "Fast-forwards while held."},
                 {0, "押している間、早送りします。"},
                 {0, "Auto mode: ON"}};
    const uint32_t language = text_language();
    for (const Case& c : cases) {
        HintFixture f;
        set_text_language(c.language);
        f.env.game->assets->language = c.language;
        f.ui->notice.system_messages = game::system_message_list(*f.env.game);
        f.ui->notice.system_messages.resize(std::max<size_t>(f.ui->notice.system_messages.size(), 174));
        f.ui->notice.system_messages[173] = c.text;
        const auto items = f.panel(173, {100, 100}, {4, -10, 70, 36}, 0x320);
        const auto [bx, by] = box_of(items);
        const float w = std::trunc(f.layout_width(173)) + 6;
        // The white text is the last fifth of the glyphs after the panel.
        const size_t g = (items.size() - 1) / 5;
        ASSERT_GT(g, 0u) << c.text;
        float right = 0;
        for (size_t i = items.size() - g; i < items.size(); ++i)
            for (const auto& corner : items[i].corners) right = std::max(right, corner[0]);
        EXPECT_LE(right, (bx + w) * 3.0f) << c.text;
        EXPECT_GT(right, (bx + w - 12) * 3.0f) << c.text << ": the box is no wider than its text";
    }
    set_text_language(language);
}

TEST(HoverHint, WhatDrawsNothing) {
    HintFixture f;
    const std::array<float, 2> at{100, 100};
    const std::array<float, 4> target{4, -10, 70, 36};
    EXPECT_TRUE(f.panel(0, at, target, 0, 0.0f).empty()) << "level 0";
    EXPECT_TRUE(f.panel(0, at, target, 0, kNaN).empty()) << "level NaN";
    EXPECT_TRUE(f.panel(1499, at, target, 0).empty()) << "past the messages";
    f.ui->notice.system_messages[5].clear();
    EXPECT_TRUE(f.panel(5, at, target, 0).empty()) << "an empty message";

    // Without the panel's part the text is drawn alone.
    f.ui->part_table.clear();
    const auto text_only = f.panel(173, at, target, 0);
    EXPECT_FALSE(text_only.empty());
    for (const auto& item : text_only) EXPECT_NE(label(item), "mode_help");

    // Without a font nothing.
    f.ui->ui_font_set.reset();
    EXPECT_TRUE(f.panel(173, at, target, 0).empty());
}

TEST(HoverHint, ANoticeABlockedInputOrAFadedScreenHideThePanelAndKeepTheRecord) {
    HintFixture f;
    Ui& ui = *f.ui;
    f.open_panel_on(2);
    auto drawn = [&] {
        std::vector<render::DrawItem> items;
        draw_hover_hint(ui, *f.env.game, *f.env.renderer, items);
        return items;
    };
    EXPECT_TRUE(drawn().empty()) << "the record has not taken the hint yet";
    for (int i = 0; i < 20; ++i) f.step();
    auto items = drawn();
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(label(items[0]), "mode_help");
    EXPECT_FLOAT_EQ(items[0].color[3], 0.7f);
    ui.screen_fade = 0.5f;
    EXPECT_FLOAT_EQ(drawn()[0].color[3], 0.35f) << "the record's fade times the screen's";

    ui.notice.state = Notice::kNormal;
    EXPECT_TRUE(drawn().empty()) << "a notice";
    ui.notice.state = Notice::kOff;
    ui.leaving = true;
    EXPECT_TRUE(drawn().empty()) << "blocked input";
    ui.leaving = false;
    ui.screen_fade = 0;
    EXPECT_TRUE(drawn().empty()) << "screen fade 0";
    ui.screen_fade = 1;
    f.step();
    EXPECT_EQ(ui.hover_record.fade, 1.0f) << "the record went on meanwhile";
    EXPECT_FALSE(drawn().empty());

    // A record of another item does not show this one's hint.
    ui.panel_hover = 3;
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace hover_hint_test
}  // namespace ostrel::ui
