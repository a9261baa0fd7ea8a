// What the host reads of the message: the text-layout blocks, line dimming, the reveal
// status and the copy text.

#include <gtest/gtest.h>

#include "game/message/text_layout_snapshot.hpp"
#include "game_fixture.hpp"
#include "testing/fixtures.hpp"
#include "text/text_layout.hpp"

namespace ostrel::game::test {
namespace {

struct SnapshotFixture : GameFixture {
    SnapshotFixture() : GameFixture(0) {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!set) throw std::runtime_error("the Latin test font does not load");
        game->fonts = std::move(*set);
        game->clear_message_page(false);
        game->session_shared->text_layout = store;
        game->message.window_alpha = 1;
    }
    // The published blocks: (id, text).
    std::vector<std::pair<std::string, std::string>> published() {
        std::vector<std::pair<std::string, std::string>> out;
        text::text_layout_read(*store, [&](uint64_t, bool, text::TextLayoutState& s) {
            EXPECT_EQ(s.canvas_width, 1920u);
            EXPECT_EQ(s.canvas_height, 1080u);
            for (const auto& b : s.blocks) out.emplace_back(b.block_id, b.utf8_text);
            return 0;
        });
        return out;
    }
    void reveal_all() { game->message.reveal_cursor = float(game->message.layout_counter); }
    std::shared_ptr<text::TextLayoutStore> store = std::make_shared<text::TextLayoutStore>();
};

using Blocks = std::vector<std::pair<std::string, std::string>>;

TEST(TextLayoutSnapshot, VisibleLinesOnly) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.add_message_line("Hello there", false);
    g.add_message_line("Second line", false);
    g.message.reveal_cursor = 0;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{}) << "nothing revealed yet";

    g.message.reveal_cursor = 3;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"dialogue-0", "Hel"}}));

    f.reveal_all();
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"dialogue-0", "Hello there"}, {"dialogue-1", "Second line"}}));

    g.text_layout_snapshot(false);
    EXPECT_EQ(f.published(), Blocks{}) << "without content";
    g.message.window_fade = 0.5f;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{}) << "the text is faded out";
    g.message.window_fade = 0;
    g.vars.set("F1103", 1);
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{}) << "the window is closed";
}

TEST(TextLayoutSnapshot, WordBrokenAcrossLinesGetsANewline) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.add_message_line(std::string(120, 'w'), false);
    f.reveal_all();
    g.text_layout_snapshot(true);
    const Blocks latin = f.published();
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_NE(latin[0].second.find("w\nw"), std::string::npos);
    const std::string& t = latin[0].second;
    EXPECT_EQ(size_t(std::count(t.begin(), t.end(), 'w')), 120u);
    EXPECT_EQ(t.size(), 120u + size_t(std::count(t.begin(), t.end(), '\n')));

    g.clear_message_page(false);
    std::string kana;
    for (int i = 0; i < 80; ++i) kana += "あ";
    g.add_message_line(kana, false);
    f.reveal_all();
    g.text_layout_snapshot(true);
    const Blocks japanese = f.published();
    ASSERT_EQ(japanese.size(), 1u);
    EXPECT_EQ(japanese[0].second, kana) << "no newline between Japanese characters";
}

TEST(TextLayoutSnapshot, LinesEndingInKDimWithTheLineThatEndsTheSentence) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.add_message_line("one", false);
    g.add_message_line("two@k", false);
    g.add_message_line("three", false);
    auto& r = g.message.reveal_records;
    r[0].progress = 1.0f;
    r[1].progress = 0.5f;
    r[2].progress = 0.25f;
    const std::vector<float> dims = g.line_dim_factors();
    ASSERT_EQ(dims.size(), 3u);
    EXPECT_FLOAT_EQ(dims[0], 1 - 0.60784316f);
    EXPECT_FLOAT_EQ(dims[1], 1 - 0.25f * 0.60784316f);
    EXPECT_FLOAT_EQ(dims[2], 1 - 0.25f * 0.60784316f);
}

