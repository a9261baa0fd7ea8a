// Lines on the message page: placement, gaps, continuation, overflow, line kinds, the
// text check, appended text and glyph motion, and the message commands around them.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <tuple>

#include "audio/decoded_sound.hpp"
#include "base/log.hpp"
#include "game_fixture.hpp"
#include "sound/sound_system.hpp"
#include "testing/fixtures.hpp"
#include "game/model/text_helpers.hpp"
#include "text/message_layout.hpp"
#include "text/text_lists.hpp"

namespace ostrel::game::test {
namespace {

// The path is absolute and outside the source tree, so the tests that use PageFixture need the
// DejaVu fonts installed there.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A game of the variant with a Latin font as its message fonts.
struct PageFixture : GameFixture {
    // Swaps the contents of the game's font set in place rather than the pointer, then clears the
    // page so that each test starts from an empty one with the new fonts.
    explicit PageFixture(unsigned variant) : GameFixture(variant) {
        auto set = text::FontSet::from_font_file(testing::read_file(kLatinFont));
        // Throws because the fatal ASSERT macros of googletest cannot be used in a constructor;
        // the test then fails here and does not go on with the wrong fonts.
        if (!set) throw std::runtime_error("the Latin test font does not load");
        *game->fonts = std::move(*set);
        // This clear counts as a page start, so tests that check message_serial must allow for it
        // or compare against a value they read first.
        game->clear_message_page(false);
    }
    MessagePage& page() { return game->message; }
    // Runs one command of the message family.
    void run(const std::string& name, const std::vector<std::string>& args = {}) {
        load_command(name, args);
        game->execute_command(*renderer, game->scene->commands[0]);
    }
    // A script message line with the text.
    void message(const std::string& text) {
        testing::SceneScriptWriter w;
        w.message("00001", text);
        load_script(w);
        // The command is executed by hand, so pc is first moved to the index after it. The run
        // helper leaves pc alone.
        game->pc = 1;
        game->execute_command(*renderer, game->scene->commands[0]);
    }
};

TEST(MessageLine, MarkerDecidesTheWait) {
    PageFixture f(0);
    Game& g = *f.game;
    // The text stops at @n: "one" goes on the page, message_continues records that more follows,
    // and the wait is of kind Message rather than Click.
    f.message("one@ntwo");
    EXPECT_EQ(f.page().page_lines, std::vector<std::string>{"one"});
    EXPECT_TRUE(g.wait.is(WaitKind::Message));
    EXPECT_TRUE(g.message_continues);
    EXPECT_FALSE(f.page().message_waiting);
    EXPECT_EQ(copy_text_snapshot(), "one");

    // No frames run in this test to end the wait, so it is dropped by hand before the next line.
    g.wait = WaitState::none();
    f.message("plain");
    EXPECT_EQ(f.page().page_lines, std::vector<std::string>{"plain"}) << "a new page";
    EXPECT_TRUE(g.wait.is(WaitKind::Click));
    EXPECT_TRUE(f.page().message_waiting);
    EXPECT_FALSE(g.message_continues);
    // The fixture's clear makes the serial 1, "one" raises it to 2 and "plain" to 3.
    EXPECT_EQ(f.page().message_serial, 3u) << "two page starts after the fixture's";
    EXPECT_EQ(g.reveal_hold_frame, g.frame_no + 1);
}

TEST(MessageLine, LineGapsPerTitle) {
    struct Case {
        const char* name;
        unsigned variant;
        int32_t f847, f848;
        float first_pitches;   // first line below first_y
        float second_pitches;  // second line below the first
    };
    const Case cases[] = {
        {"gap 3 before the first line", 0, 3, 0, 3, 1},
        {"62 on the first title", 0, 62, 62, 0, 0},
        {"62 on the second title", 2, 62, 62, 0, -1},
        {"unset", 2, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f(c.variant);
        Game& g = *f.game;
        g.vars.set("F822", 1);
        g.vars.set("F847", c.f847);
        g.vars.set("F848", c.f848);
        const MessageBoxMetrics m = g.message_layout_metrics();
        g.add_message_line("first", true);
        const float y1 = f.page().last_line_origin.y;
        EXPECT_FLOAT_EQ(y1, m.first_y + c.first_pitches * m.pitch);
        g.add_message_line("second", true);
        const float y2 = f.page().last_line_origin.y;
        // A line cannot go above first_y. In the second title's 62 case y1 equals first_y, so the
        // step of -1 gives first_y - pitch and the maximum brings it back to first_y.
        EXPECT_FLOAT_EQ(y2, std::max(y1 + c.second_pitches * m.pitch, m.first_y));
        // The page keeps the gaps as the variables held them, 62 included, not the steps worked
        // out from them.
        EXPECT_EQ(f.page().page_line_gaps, (std::vector<int32_t>{c.f847, c.f848}));
    }
}

TEST(MessageLine, FormFeedContinuesThePreviousLine) {
    PageFixture f(0);
    Game& g = *f.game;
    const MessageBoxMetrics m = g.message_layout_metrics();
    g.add_message_line("Hello", true);
    const float end_x = f.page().layout_cursor_x;
    // Must be read before the next line is added, since it measures whichever line is last at the
    // time of the call.
    const float extent = g.last_line_extent(m.gap);
    g.add_message_line("\fworld", true);
    const LineOrigin o = f.page().last_line_origin;
    // The continued text starts where the previous line's cursor stopped, moved back by that
    // line's extent and then 6 to the right.
    EXPECT_FLOAT_EQ(o.cursor_x, end_x - extent + 6);
    EXPECT_FLOAT_EQ(o.y, m.first_y) << "the row of the previous line";
    // Sharing a row does not merge the texts: the continuation has its own entry in page_lines,
    // without which later per-line records would not match.
    EXPECT_EQ(f.page().page_lines.size(), 2u);

    // No room left on the row: the text starts a line of its own.
    f.page().layout_cursor_x = m.right + 10;
    g.add_message_line("\fagain", true);
    EXPECT_FLOAT_EQ(f.page().last_line_origin.cursor_x, m.left);
}

TEST(MessageLine, OverflowFilesThePageAndLaysTheLineOutAgain) {
    PageFixture f(0);
    Game& g = *f.game;
    const uint64_t serial = f.page().message_serial;
    size_t added = 0;
    // The limit of 100 keeps the loop finite if a page is never filed; the assertion after the
    // loop then reports it.
    while (f.page().backlog_pages.empty() && added < 100) {
        g.add_message_line(fmt::format("line {}", added), false);
        ++added;
    }
    ASSERT_EQ(f.page().backlog_pages.size(), 1u);
    EXPECT_GT(added, 2u);
    EXPECT_EQ(f.page().backlog_pages[0].lines.size(), added - 1);
    EXPECT_EQ(f.page().page_lines, std::vector<std::string>{fmt::format("line {}", added - 1)});
    EXPECT_EQ(f.page().reveal_records.size(), 1u);
    // The overflowing line is laid out afresh, so its glyphs are numbered from the start of the
    // new page and not from where they would have stood on the old one.
    EXPECT_EQ(f.page().reveal_records[0].start, 0u);
    EXPECT_FLOAT_EQ(f.page().last_line_origin.y, g.message_layout_metrics().first_y);
    EXPECT_EQ(f.page().message_serial, serial + 1);
    EXPECT_LE(f.page().layout_cursor_y, 1000.0f);
}

TEST(MessageLine, ZLineKindsOnTheSecondTitle) {
    PageFixture f(2);
    Game& g = *f.game;
    // Builds a fresh page of plain lines in which the third one, index 2, carries the @z marker,
    // and returns the kinds given to the lines. Calling it twice with 3 puts the marker at the
    // same position on two pages.
    const auto kinds_after = [&](int lines) {
        g.clear_message_page(false);
        for (int i = 0; i < lines; ++i) g.add_message_line(i == 2 ? "@zsaid" : "text", false);
        return f.page().page_line_kinds;
    };
    EXPECT_EQ(kinds_after(3), (std::vector<uint8_t>{2, 2, 1}));
    EXPECT_EQ(kinds_after(3), (std::vector<uint8_t>{2, 2, 0})) << "the position has shown a @z line";
    // The mask outlives clear_message_page, which is how the second page can tell that the
    // position was used. Both pages mark the same bit, so one bit is set after the two runs.
    EXPECT_EQ(f.page().z_marker_mask, uint64_t(1) << 6);

    PageFixture first(0);
    first.game->add_message_line("@zsaid", false);
    EXPECT_EQ(first.page().page_line_kinds, std::vector<uint8_t>{2}) << "the first title has no @z lines";
}

TEST(MessageLine, TextCheckRefusals) {
    struct Case {
        const char* name;
        unsigned variant;
        const char* text;
        const char* error;  // empty: shown
    };
    // The literals are split after \x14 because a hex escape takes in every hex digit that
    // follows, and the letter b is one; joined up, the two characters would be read as a single
    // escape.
    const Case cases[] = {
        {"@g on the second title", 2, "a@gb", "a@gb: a tag 20 (0x14 or `@g`) that stops Orvain of the Still Hours"},
        {"0x14 on the second title", 2, "a\x14" "b", "a\x14" "b: a tag 20 (0x14 or `@g`) that stops Orvain of the Still Hours"},
        {"@g on the first title", 0, "a@gb", ""},
        {"ruby without a base", 0,  "a\x03ruby\x04",
         "a\x03ruby\x04: a raw ruby tag (0x03 with no 0x01 base before it, or an unclosed 0x01 / 0x03) that stops the game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f(c.variant);
        // Must exist before the line is added, or the logged error would be missed.
        log::ScopedCapture capture;
        f.game->add_message_line(c.text, true);
        // An empty error string marks a text that is accepted. A refused text leaves the page
        // without a line and sets no click wait, and the same message goes both to last_error_text
        // and to the log.
        if (*c.error) {
            EXPECT_TRUE(f.page().page_lines.empty());
            EXPECT_FALSE(f.game->wait.is(WaitKind::Click));
            EXPECT_EQ(f.page().last_error_text, c.error);
            EXPECT_TRUE(capture.capture().contains(log::Level::Error, c.error));
        } else {
            EXPECT_EQ(f.page().page_lines.size(), 1u);
            EXPECT_TRUE(f.page().last_error_text.empty());
        }
    }
}

TEST(MessageLine, AppendedText) {
    PageFixture f(0);
    Game& g = *f.game;
    f.run("MSAD", {"first"});
    EXPECT_EQ(f.page().page_lines, std::vector<std::string>{"first"}) << "an empty page takes a new line";
    EXPECT_TRUE(g.wait.is(WaitKind::Click));

    g.clear_message_page(false);
    // Two lines are laid so that the one being extended is not the first: its reveal record then
    // starts after the glyphs of "Said", and a restart from the top of the page would show.
    g.add_message_line("Said@k", false);
    g.add_message_line("Wave text@k", false);
    EXPECT_TRUE(f.page().reveal_records[1].ends_with_k);
    const uint64_t start = f.page().reveal_records[1].start;
    const size_t before = f.page().page_glyphs.size();
    // A copy, since the append lays the line out again and writes last_line_origin anew.
    const LineOrigin origin = f.page().last_line_origin;
    // Set to the last line's text by hand, so that the check below can show the command bringing
    // it up to date with the joined text.
    g.scratch_text = "Wave text@k";
    f.run("MSAD", {" goes on"});
    // The closing @k is taken off before the texts are joined: "Wave text@k" and " goes on" give
    // "Wave text goes on". The line is replaced, not added to the page as a third one.
    EXPECT_EQ(f.page().page_lines, (std::vector<std::string>{"Said@k", "Wave text goes on"}));
    EXPECT_FALSE(f.page().reveal_records[1].ends_with_k) << "the joined text no longer ends in @k";
    EXPECT_EQ(f.page().reveal_records[1].start, start);
    EXPECT_EQ(f.page().reveal_records.size(), 2u);
    EXPECT_EQ(g.scratch_text, "Wave text goes on");
    // The snapshot holds the appended part alone, unlike scratch_text, which holds the whole line.
    EXPECT_EQ(copy_text_snapshot(), " goes on");
    EXPECT_GT(f.page().page_glyphs.size(), before);
    EXPECT_EQ(f.page().last_line_origin.y, origin.y) << "laid out again from the line's own start";
    EXPECT_EQ(f.page().last_line_origin.cursor_x, origin.cursor_x);
}

// The font passes keep what they learnt of earlier lines between added lines; the list
// flags and the carried request kind must stay those of one pass over the whole page,
// the warm-up keys those of the added text read alone, and the line's glyphs (laid out
// at the end of the page's) those of its layout alone from its origin. Random pages of
// mixed Japanese and English with ruby, line breaks, font spans and the shift
// controls, lines added and appended, on both titles.
// What the layout places of a glyph, floats by their bits: all but its list flag (the
// font pass's) and its motion values (drawn after the layout).
auto placement(const text::LaidGlyph& g) {
    // Comparing bits makes the match exact: 0.0 and -0.0 differ, and a NaN equals another with the
    // same bits, neither of which holds for a float comparison.
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    // A layout field that is added to LaidGlyph has to be listed here too, or a difference in it
    // goes unnoticed by the page test.
    return std::tuple(g.outline, bits(g.outline_metrics[0]), bits(g.outline_metrics[1]), g.outline_style, g.kind,
                      bits(g.span_width), bits(g.span_height), bits(g.icon_y), bits(g.icon_size), g.icon_index,
                      g.icon_cells, g.sequence, g.is_run, g.run_length, bits(g.run_gap), g.code, bits(g.x), bits(g.y),
                      bits(g.size), bits(g.width_factor), bits(g.scale), bits(g.slant), bits(g.line_height), g.ruby,
                      g.font_kind, g.colour);
}

// Each step adds or appends a random line, then works out the expected warm-up keys, glyph
// placement and list flags from the page's parsed lines and compares them with what the game built
// up line by line.
TEST(MessageLine, PageFontPassesMatchOneWholePagePass) {
    const char* const pieces[] = {"The wind ", "in the old house ", "風が", "古い家で", "<風|かぜ>", "<家|いえ>", "^",
                                  "@n", "@g", "@h", "\x14", "\x15", "\x18", "歌った。", "quiet song, ", "A1 b2 ", "\f"};
    for (const unsigned variant : {0u, 2u}) {
        SCOPED_TRACE(variant);
        PageFixture f(variant);
        Game& g = *f.game;
        // The seed is fixed per variant, 1234 and 1236, so a failing step comes back on every run.
        std::mt19937 rng(1234 + variant);
        size_t compared = 0;
        for (int step = 0; step < 120; ++step) {
            std::string line;
            const int count = 1 + int(rng() % 5);
            for (int i = 0; i < count; ++i) {
                line += pieces[rng() % std::size(pieces)];
            }
            // Clearing at three lines keeps the pages short while still testing what is carried
            // from line to line. It has to come before the values below are saved, because a clear
            // changes the serial.
            if (f.page().page_lines.size() >= 3) g.clear_message_page(rng() % 2 == 0);
            const bool append = !f.page().page_lines.empty() && rng() % 4 == 0;
            const size_t lines_before = f.page().page_lines.size();
            const uint64_t serial = f.page().message_serial;
            // Saved now because adding the line moves text_style_state on; the recomputation has
            // to start from the same kind as the game did.
            const uint8_t kind_before = f.page().text_style_state;
            const std::string last_before = lines_before ? f.page().page_lines.back() : std::string();
            // Emptied before the step so that the list of pending warm-ups holds this step's entry
            // alone, which the size check below relies on.
            f.page().release_glyph_warmups();  // the lists' storage goes back to the page
            if (append)
                g.append_message_text(line, false);
            else
                g.add_message_line(line, false);
            const size_t lines_after = f.page().page_lines.size();
            // Skips steps that started a new page or were refused. With 2 lines before, an add
            // must leave 3 and an append 2; anything else has no comparable state.
            if (f.page().message_serial != serial || lines_after != lines_before + (append ? 0 : 1)) continue;
            // A refused append leaves the line count as it was, which is also the count after a
            // successful one, so the text of the last line has to decide.
            if (append && f.page().page_lines.back() == last_before) continue;  // refused

            const text::FontSet& set = g.message_font_set();
            std::vector<text::TextTokens> lists;
            for (size_t i = 0; i < lines_after; ++i)
                lists.emplace_back(f.page().parsed_lines[i].tokens);
            uint8_t kind = kind_before;
            // Gives a starting kind for each line of the page; the last one is what the new line's
            // layout below starts from.
            const std::vector<uint8_t> base_kinds = text::text_list_base_kinds(kind, set, lists, true);

            const text::TextTokens added = lists.back();
            // The warm-up reads the added text alone. In the multi-language edition a text with a
            // @g span starts from kind 1, otherwise from the carried kind.
            const uint8_t key_kind = g.multi_language_edition() && holds_g_span(added) ? 1 : kind;
            std::vector<GlyphWarmupKey> warm;
            // The second field of a key is 3 for a ruby glyph and 2 for the others.
            for (const text::TextGlyphItem& item : text::text_glyph_keys(set, added, key_kind).items)
                warm.push_back({item.code, uint16_t(item.ruby ? 3 : 2), item.request_kind});
            ASSERT_EQ(f.page().pending_glyph_warmups.size(), 1u) << line;
            EXPECT_EQ(f.page().pending_glyph_warmups[0].line, lines_after - 1);
            ASSERT_EQ(f.page().pending_glyph_warmups[0].glyphs, warm) << line;

            // Holds everything the separate layout needs to repeat the line in place: the sequence
            // counter, the left edge, the row and the cursor, which a continued line starts part
            // of the way along.
            const LineOrigin o = f.page().last_line_origin;
            // The start of the last reveal record doubles as the index of the line's first glyph
            // in page_glyphs.
            const size_t first = size_t(f.page().reveal_records.back().start);
            std::vector<text::LaidGlyph> alone;
            text::layout_message(set, g.message_layout_metrics().layout_box(), added, o.counter, o.x0, o.y, o.cursor_x,
                                 alone, base_kinds.back());
            ASSERT_EQ(alone.size(), f.page().page_glyphs.size() - first) << line;
            for (size_t i = 0; i < alone.size(); ++i)
                ASSERT_EQ(placement(f.page().page_glyphs[first + i]), placement(alone[i])) << line << " glyph " << i;

            std::vector<size_t> starts;
            for (const RevealRecord& r : f.page().reveal_records) starts.push_back(size_t(r.start));
            std::vector<text::LaidGlyph> expected = f.page().page_glyphs;
            // Marks a copy of the page's glyphs in one pass, with starts telling where each line's
            // glyphs begin. It also moves kind on, and the result must equal the kind the game now
            // carries.
            text::mark_text_list_glyphs(kind, set, lists, expected, g.message_layout_metrics().size, starts, true);
            ASSERT_EQ(kind, f.page().text_style_state) << line;
            ASSERT_EQ(expected.size(), f.page().page_glyphs.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(expected[i].list_flag, f.page().page_glyphs[i].list_flag) << line << " glyph " << i;
            ++compared;
        }
        // Skipped steps compare nothing, so this makes sure that more than half of the 120 did.
        EXPECT_GT(compared, 60u);
    }
}

TEST(MessageLine, SeedGlyphMotion) {
    PageFixture f(0);
    Game& g = *f.game;
    text::LaidGlyph wave{};
    wave.outline = 1;
    wave.outline_style = 1;
    text::LaidGlyph drift = wave;
    drift.outline_style = 2;
    text::LaidGlyph plain{};
    // One glyph shorter than the fresh list below, so the four fresh glyphs meet the same kind,
    // another kind, a still glyph and no earlier glyph at all.
    std::vector<text::LaidGlyph> previous{wave, wave, plain};
    previous[0].phase_a = 1;
    // 0.5 lies outside both ranges checked below, so a kept value cannot be mistaken for a newly
    // drawn one.
    previous[0].rate_b = 0.5f;
    std::vector<text::LaidGlyph> fresh{wave, drift, wave, plain};
    g.seed_glyph_motion(fresh, previous);
    EXPECT_EQ(fresh[0].phase_a, 1.0f) << "same kind at the same index: kept";
    EXPECT_EQ(fresh[0].rate_b, 0.5f);
    EXPECT_EQ(fresh[1].phase_a, 0.0f) << "another kind: drawn, without a horizontal wave";
    EXPECT_EQ(fresh[1].rate_a, 0.0f);
    EXPECT_GE(fresh[1].rate_b, 0.0125f);
    EXPECT_LT(fresh[1].rate_b, 0.04f);
    // Four times the range above: 4 * 0.0125 = 0.05 and 4 * 0.04 = 0.16.
    EXPECT_GE(fresh[2].rate_a, 0.05f) << "kind 1 draws four times the rate";
    EXPECT_LT(fresh[2].rate_a, 0.16f);
    EXPECT_EQ(fresh[3].rate_b, 0.0f) << "glyphs that do not move stay still";
}

TEST(MessageCommands, LineModeVariables) {
    struct Case {
        int32_t line;
        std::vector<std::string> written;
    };
    const Case cases[] = {{3, {"F802", "F813", "F827", "F838"}}, {20, {"F810", "F821", "F835", "F846"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PageFixture f(0);
        Game& g = *f.game;
        g.vars.set("F822", 1);
        g.vars.set("F823", c.line);
        // With F822 at 1, a line number above 1 makes the next message join the page; in
        // MarkerDecidesTheWait, without it, the second message starts a new one.
        g.vars.set("F031", 31);
        g.vars.set("F032", 32);
        g.add_message_line("kept", false);
        const uint64_t serial = f.page().message_serial;
        f.message("next");
        EXPECT_EQ(f.page().message_serial, serial) << "line mode past line 1 keeps the page";
        EXPECT_EQ(f.page().page_lines.size(), 2u);
        EXPECT_EQ(g.vars.get(c.written[0]), 255);
        EXPECT_EQ(g.vars.get(c.written[1]), 255);
        // The last two variables receive the values that F031 and F032 had when the line was
        // shown, while the first two are set to 255.
        EXPECT_EQ(g.vars.get(c.written[2]), 31);
        EXPECT_EQ(g.vars.get(c.written[3]), 32);
    }
}

TEST(MessageCommands, LineVoice) {
    struct Case {
        const char* name;
        const char* command;  // the voice command before the line; none when empty
        const char* text;
        bool skip, sound_on;
        bool plays;                // the line's voice is queued in a slot
        bool earlier_voice_ends;   // a voice playing before the line is stopped
        const char* message_voice; // the voice a replay plays afterwards
        WaitKind wait;
        bool waits_for_voice;
    };
    // VPLY plays the voice with the line, while VLOG just stores it for replay and stops what is
    // playing. While skipping or with voices off, VLOG does neither. Only a voice that plays can
    // make @e wait for it.
    const Case cases[] = {
        {"played, the line waits for it", "VPLY", "one@e", false, true, true, true, "voice01", WaitKind::Message, true},
        {"played, goes on after @n", "VPLY", "one@ntwo", false, true, true, true, "voice01", WaitKind::Message, false},
        {"played under a click wait", "VPLY", "plain", false, true, true, true, "voice01", WaitKind::Click, false},
        {"logged: ends the voices", "VLOG", "one@e", false, true, false, true, "voice01", WaitKind::Message, false},
        {"logged while skipping: dropped", "VLOG", "one@e", true, true, false, false, "earlier", WaitKind::Message,
         false},
        {"logged with the voices off: dropped", "VLOG", "one@e", false, false, false, false, "earlier",
         WaitKind::Message, false},
        {"no voice", "", "one@e", false, true, false, false, "earlier", WaitKind::Message, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f(0);
        Game& g = *f.game;
        g.settings.flag8 = c.sound_on;
        g.message_voice = "earlier";
        auto earlier = std::make_shared<audio::DecodedSound>();
        // One second of sound, 48000 frames at a rate of 48000, queued so that there is a voice
        // for the line to stop or leave running.
        earlier->rate = 48000;
        earlier->frames.resize(48000);
        g.sound->queue_voice(earlier, false, 1.0f);
        // Taken before the line runs, because a new voice moves current_voice_slot on; the
        // reference still points to the earlier voice's slot afterwards.
        sound::VoiceSlot& earlier_slot = g.sound->voice_slots[g.sound->current_voice_slot];
        if (*c.command) f.run(c.command, {"voice01"});
        // Set after the voice command and before the line, so the case tests how the line itself
        // treats a voice already noted.
        g.skip = c.skip;
        f.message(c.text);
        // Both notes are used up by the line even when the voice is dropped, so neither can carry
        // over to a later line.
        EXPECT_FALSE(g.pending_voice);
        EXPECT_FALSE(g.log_voice);
        const sound::VoiceSlot& now = g.sound->voice_slots[g.sound->current_voice_slot];
        // A played voice has to be in another slot than the earlier one, which is why the
        // addresses are compared.
        EXPECT_EQ(&now != &earlier_slot && now.active && now.pending != nullptr, c.plays);
        EXPECT_EQ(!earlier_slot.active, c.earlier_voice_ends);
        EXPECT_EQ(g.message_voice, std::optional<std::string>(c.message_voice));
        // The line keeps the name of its voice even in the dropped cases, where message_voice
        // stays "earlier".
        EXPECT_EQ(g.line_voice_name, *c.command ? std::optional<std::string>("voice01") : std::nullopt);
        EXPECT_EQ(g.wait.kind, c.wait);
        EXPECT_EQ(g.wait.voice, c.waits_for_voice);
    }
}

TEST(MessageCommands, WindowCommands) {
    PageFixture f(0);
    Game& g = *f.game;
    MessagePage& p = f.page();
    f.run("WNTY", {"3"});
    EXPECT_EQ(p.click_icon_kind, 3);
    EXPECT_EQ(g.vars.get("F799"), 1);
    f.run("WNTY", {"0"});
    EXPECT_EQ(g.vars.get("F799"), 0);
    f.run("PGST", {"4"});
    EXPECT_EQ(g.vars.get("F1122"), 4);

    // CLO4 0 hides at once on both titles.
    p.window_fade = 0.3f;
    p.window_fade_rate = -0.01f;
    f.run("CLO4", {"0"});
    EXPECT_EQ(p.window_fade, 1.0f);
    EXPECT_EQ(p.window_fade_rate, 0.0f);
    // With a fade-in running, CLO4 500 restarts from shown text and fades out.
    p.window_fade = 0.4f;
    p.window_fade_rate = -0.01f;
    f.run("CLO4", {"500"});
    // The running fade at 0.4 is discarded. A window_fade of 0 is fully shown and 1 fully hidden,
    // so the rate of 1/500 covers the whole range in 500 units of time.
    EXPECT_EQ(p.window_fade, 0.0f);
    EXPECT_EQ(p.window_fade_rate, 1.0f / 500.0f);

    // Set so that the check below can show CLO5 clearing it while it brings the window back.
    g.vars.set("F1103", 1);
    f.run("CLO5", {"200"});
    EXPECT_EQ(p.window_fade, 1.0f);
    EXPECT_EQ(p.window_fade_rate, -1.0f / 200.0f);
    EXPECT_TRUE(p.message_visible);
    EXPECT_EQ(p.window_alpha, 1.0f);
    EXPECT_EQ(g.vars.get("F1103"), 0);

    // Gives CLO2 a page with text to file, which is the one backlog entry expected below.
    g.add_message_line("text", false);
    f.run("CLO2");
    EXPECT_FALSE(p.message_visible);
    EXPECT_EQ(p.window_alpha, 0.0f);
    EXPECT_EQ(g.vars.get("F1103"), 1);
    EXPECT_EQ(p.backlog_pages.size(), 1u);

    // CLO2 has already hidden the window, so it is shown again by hand to make the effect of CLO3
    // visible.
    p.message_visible = true;
    f.run("CLO3");
    EXPECT_FALSE(p.message_visible);
    EXPECT_TRUE(p.window_fast_fade);
}

TEST(MessageCommands, SecondTitleWindowCommands) {
    PageFixture f(2);
    Game& g = *f.game;
    MessagePage& p = f.page();
    f.run("CLO4", {"0"});
    EXPECT_EQ(p.window_fade, 1.0f);

    g.add_message_line("some text", false);
    // Put back to the start so that the jump to layout_counter, where the whole text is revealed,
    // can be seen. With the argument 2 the command does this without any wait.
    p.reveal_cursor = 0;
    f.run("CLO5", {"2"});
    EXPECT_EQ(g.vars.get("F1103"), 2);
    EXPECT_EQ(p.reveal_cursor, float(p.layout_counter));
    EXPECT_TRUE(g.wait.is(WaitKind::None));

    // Switched on to show that CLO5 with 1 ends fast forward and leaves a timed wait, unlike the
    // call with 2 above.
    g.fast_forward = true;
    g.vars.set("F1103", 0);
    f.run("CLO5", {"1"});
    EXPECT_FALSE(g.fast_forward);
    EXPECT_TRUE(g.wait.is(WaitKind::Time));
    EXPECT_FLOAT_EQ(g.wait.left, 166.66667f);

    // A message line neither clears F1103 = 2 nor holds the reveal.
    g.vars.set("F1103", 2);
    g.wait = WaitState::none();
    // Zeroed so that a hold set by the line would show; on the first title the same kind of line
    // sets it to frame_no + 1.
    g.reveal_hold_frame = 0;
    f.message("line");
    EXPECT_EQ(g.vars.get("F1103"), 2);
    EXPECT_EQ(g.reveal_hold_frame, 0u);

    f.run("CLO3");
    EXPECT_TRUE(p.message_visible) << "the second title ignores CLO3";
}

}  // namespace
}  // namespace ostrel::game::test
