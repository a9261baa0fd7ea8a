// The message layers as draw lists: window frames, glyph alphas and colours, dash
// pieces and the click-wait icon, checked as data on a game with a page of its own.

#include <cmath>

#include <gtest/gtest.h>

#include "game/model/message_layers.hpp"
#include "game_fixture.hpp"
#include "testing/fixtures.hpp"
#include "text/font_set.hpp"

namespace ostrel::game::test {
namespace {

constexpr float kDim = 0.6078432f;

// A game with DejaVu Sans as its message fonts, 72 window parts told apart by their
// width (100 + index) and a visible window.
struct LayerFixture : GameFixture {
    explicit LayerFixture(unsigned variant) : GameFixture(variant) {
        use_drawing_fonts_and_parts();
        game->message.window_alpha = 1;
        game->message.window_fade = 0;
        game->settings.flag13 = true;  // gradual reveal
        game->settings.flag9 = false;  // outline all text: off
    }
    // One line per entry of `lengths`, each of that many glyphs 'A', all revealed.
    void page(std::vector<size_t> lengths) {
        auto& m = game->message;
        uint64_t sequence = 0;
        for (size_t l = 0; l < lengths.size(); ++l) {
            m.reveal_records.push_back(RevealRecord{m.page_glyphs.size(), 0, false, 0});
            m.page_lines.push_back("line");
            m.page_line_kinds.push_back(2);
            for (size_t i = 0; i < lengths[l]; ++i) {
                text::LaidGlyph g;
                g.code = 'A';
                g.x = 300 + 40 * float(i);
                g.y = 200 + 80 * float(l);
                g.size = 40;
                g.sequence = sequence++;
                m.page_glyphs.push_back(g);
            }
        }
        m.reveal_cursor = float(sequence);
        m.layout_counter = sequence;
    }
    std::vector<render::DrawItem> draw() { return draw_message_layers(*game, *renderer); }
    // Items drawn with window part `index`.
    std::vector<render::DrawItem> with_part(const std::vector<render::DrawItem>& items, uint32_t index) {
        std::vector<render::DrawItem> out;
        for (const auto& item : items)
            if (item.texture && item.texture->width == 100 + index && item.texture->height == 200) out.push_back(item);
        return out;
    }
    std::vector<render::DrawItem> glyphs(const std::vector<render::DrawItem>& items) {
        std::vector<render::DrawItem> out;
        for (const auto& item : items)
            if (item.kind == render::ShaderKind::Text) out.push_back(item);
        return out;
    }
};

TEST(MessageLayers, HiddenWindowDrawsNothing) {
    LayerFixture f(0);
    f.page({3});
    f.game->set_var("F822", 1);
    f.game->set_var("F1105", 9);
    f.game->click_icon_alpha = 1;
    EXPECT_FALSE(f.draw().empty());
    f.game->message.window_alpha = 0;
    EXPECT_TRUE(f.draw().empty());
    f.game->message.window_alpha = 1;
    f.game->message_layers_hidden = true;
    EXPECT_TRUE(f.draw().empty());
}

TEST(MessageLayers, WindowFrames) {
    LayerFixture f(0);
    f.game->set_var("F822", 1);
    f.game->set_var("F1105", 9);  // frame part 97 at (525, 44)
    f.game->set_var("F1106", 1);  // x offset 100
    f.game->shake.offset = {2, 1};
    auto items = f.draw();
    auto frames = f.with_part(items, 97 - 52);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].corners[0][0], (100 + 525) * 1.5f + 6);
    EXPECT_FLOAT_EQ(frames[0].corners[0][1], 44 * 1.5f + 2.4107143f);
    EXPECT_FLOAT_EQ(frames[0].corners[2][0] - frames[0].corners[0][0], 100 + 45);
    EXPECT_FLOAT_EQ(frames[0].color[3], 0.78431f);

    // A negative style draws no main frame, but the second window's frame still shows.
    f.game->set_var("F1105", -1);
    f.game->set_var("F1111", 3);  // part 91 at (525, 414)
    f.game->set_var("F1113", 1);  // y offset 10
    items = f.draw();
    EXPECT_TRUE(f.with_part(items, 97 - 52).empty());
    frames = f.with_part(items, 91 - 52);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].corners[0][1], (10 + 414) * 1.5f + 2.4107143f);

    // F1103 hides both frames and the text's alpha, but the glyphs are still drawn.
    f.page({2});
    f.game->set_var("F1103", 1);
    items = f.draw();
    EXPECT_TRUE(f.with_part(items, 91 - 52).empty());
    const auto glyphs = f.glyphs(items);
    ASSERT_EQ(glyphs.size(), 2u);
    for (const auto& g : glyphs) EXPECT_EQ(g.color[3], 0.0f);
}

TEST(MessageLayers, RevealCursorAndGradualReveal) {
    for (const bool gradual : {true, false}) {
        LayerFixture f(0);
        f.page({6});
        f.game->settings.flag13 = gradual;
        f.game->message.reveal_cursor = 3.5f;
        const auto glyphs = f.glyphs(f.draw());
        ASSERT_EQ(glyphs.size(), 4u) << gradual;
        for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(glyphs[i].color[3], 1.0f) << gradual << i;
        EXPECT_FLOAT_EQ(glyphs[3].color[3], gradual ? 0.5f : 1.0f) << gradual;
    }
}

