// What the host reads of the message: the text-layout blocks, line dimming, the reveal
// status and the copy text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "game/message/text_layout_snapshot.hpp"
#include "game/model/page_scratch.hpp"
#include "game_fixture.hpp"
#include "testing/bffnt_writer.hpp"
#include "testing/fixtures.hpp"
#include "text/text_layout.hpp"
#include "game/model/settings_access.hpp"
#include "globals/engine_globals.hpp"
#include "text/laid_glyph.hpp"

namespace ostrel::game::test {
namespace {

// Drives a game's message page through reveal, dimming, window and font changes, takes a text
// layout snapshot, and checks the blocks that reach the store shared with the session. The fixture
// installs that store, a Latin font and a window alpha of 1; the tests then add lines, set the
// reveal cursor, call text_layout_snapshot and read the store, in that order. Expected blocks are
// written out by hand, worked out again from the page's state by plain_dialogue_blocks, or taken
// from a snapshot made after the layout scratch is reset. The reveal status, the copy text and the
// choice menu's rows are checked in the same way.
struct SnapshotFixture : GameFixture {
    explicit SnapshotFixture(unsigned variant = 0) : GameFixture(variant) {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        // Fatal gtest assertions return from their function and do not compile in a constructor,
        // so a missing font is reported by an exception.
        if (!set) throw std::runtime_error("the Latin test font does not load");
        *game->fonts = std::move(*set);
        game->clear_message_page(false);
        game->session_shared->text_layout = store;
        // The alpha multiplies into the visibility of the text, so at 0 a snapshot would publish
        // no blocks.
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
    // The published blocks, whole.
    std::vector<text::TextLayoutBlock> layout() {
        std::vector<text::TextLayoutBlock> out;
        text::text_layout_read(*store, [&](uint64_t, bool, text::TextLayoutState& s) {
            out = s.blocks;
            return 0;
        });
        return out;
    }
    // A glyph is shown by the cursor minus its sequence, clamped to 0..1, so a cursor at the
    // layout counter is past the page's last step. Call it again after adding lines, because the
    // counter has grown by then.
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

    // Sequences 0, 1 and 2 have an amount of 1 at cursor 3, and the fourth glyph has 3 - 3 = 0,
    // which cuts the text to "Hel". The second line has no visible glyph and so gets no block at
    // all, not an empty one.
    g.message.reveal_cursor = 3;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"dialogue-0", "Hel"}}));

    f.reveal_all();
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"dialogue-0", "Hello there"}, {"dialogue-1", "Second line"}}));

    // Passing false replaces the published blocks with an empty list; the two lines of the
    // snapshot before do not linger in the store.
    g.text_layout_snapshot(false);
    EXPECT_EQ(f.published(), Blocks{}) << "without content";
    // The fade counts as (0.5 - fade) * 2 clamped to 0..1, so the text is gone at 0.5 already, not
    // at 1.
    g.message.window_fade = 0.5f;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{}) << "the text is faded out";
    // The fade goes back to 0 so that F1103 is the one remaining cause of an empty list.
    g.message.window_fade = 0;
    g.vars.set("F1103", 1);
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{}) << "the window is closed";
}

TEST(TextLayoutSnapshot, WordBrokenAcrossLinesGetsANewline) {
    SnapshotFixture f;
    Game& g = *f.game;
    // This is one message line too wide for the page, so it wraps within a single reveal record
    // and stays a single block.
    g.add_message_line(std::string(120, 'w'), false);
    f.reveal_all();
    g.text_layout_snapshot(true);
    const Blocks latin = f.published();
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_NE(latin[0].second.find("w\nw"), std::string::npos);
    const std::string& t = latin[0].second;
    EXPECT_EQ(size_t(std::count(t.begin(), t.end(), 'w')), 120u);
    // Together with the count above this proves that newlines are the sole additions and that no
    // letter is lost at a wrap.
    EXPECT_EQ(t.size(), 120u + size_t(std::count(t.begin(), t.end(), '\n')));

    g.clear_message_page(false);
    std::string kana;
    // Each kana takes three bytes in UTF-8, while the newline rule asks for single-byte letters or
    // digits on both sides of the break, so these wraps join without a mark.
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
    // The three progress values differ, so each expected factor shows which line's progress it
    // came from.
    r[0].progress = 1.0f;
    r[1].progress = 0.5f;
    r[2].progress = 0.25f;
    const std::vector<float> dims = g.line_dim_factors();
    ASSERT_EQ(dims.size(), 3u);
    EXPECT_FLOAT_EQ(dims[0], 1 - 0.60784316f);
    // The "@k" line takes the progress of the line after it: 1 - 0.25 * 0.60784316 is about 0.848,
    // where its own 0.5 would give about 0.696. The first line has no "@k" and keeps its own
    // progress.
    EXPECT_FLOAT_EQ(dims[1], 1 - 0.25f * 0.60784316f);
    EXPECT_FLOAT_EQ(dims[2], 1 - 0.25f * 0.60784316f);
}