TEST(TextLayoutSnapshot, RevealStatusAndMessageText) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.clear_message_page(true);
    const uint64_t serial = g.message.message_serial;
    g.add_message_line("first", false);
    g.add_message_line("second@nmore", false);
    g.message.reveal_cursor = 0;
    MessageRevealStatus s = g.message_reveal_status();
    EXPECT_EQ(s.serial, serial);
    EXPECT_FALSE(s.discarded);
    EXPECT_EQ(s.revealed_lines, 0u);
    EXPECT_EQ(s.last_line, std::optional<std::string>("second@nmore"));
    EXPECT_TRUE(g.current_message_text(0).empty());

    g.message.reveal_cursor = 1;
    EXPECT_EQ(g.message_reveal_status().revealed_lines, 1u);
    f.reveal_all();
    EXPECT_EQ(g.message_reveal_status().revealed_lines, 2u);
    EXPECT_EQ(g.current_message_text(0), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(g.current_message_text(1), std::vector<std::string>{"second"});

    g.clear_message_page(false);
    s = g.message_reveal_status();
    EXPECT_EQ(s.serial, serial + 1);
    EXPECT_TRUE(s.discarded);
    EXPECT_FALSE(s.last_line);
}

TEST(TextLayoutSnapshot, CopyTextKeepsTheOldTextForMarkupOnly) {
    SnapshotFixture f;
    set_copy_text("Hello @c1world");
    EXPECT_EQ(copy_text_snapshot(), "Hello world");
    set_copy_text("@c1@r");
    EXPECT_EQ(copy_text_snapshot(), "Hello world");
}

// The open text list publishes a block per shown row, before the dialogue, at the
// menu's own positions.
TEST(TextLayoutSnapshot, ChoiceBlocks) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.add_message_line("Question", false);
    f.reveal_all();
    g.install_choice(ChoiceState::create("F100", ChoiceKind::List, {{"Yes", 0, false}, {"No", 1, false}}));
    ChoiceState& c = *g.choice;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"dialogue-0", "Question"}})) << "the menu has not appeared yet";

    c.appear = 1;
    c.reveal = {3, 1};
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"choice-0", "Yes"}, {"choice-1", "N"}, {"dialogue-0", "Question"}}));
    // The first title's rows are laid out in place.
    text::text_layout_read(*f.store, [&](uint64_t, bool, text::TextLayoutState& s) {
        const text::TextLayoutCluster& y = s.blocks.at(0).clusters.at(0);
        EXPECT_EQ(y.x, c.option_glyphs[0][0].x);
        EXPECT_LT(y.y, c.option_glyphs[0][0].y);
        EXPECT_GT(y.y + y.h, c.option_glyphs[0][0].y);
        return 0;
    });

    // A closing list shows only the confirmed row; a hidden window none.
    c.reveal = {3, 2};
    c.phase = kChoiceClosing;
    c.cursor = 1;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"choice-1", "No"}, {"dialogue-0", "Question"}}));
    g.message.window_alpha = 0;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{});
}

TEST(TextLayoutSnapshot, SecondTitleChoiceBlocksAtTheirRows) {
    GameFixture f(2);
    f.use_latin_fonts();
    auto store = std::make_shared<text::TextLayoutStore>();
    f.game->session_shared->text_layout = store;
    f.game->message.window_alpha = 1;
    f.game->install_choice(ChoiceState::create("F100", ChoiceKind::List, {{"Up", 0, false}, {"Down", 1, false}}));
    ChoiceState& c = *f.game->choice;
    c.appear = 1;
    f.game->text_layout_snapshot(true);
    const auto origins = choice_glyph_origins(c);
    text::text_layout_read(*store, [&](uint64_t, bool, text::TextLayoutState& s) {
        EXPECT_EQ(s.blocks.size(), 2u);
        for (size_t i = 0; i < s.blocks.size() && i < 2; ++i) {
            EXPECT_EQ(s.blocks[i].block_id, fmt::format("choice-{}", i));
            const text::TextLayoutCluster& first = s.blocks[i].clusters.at(0);
            // Centred on the row: x = 960 plus the glyph's offset from the centre.
            EXPECT_FLOAT_EQ(first.x, c.option_glyphs[i][0].x + 960.0f);
            EXPECT_FLOAT_EQ(origins[i].first, 960.0f);
            EXPECT_LT(first.y, origins[i].second);
            EXPECT_GT(first.y + first.h, origins[i].second);
        }
        return 0;
    });
}

}  // namespace
}  // namespace ostrel::game::test