TEST(MessageLayers, LinesEndingInKDimWithTheirSentence) {
    LayerFixture f(0);
    f.page({1, 1, 1});
    auto& records = f.game->message.reveal_records;
    records[0].ends_with_k = true;
    records[1].progress = 0.5f;
    records[2].progress = 0.25f;
    const auto glyphs = f.glyphs(f.draw());
    ASSERT_EQ(glyphs.size(), 3u);
    const float e = 1 - 0.5f * kDim;
    EXPECT_FLOAT_EQ(glyphs[0].color[3], std::trunc(255 * e) / 255);
    EXPECT_FLOAT_EQ(glyphs[1].color[3], std::trunc(255 * e) / 255);
    EXPECT_FLOAT_EQ(glyphs[2].color[3], std::trunc(255 * (1 - 0.25f * kDim)) / 255);
}

TEST(MessageLayers, SecondTitleToneColours) {
    struct Case {
        int32_t style;
        float r, g, b;
    };
    // 0xDC6D and 0x79E0 expanded from RGB 5-6-5.
    for (const Case& c : {Case{0, 222 / 255.0f, 142 / 255.0f, 107 / 255.0f}, Case{5, 123 / 255.0f, 60 / 255.0f, 0}}) {
        LayerFixture f(2);
        f.page({1, 1});
        f.game->settings.word_g = 1;
        f.game->message_read = true;
        f.game->set_var("F1105", c.style);
        const auto glyphs = f.glyphs(f.draw());
        ASSERT_EQ(glyphs.size(), 2u);
        for (const auto& g : glyphs) {
            EXPECT_FLOAT_EQ(g.color[0], c.r) << c.style;
            EXPECT_FLOAT_EQ(g.color[1], c.g) << c.style;
            EXPECT_FLOAT_EQ(g.color[2], c.b) << c.style;
        }
    }
}

TEST(MessageLayers, DashPieceOfAPartlyRevealedRun) {
    LayerFixture f(0);
    f.page({1});
    text::LaidGlyph& g = f.game->message.page_glyphs[0];
    g.kind = 1;  // odd: the dash offset applies
    g.icon_cells = 3;
    g.icon_index = 4;
    g.icon_size = 30;
    g.icon_y = 150;
    g.span_width = 5;
    g.span_height = 7;
    g.sequence = 1;
    f.game->message.reveal_cursor = 3.2f;  // floor(R) - j = 2 units revealed
    const auto items = f.draw();
    const auto dashes = f.with_part(items, 27);
    ASSERT_EQ(dashes.size(), 1u);
    const auto& d = dashes[0];
    EXPECT_FLOAT_EQ(d.uvs[1][0], 136.0f / 1428);
    EXPECT_FLOAT_EQ(d.uvs[0][1], 5 * 68.0f / 1972);
    EXPECT_FLOAT_EQ(d.uvs[2][1], 5 * 68.0f / 1972 + 0.03448276f);
    EXPECT_FLOAT_EQ(d.corners[0][0], 300 + 5 + 10);
    EXPECT_FLOAT_EQ(d.corners[0][1], 150 + 7 + 10);
    EXPECT_FLOAT_EQ(d.corners[1][0] - d.corners[0][0], 60);
    // Without the clamp every unit is drawn; the outline flag picks the next part.
    const auto full = f.game->dash_piece_item(PendingDash{g, 0, 1, {1, 1, 1}}, false, 0, {1, 1, 1, 1}, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->texture->width, 100u + 28);
    EXPECT_FLOAT_EQ(full->uvs[1][0], 204.0f / 1428);
    EXPECT_FALSE(f.game->dash_piece_item(PendingDash{g, 0, 1, {1, 1, 1}}, true, 0, {1, 1, 1, 1}, 0));
}

TEST(MessageLayers, ClickIconSheetAndPhase) {
    LayerFixture f(0);
    f.game->set_var("F822", 1);
    f.game->click_icon_alpha = 1;
    f.game->last_dt_ms = 100;  // longer than 33.3 ms: the phase moves by 2 only
    auto icons = f.with_part(f.draw(), 2);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_FLOAT_EQ(f.game->click_icon_phase, 2);
    // Frame 1 of 105 at half the phase rate, 39 texels wide.
    EXPECT_FLOAT_EQ(icons[0].uvs[0][0], 39.0f / 102);
    EXPECT_FLOAT_EQ(icons[0].color[3], 1.0f);
    f.game->click_icon_phase = 209.5f;  // wraps at twice the frame count
    f.game->last_dt_ms = 16;
    f.draw();
    EXPECT_NEAR(f.game->click_icon_phase, 0.46f, 1e-4);
    f.game->auto_mode = true;
    EXPECT_TRUE(f.with_part(f.draw(), 2).empty());
}

}  // namespace
}  // namespace ostrel::game::test