// The dialogue blocks of a page, built the plain way: every glyph's text and width read
// from the font set, one block per line with its dimming.
std::vector<text::TextLayoutBlock> plain_dialogue_blocks(const Game& g) {
    const MessagePage& page = g.message;
    std::vector<text::TextLayoutBlock> blocks;
    // A fade of 0 gives 1, 0.25 gives 0.5, and 0.5 or more gives 0, all multiplied by the window's
    // alpha.
    const float A = page.window_alpha * std::clamp((0.5f - page.window_fade) * 2.0f, 0.0f, 1.0f);
    const std::vector<float> dims = g.line_dim_factors();
    const text::FontSet& set = g.message_font_set();
    const FontMetricGlobals metrics = font_metric_globals();
    const float ascent = float(metrics.message_font_ascent), height = float(metrics.message_font_height);
    const auto [wx, wy] = g.message_window_offset();
    const auto second = g.second_window_offset();
    const bool gradual = settings::reveal_animation(g.settings, g.second_title());
    const size_t n = page.reveal_records.size();
    for (size_t line = 0; line < n; ++line) {
        const size_t b = page.reveal_records[line].start;
        // A record holds just its first glyph, so a line ends where the next record starts, and
        // the last line ends with the page.
        const size_t e = line + 1 < n ? page.reveal_records[line + 1].start : page.page_glyphs.size();
        // The line's alpha is rounded down to a step of 1/255 before the visibility test. With A =
        // 1 and a dimming of 0.848 it becomes 216/255.
        const float a_q = std::floor(A * dims[line] * 255.0f) / 255.0f;
        std::string out;
        std::vector<text::TextLayoutCluster> clusters;
        std::optional<float> prev_y;
        std::string prev_text;
        const auto alnum = [](const std::string& t) { return t.size() == 1 && std::isalnum(uint8_t(t[0])); };
        for (size_t i = b; i < e; ++i) {
            const text::LaidGlyph& gl = page.page_glyphs[i];
            if (gl.list_flag != 0) continue;
            // The cursor can stand inside a glyph: at 3.375 the glyph with sequence 3 has an
            // amount of 0.375. Without the gradual animation, any amount above 0 counts as a whole
            // glyph.
            float amount = std::clamp(page.reveal_cursor - float(gl.sequence), 0.0f, 1.0f);
            if (amount > 0 && !gradual) amount = 1;
            // A glyph counts as shown from one step of 255 upwards, and A enters twice, once
            // through a_q. At A = 0.05 without dimming a_q is 12/255, and 12 * 0.05 = 0.6 hides
            // even a fully revealed glyph.
            if (amount <= 0 || amount * a_q * A * 255.0f < 1.0f) continue;
            float x = gl.x + wx * 3.0f, y = gl.y + wy * 2.4107143f;
            // The second offset moves the page's last line alone, so adding a line also changes
            // where the line before it stands.
            if (second && line + 1 == n) x += second->first, y += second->second;
            // These glyphs sway around their laid position, so a change of phase moves their
            // clusters while gl.x and gl.y stay as they were.
            if (gl.outline == 1) {
                x += gl.outline_metrics[0] * std::sin(gl.phase_a);
                y += gl.outline_metrics[1] * std::sin(gl.phase_b);
            }
            const std::string t = text::glyph_display_text(gl);
            // The glyph's y lies below its top edge. The font metrics are scaled by size / 40, so
            // a glyph of size 40 with an ascent of 30 starts 31 above y.
            const float top = y - gl.size * (ascent + 1) / 40.0f;
            // A glyph found in the bitmap font takes the full cell width, without the width factor
            // or scale that the outline advance gets. The outline width is kept at 1 or more so
            // that no cluster has an empty box.
            const float w = set.bitmap_font && set.bitmap_font_glyph(char32_t(gl.code))
                                ? float(set.bitmap_font->font.cell_width)
                                : std::max(set.glyph_advance(char32_t(gl.code), gl.font_kind, gl.size) *
                                               gl.width_factor * gl.scale,
                                           1.0f);
            const float h = std::max({gl.size * height / 40.0f, gl.size, 1.0f});
            // Glyphs wholly outside the canvas are left out of the text as well; one that overlaps
            // an edge keeps its full box. A skipped glyph does not update prev_y or prev_text, so
            // the newline test compares neighbours that were kept.
            if (x >= 1920 || x + w <= 0 || top >= 1080 || top + h <= 0) continue;
            // A jump of more than half the glyph's size means a new row. A newline is added just
            // when the break splits a run of ASCII letters or digits; a space or punctuation mark
            // at the break already separates the words.
            if (prev_y && std::fabs(top - *prev_y) > gl.size * 0.5f && alnum(prev_text) && alnum(t)) out += '\n';
            // The start is read after a newline has been added, so the newline belongs to no
            // cluster: in "ab\nc" the cluster of "c" is bytes 3 to 4.
            const uint32_t s = uint32_t(out.size());
            out += t;
            clusters.push_back({s, uint32_t(out.size()), x, top, w, h});
            prev_y = top;
            prev_text = t;
        }
        // The id carries the line's number on the page, not the block's place in the list, so a
        // hidden first line leaves "dialogue-1" at the front. A line with no visible glyph must
        // add nothing here, since the snapshot publishes no block for it.
        text::text_layout_make_block(blocks, "dialogue-" + std::to_string(line), text::TextLayoutRole::Dialogue,
                                     text::TextLayoutWritingMode::Ltr, out, std::move(clusters));
    }
    return blocks;
}

// Random pages of mixed Japanese and English with ruby, line breaks, "@k" lines, wave
// borders and the window offsets, partly revealed and dimmed: the published blocks are
// those of the plain form, text and every cluster's rectangle.
TEST(TextLayoutSnapshot, BlocksMatchThePlainFormOnRandomPages) {
    const char* const pieces[] = {"The wind ", "in the old house ", "風が", "古い家で", "<風|かぜ>", "^", "@n",
                                  "@a1", "@a0", "歌った。", "quiet song, ", "A1 b2 ", "word", "@k"};
    SnapshotFixture f;
    Game& g = *f.game;
    // The fixed seed yields the same pages on each run, so a failure can be repeated. Adding or
    // reordering a draw changes the pages that follow.
    std::mt19937 rng(77);
    size_t blocks_seen = 0;
    for (int page = 0; page < 40; ++page) {
        g.clear_message_page(false);
        const int lines = 1 + int(rng() % 4);
        for (int l = 0; l < lines; ++l) {
            std::string line;
            for (int i = 0, count = 1 + int(rng() % 6); i < count; ++i) line += pieces[rng() % std::size(pieces)];
            g.add_message_line(line, false);
        }
        for (RevealRecord& r : g.message.reveal_records) r.progress = float(rng() % 5) / 4.0f;
        // The cursor ranges from 0 to one past the layout counter, which covers a hidden page, a
        // partly shown one and a finished one. The + 2 also keeps the modulus above zero on an
        // empty page.
        g.message.reveal_cursor = float(rng() % (g.message.layout_counter + 2));
        g.message.window_alpha = rng() % 3 == 0 ? 0.5f : 1.0f;
        g.vars.set("F1106", int32_t(rng() % 3) * 7);
        g.vars.set("F1107", int32_t(rng() % 3) * 5);
        g.advance_glyph_motion(float(rng() % 100));
        g.text_layout_snapshot(true);
        // The plain form reads the page as it stands now, so nothing may change the game between
        // the snapshot and this call.
        const std::vector<text::TextLayoutBlock> expected = plain_dialogue_blocks(g);
        text::text_layout_read(*f.store, [&](uint64_t, bool, text::TextLayoutState& s) -> int32_t {
            EXPECT_EQ(s.blocks.size(), expected.size());
            // EXPECT_EQ does not stop the test, so the loops here run to the shorter length and a
            // missing block or cluster is reported without reading past the end.
            for (size_t i = 0; i < std::min(s.blocks.size(), expected.size()); ++i) {
                const text::TextLayoutBlock& got = s.blocks[i];
                EXPECT_EQ(got.block_id, expected[i].block_id);
                EXPECT_EQ(got.utf8_text, expected[i].utf8_text);
                EXPECT_EQ(got.clusters.size(), expected[i].clusters.size());
                for (size_t c = 0; c < std::min(got.clusters.size(), expected[i].clusters.size()); ++c) {
                    const auto& a = got.clusters[c];
                    const auto& b = expected[i].clusters[c];
                    // The floats are compared exactly, so the plain form has to do its arithmetic
                    // in the same order as the snapshot. Regrouping a product in one of them can
                    // fail this on the last bit.
                    EXPECT_TRUE(a.s == b.s && a.e == b.e && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h)
                        << got.block_id << " cluster " << c;
                }
            }
            blocks_seen += s.blocks.size();
            return 0;
        });
    }
    // Forty pages must give more than one block each on average; otherwise the comparisons above
    // could pass on pages that show nothing.
    EXPECT_GT(blocks_seen, 40u);
}

// Whether two block lists hold the same blocks, every cluster's box to the bit.
::testing::AssertionResult same_blocks(const std::vector<text::TextLayoutBlock>& got,
                                       const std::vector<text::TextLayoutBlock>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " blocks, not " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
        const text::TextLayoutBlock& a = got[i];
        const text::TextLayoutBlock& b = want[i];
        if (a.block_id != b.block_id || a.role != b.role || a.writing_mode != b.writing_mode)
            return ::testing::AssertionFailure() << "block " << i << " is " << a.block_id << ", not " << b.block_id;
        if (a.utf8_text != b.utf8_text)
            return ::testing::AssertionFailure() << a.block_id << " reads \"" << a.utf8_text << "\", not \""
                                                 << b.utf8_text << "\"";
        // The sizes are compared first, so memcmp reads no further than both arrays reach. It
        // compares raw bytes: 0.0 and -0.0 count as different, and a cluster type with padding
        // would make the result unreliable.
        if (a.clusters.size() != b.clusters.size() ||
            std::memcmp(a.clusters.data(), b.clusters.data(), a.clusters.size() * sizeof(text::TextLayoutCluster)) != 0)
            return ::testing::AssertionFailure() << a.block_id << " has other clusters";
    }
    return ::testing::AssertionSuccess();
}

// A bitmap font drawing 'e' in cells `cell_width` wide.
std::vector<uint8_t> bitmap_font_with_e(uint8_t cell_width) {
    testing::BffntWriterFont font;
    font.sheet = testing::small_font_sheet(128, 64);
    font.cell_width = cell_width;
    font.cells_per_row = 4;
    font.widths = {testing::BffntWidths{0, 0, {{0, 20, 30}}}};
    testing::BffntMap map;
    map.method = 2;
    // The map holds 'e' alone, pointing at glyph 0, so other characters keep their outline width
    // and a swap of bitmap fonts shows in the boxes of each 'e'.
    map.scan = {{uint32_t('e'), 0}};
    font.maps = {map};
    return testing::write_bffnt(font);
}

// The snapshot keeps each line's block while the line's glyphs and drawing state stay
// the same. After each kind of change the blocks published are those a snapshot that
// keeps nothing publishes, and differ from the blocks before the change.
TEST(TextLayoutSnapshot, KeptLinesGiveWayToEveryChange) {
    using Step = std::function<void(SnapshotFixture&)>;
    struct Case {
        const char* name;
        unsigned variant;
        Step before;  // ahead of the first snapshot, after the lines are added
        Step change;
    };
    const Step nothing = [](SnapshotFixture&) {};
    const Step into_second_line = [](SnapshotFixture& f) {
        // The index of the second line's first glyph serves as a cursor position. Two steps
        // further the second line is partly shown and the third still hidden, so the lines of one
        // page are in three different states.
        f.game->message.reveal_cursor = float(f.game->message.reveal_records.at(1).start + 2);
    };
    const auto load = [](SnapshotFixture& f, const char* path) {
        auto set = text::FontSet::from_font_file(testing::read_file(path));
        // A fatal assertion in a lambda leaves the lambda alone: the font set stays as it was, the
        // failure is recorded, and the test body runs on.
        ASSERT_TRUE(set);
        *f.game->fonts = std::move(*set);
    };
    // Each row changes one input of the blocks and leaves the others alone, so a kept line that
    // misses that input fails under the row's name. A new input to the layout needs a row here.
    const Case cases[] = {
        {"font set replaced", 0, nothing,
         [&](SnapshotFixture& f) { load(f, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"); }},
        {"fallback font added", 0, nothing,
         [](SnapshotFixture& f) {
             // It has the kana the first font lacks (the page is not laid out again).
             ASSERT_TRUE(f.game->fonts->add_fallback_font(
                 testing::read_file("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"), 1));
         }},
        {"font kinds switched", 0,
         [](SnapshotFixture& f) {
             // The second font has to be in the set before the first snapshot, so that the later
             // change is one of order and not of content.
             ASSERT_TRUE(f.game->fonts->add_fallback_font(
                 testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), 1));
         },
         [](SnapshotFixture& f) {
             // Written in place, as the font loader does: the set's order changes.
             f.game->fonts->kinds[0] = 1;
             // No method of the set is called and it still holds the same fonts, so a check of its
             // address or font count would not notice this.
             f.game->fonts->kinds[1] = 0;
         }},
        {"bitmap font set", 0, nothing,
         [](SnapshotFixture& f) { ASSERT_TRUE(f.game->fonts->set_bitmap_font(*f.renderer, bitmap_font_with_e(24))); }},
        {"bitmap font replaced", 0,
         [](SnapshotFixture& f) { ASSERT_TRUE(f.game->fonts->set_bitmap_font(*f.renderer, bitmap_font_with_e(24))); },
         [](SnapshotFixture& f) { ASSERT_TRUE(f.game->fonts->set_bitmap_font(*f.renderer, bitmap_font_with_e(31))); }},
        {"language changed", 1, nothing,
         [](SnapshotFixture& f) { ASSERT_TRUE(f.game->apply_language_change(*f.renderer, kLanguageEnglish)); }},
        {"page cleared", 0, nothing,
         [](SnapshotFixture& f) {
             // The new first line has as many characters as the old one and differs by one letter,
             // so comparing glyph counts is not enough to tell them apart.
             f.game->clear_message_page(false);
             f.game->add_message_line("Hello where", false);
             f.reveal_all();
         }},
        {"line edited", 0, nothing,
         [](SnapshotFixture& f) {
             const uint64_t second = f.game->message.reveal_records.at(1).start;
             // The text stays the same and one cluster moves by 5, so the glyphs' positions must
             // be compared as well as their characters.
             f.game->message.page_glyphs.at(second + 2).x += 5;
         }},
        {"line added", 0, nothing,
         [](SnapshotFixture& f) {
             f.game->add_message_line("four", false);
             f.reveal_all();
         }},
        {"reveal moved back", 0, nothing, into_second_line},
        {"reveal moved on", 0, into_second_line, [](SnapshotFixture& f) { f.game->message.reveal_cursor += 3; }},
        {"line dimmed", 0,
         // Faint enough that the dimmed line is not shown.
         [](SnapshotFixture& f) { f.game->message.window_alpha = 0.1f; },
         [](SnapshotFixture& f) { f.game->message.reveal_records.at(2).progress = 1; }},
        {"window moved", 0, nothing, [](SnapshotFixture& f) { f.game->vars.set("F1106", 7); }},
        {"window faded", 0, nothing, [](SnapshotFixture& f) { f.game->message.window_alpha = 0.05f; }},
        {"line metrics", 0, nothing,
         [](SnapshotFixture&) {
             // The metrics are globals outside both the page and the font set. Raising the ascent
             // by 4 lifts the top of a glyph of size 40 by 4, though no glyph has changed.
             FontMetricGlobals m = font_metric_globals();
             m.message_font_ascent += 4;
             set_font_metric_globals(m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts from a fresh page and font set, so one case's page
        // edits cannot reach the next.
        SnapshotFixture f(c.variant);
        Game& g = *f.game;
        g.add_message_line("Hello there", false);
        // The "@k" ties this line's dimming to the third line's progress, so the "line dimmed"
        // case changes two lines by writing to one record.
        g.add_message_line(c.variant == 1 ? "$00000" : "Second line@k", false);
        // The kana are there for the fallback case, whose font gives them another width, and the
        // 'e' letters for the bitmap cases.
        g.add_message_line("the end かな", false);
        f.reveal_all();
        c.before(f);
        g.text_layout_snapshot(true);
        // The second call finds the lines kept by the first, so the change is made against blocks
        // that have already been reused once.
        g.text_layout_snapshot(true);
        const std::vector<text::TextLayoutBlock> before = f.layout();
        ASSERT_FALSE(before.empty());
        c.change(f);
        g.text_layout_snapshot(true);
        const std::vector<text::TextLayoutBlock> after = f.layout();
        *g.message.layout_scratch = {};
        // The scratch is empty now, so this call builds the lines anew from the same state. Its
        // result replaces the one in the store, which is why "after" was copied out first.
        g.text_layout_snapshot(true);
        EXPECT_TRUE(same_blocks(after, f.layout()));
        // Without this, a change that had no effect on the blocks would pass the comparison above
        // whether or not kept lines were refreshed.
        EXPECT_FALSE(same_blocks(after, before)) << "the change shows";
    }
}

// Frames of random changes to random pages, a snapshot each: the blocks are those of the
// plain form every time, whatever lines the snapshot kept from the frame before.
TEST(TextLayoutSnapshot, KeptLinesMatchThePlainFormOverFramesOfRandomChanges) {
    const char* const pieces[] = {"The wind ", "in the old house ", "風が", "古い家で", "<風|かぜ>", "^", "@n",
                                  "@a1", "@a0", "歌った。", "quiet song, ", "A1 b2 ", "word", "@k"};
    SnapshotFixture f;
    Game& g = *f.game;
    MessagePage& p = g.message;
    std::mt19937 rng(2026);
    size_t changed = 0, kept = 0;
    for (int page = 0; page < 30; ++page) {
        // About one page in three keeps the lines before it and adds more, so lines kept by the
        // snapshot also have to survive a growing page.
        if (rng() % 3 != 0) g.clear_message_page(false);
        for (int l = 0, lines = 1 + int(rng() % 4); l < lines; ++l) {
            std::string line;
            for (int i = 0, count = 1 + int(rng() % 6); i < count; ++i) line += pieces[rng() % std::size(pieces)];
            g.add_message_line(line, false);
        }
        f.reveal_all();
        for (int frame = 0; frame < 10; ++frame) {
            switch (rng() % 9) {
                case 0: p.reveal_cursor = float(rng() % (p.layout_counter + 2)); break;
                // This adds a fraction of a step, so a glyph can be partly revealed and the same
                // glyph can pass through several amounts over the frames.
                case 1: p.reveal_cursor += 0.375f; break;
                case 2: g.advance_glyph_motion(float(rng() % 100)); break;
                case 3:
                    // A page can have no glyphs, for instance when its lines hold nothing but
                    // markup, and a modulus of zero would be undefined.
                    if (!p.page_glyphs.empty()) p.page_glyphs[rng() % p.page_glyphs.size()].y += 2;
                    break;
                case 4: p.window_alpha = float(1 + rng() % 3) / 3.0f; break;
                case 5:
                    if (!p.reveal_records.empty())
                        p.reveal_records[rng() % p.reveal_records.size()].progress = float(rng() % 5) / 4.0f;
                    break;
                case 6: g.vars.set("F1106", int32_t(rng() % 3) * 7); break;
                // The cursor stays where it is, so after a full reveal the new line is hidden
                // until a later frame moves the cursor on.
                case 7: g.add_message_line(pieces[rng() % std::size(pieces)], false); break;
                default: break;  // the same frame again
            }
            // These are the blocks of the frame before, read before the snapshot replaces them; on
            // a page's first frame they come from the previous page.
            const std::vector<text::TextLayoutBlock> before = f.layout();
            g.text_layout_snapshot(true);
            const std::vector<text::TextLayoutBlock> now = f.layout();
            // The test stops at the first mismatch, since the frames after it build on the same
            // page and would mostly repeat the failure.
            ASSERT_TRUE(same_blocks(now, plain_dialogue_blocks(g))) << "page " << page << " frame " << frame;
            ++(same_blocks(now, before) ? kept : changed);
        }
    }
    // Both counts are needed: the first shows that the changes reach the blocks, the second that
    // enough frames came out the same for kept lines to matter.
    EXPECT_GT(changed, 50u);
    EXPECT_GT(kept, 20u);
}

TEST(TextLayoutSnapshot, RevealStatusAndMessageText) {
    SnapshotFixture f;
    Game& g = *f.game;
    g.clear_message_page(true);
    // The serial is read after the clear, so the serial + 1 expected below counts the second clear
    // alone.
    const uint64_t serial = g.message.message_serial;
    g.add_message_line("first", false);
    g.add_message_line("second@nmore", false);
    g.message.reveal_cursor = 0;
    MessageRevealStatus s = g.message_reveal_status();
    EXPECT_EQ(s.serial, serial);
    EXPECT_FALSE(s.discarded);
    EXPECT_EQ(s.revealed_lines, 0u);
    // The last line is reported with its markup and before any of it is revealed, unlike
    // current_message_text, which is still empty here.
    EXPECT_EQ(s.last_line, std::optional<std::string>("second@nmore"));
    EXPECT_TRUE(g.current_message_text(0).empty());

    // One step is enough for "first" to count as revealed, although four of its five letters are
    // still hidden.
    g.message.reveal_cursor = 1;
    EXPECT_EQ(g.message_reveal_status().revealed_lines, 1u);
    f.reveal_all();
    EXPECT_EQ(g.message_reveal_status().revealed_lines, 2u);
    // The text is cut at "@n", so "more" is missing from the second entry.
    EXPECT_EQ(g.current_message_text(0), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(g.current_message_text(1), std::vector<std::string>{"second"});

    g.clear_message_page(false);
    s = g.message_reveal_status();
    EXPECT_EQ(s.serial, serial + 1);
    // The clear with false marks the message as discarded, whereas the clear with true at the
    // start left the flag unset.
    EXPECT_TRUE(s.discarded);
    EXPECT_FALSE(s.last_line);
}

TEST(TextLayoutSnapshot, CopyTextKeepsTheOldTextForMarkupOnly) {
    SnapshotFixture f;
    set_copy_text("Hello @c1world");
    EXPECT_EQ(copy_text_snapshot(), "Hello world");
    // With the markup removed nothing is left, and an empty result does not replace the stored
    // text.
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
    // The counts are glyphs per row: 3 show the whole of "Yes", and 1 cuts "No" to "N".
    c.reveal = {3, 1};
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"choice-0", "Yes"}, {"choice-1", "N"}, {"dialogue-0", "Question"}}));
    // The first title's rows are laid out in place.
    text::text_layout_read(*f.store, [&](uint64_t, bool, text::TextLayoutState& s) {
        const text::TextLayoutCluster& y = s.blocks.at(0).clusters.at(0);
        EXPECT_EQ(y.x, c.option_glyphs[0][0].x);
        // The row's y must fall strictly inside the cluster's box, between its top and its bottom
        // edge.
        EXPECT_LT(y.y, c.option_glyphs[0][0].y);
        EXPECT_GT(y.y + y.h, c.option_glyphs[0][0].y);
        return 0;
    });

    // A closing list shows only the confirmed row; a hidden window none.
    c.reveal = {3, 2};
    c.phase = kChoiceClosing;
    // Row 0 is still fully revealed, so its absence comes from the closing phase. The remaining
    // row keeps the id of its place in the list, "choice-1".
    c.cursor = 1;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), (Blocks{{"choice-1", "No"}, {"dialogue-0", "Question"}}));
    // The menu shares the message window's alpha, so its row disappears together with the
    // dialogue.
    g.message.window_alpha = 0;
    g.text_layout_snapshot(true);
    EXPECT_EQ(f.published(), Blocks{});
}

TEST(TextLayoutSnapshot, SecondTitleChoiceBlocksAtTheirRows) {
    // The plain game fixture is used here, so the fonts, the store and the window alpha have to be
    // set by hand before the snapshot. No message line is added, which leaves the two rows as the
    // only blocks.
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
        // The bound of 2 matches the two options, so a surplus block fails the size check without
        // indexing past the rows.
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
