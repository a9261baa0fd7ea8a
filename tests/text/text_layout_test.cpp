// The text-layout store: block validation and the change sequence of the visible layout.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "text/text_layout.hpp"

namespace ostrel::text {
namespace {

uint64_t sequence_of(TextLayoutStore& store) {
    uint64_t seq = 0;
    text_layout_read(store, [&](uint64_t s, bool, TextLayoutState&) {
        seq = s;
        return 0;
    });
    return seq;
}

TEST(TextLayoutBlocks, ValidationAndReplacement) {
    std::vector<TextLayoutBlock> blocks;
    const float inf = std::numeric_limits<float>::infinity();
    // Nothing valid: no block, and an existing block of that id is left alone.
    text_layout_make_block(blocks, "a", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, "", {{0, 1, 0, 0, 1, 1}});
    text_layout_make_block(blocks, "a", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, "x", {});
    EXPECT_TRUE(blocks.empty());
    text_layout_make_block(blocks, "a", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, "ab", {{0, 1, 1, 1, 1, 1}});
    text_layout_make_block(blocks, "a", TextLayoutRole::Choice, TextLayoutWritingMode::Ltr, "zz",
                           {{1, 1, 0, 0, 1, 1}, {0, 3, 0, 0, 1, 1}, {0, 1, inf, 0, 1, 1}});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].utf8_text, "ab");
    // Cluster ends must fall on character boundaries.
    text_layout_make_block(blocks, "b", TextLayoutRole::Speaker, TextLayoutWritingMode::Rtl, "\xe3\x81\x82z",
                           {{0, 1, 0, 0, 1, 1}, {1, 3, 0, 0, 1, 1}, {0, 3, 0, 0, 1, 1}, {3, 4, 0, 0, 1, 1}});
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].clusters.size(), 2u);
    // Same id replaces in place.
    text_layout_make_block(blocks, "a", TextLayoutRole::Ui, TextLayoutWritingMode::VerticalRl, "new",
                           {{0, 3, 0, 0, 1, 1}});
    EXPECT_EQ(blocks[0].utf8_text, "new");
    EXPECT_EQ(blocks[0].role, TextLayoutRole::Ui);
    // The 65th distinct block is refused.
    for (int i = 0; i < 70; ++i)
        text_layout_make_block(blocks, "id" + std::to_string(i), TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr,
                               "t", {{0, 1, 0, 0, 1, 1}});
    EXPECT_EQ(blocks.size(), 64u);
    // Long texts and ids are cut on character boundaries; clusters past the cut go.
    std::vector<TextLayoutBlock> big;
    std::string text(8191, 'a');
    text += "\xe3\x81\x82" + std::string(800, 'b');
    text_layout_make_block(big, std::string(63, 'i') + "\xc3\xa9", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr,
                           text, {{0, 8191, 0, 0, 1, 1}, {8191, 8194, 0, 0, 1, 1}});
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].utf8_text.size(), 8191u);
    EXPECT_EQ(big[0].block_id, std::string(63, 'i'));
    EXPECT_EQ(big[0].clusters.size(), 1u);
    // A block cut to the limits is valid again as it stands.
    TextLayoutBlock again = big[0];
    EXPECT_TRUE(text_layout_validate_block(again));
    EXPECT_EQ(again.utf8_text, big[0].utf8_text);
    EXPECT_EQ(again.block_id, big[0].block_id);
    EXPECT_EQ(again.clusters.size(), 1u);
}

// The clusters a block keeps, checked one by one: whole characters of the text and a
// finite box, widened to at least 1x1.
std::vector<TextLayoutCluster> plain_kept_clusters(std::string_view text, const std::vector<TextLayoutCluster>& in) {
    const auto boundary = [&](size_t pos) {
        return pos == 0 || pos == text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80;
    };
    std::vector<TextLayoutCluster> out;
    for (TextLayoutCluster c : in) {
        if (!(c.s < c.e && c.e <= text.size() && boundary(c.s) && boundary(c.e))) continue;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.w) || !std::isfinite(c.h)) continue;
        c.w = std::max(c.w, 1.0f);
        c.h = std::max(c.h, 1.0f);
        out.push_back(c);
    }
    return out;
}

TEST(TextLayoutBlocks, KeptClustersMatchThePlainCheckOnRandomBlocks) {
    std::mt19937 rng(20261219);
    // Texts of mixed widths, some starting or ending inside a character.
    const std::vector<std::string> pieces = {"a", "Z", "\xc3\xa9", "\xe3\x81\x82", "\xf0\x9f\x98\x80", "\x81", " "};
    const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 0.0f, -3.5f, 0.25f, 1e30f};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int length = int(rng() % 12);
        for (int i = 0; i < length; ++i) text += pieces[rng() % pieces.size()];
        std::vector<TextLayoutCluster> clusters;
        const int count = int(rng() % 20);
        for (int i = 0; i < count; ++i) {
            const uint32_t limit = uint32_t(text.size()) + 3;
            TextLayoutCluster c{uint32_t(rng() % limit), uint32_t(rng() % limit), float(rng() % 500),
                                float(rng() % 500), float(rng() % 40), float(rng() % 40)};
            float* box[] = {&c.x, &c.y, &c.w, &c.h};
            if (rng() % 4 == 0) *box[rng() % 4] = odd[rng() % std::size(odd)];
            clusters.push_back(c);
        }
        const std::vector<TextLayoutCluster> expected = plain_kept_clusters(text, clusters);
        std::vector<TextLayoutBlock> blocks;
        text_layout_make_block(blocks, "r", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, text, clusters);
        SCOPED_TRACE(round);
        if (text.empty() || expected.empty()) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        const std::vector<TextLayoutCluster>& got = blocks[0].clusters;
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].s, expected[i].s);
            EXPECT_EQ(got[i].e, expected[i].e);
            EXPECT_EQ(got[i].x, expected[i].x);
            EXPECT_EQ(got[i].y, expected[i].y);
            EXPECT_EQ(got[i].w, expected[i].w);
            EXPECT_EQ(got[i].h, expected[i].h);
        }
        // A kept block is valid again as it stands, so it can be placed again unchecked.
        TextLayoutBlock again = blocks[0];
        ASSERT_TRUE(text_layout_validate_block(again));
        EXPECT_EQ(again.utf8_text, blocks[0].utf8_text);
        ASSERT_EQ(again.clusters.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(again.clusters[i].s == got[i].s && again.clusters[i].e == got[i].e &&
                        again.clusters[i].x == got[i].x && again.clusters[i].y == got[i].y &&
                        again.clusters[i].w == got[i].w && again.clusters[i].h == got[i].h)
                << i;
    }
}

TEST(TextLayoutStore, SequenceMovesOnlyWhenTheVisibleLayoutChanges) {
    TextLayoutStore store;
    EXPECT_EQ(sequence_of(store), 0u);
    std::vector<TextLayoutBlock> blocks;
    text_layout_make_block(blocks, "msg", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, "Hi",
                           {{0, 2, 1, 2, 3, 4}});
    text_layout_publish(store, blocks, 1920, 1080);
    EXPECT_EQ(sequence_of(store), 1u);
    text_layout_publish(store, blocks, 1920, 1080);  // the same layout again
    EXPECT_EQ(sequence_of(store), 1u);
    text_layout_clear(store);
    EXPECT_EQ(sequence_of(store), 2u);
    text_layout_publish(store, {}, 1920, 1080);  // still empty
    EXPECT_EQ(sequence_of(store), 2u);
}

// What the digest sees of a list: the canvas and each block with its boxes in tenths;
// none for an empty layout.
std::optional<std::string> visible_key(uint32_t width, uint32_t height, const std::vector<TextLayoutBlock>& blocks) {
    if (width == 0 || height == 0 || blocks.empty()) return std::nullopt;
    std::string key = fmt::format("{}x{}:", width, height);
    for (const TextLayoutBlock& b : blocks) {
        key += fmt::format("[{}|{}|{}|{}|", b.block_id, int(b.role), int(b.writing_mode), b.utf8_text);
        for (const TextLayoutCluster& c : b.clusters)
            key += fmt::format("{},{},{},{},{},{};", c.s, c.e, std::lround(c.x * 10), std::lround(c.y * 10),
                               std::lround(c.w * 10), std::lround(c.h * 10));
        key += ']';
    }
    return key;
}

// The change sequence as the store numbers it, for a layout it holds and the one it
// last numbered.
struct SequenceModel {
    uint64_t sequence = 0;
    std::optional<std::string> last;
    bool recorded = false;
    void step(const std::optional<std::string>& key) {
        if (key) {
            if (sequence == 0 || key != last) {
                ++sequence;
                last = key;
                recorded = true;
            }
        } else if (recorded && last) {
            ++sequence;
            last.reset();
        }
    }
};

// Lists published again and again with small edits, as the game publishes each frame:
// the sequence moves exactly when the visible layout changes, whichever blocks changed,
// whether a change stays below a tenth, and when a reader edits the blocks it is shown.
TEST(TextLayoutStore, SequenceFollowsTheVisibleLayoutOverRandomRepublishing) {
    std::mt19937 rng(4242);
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    const auto random_block = [&](size_t id) {
        TextLayoutBlock b;
        b.block_id = fmt::format("dialogue-{}", id);
        const size_t n = 1 + pick(40);
        for (size_t i = 0; i < n; ++i) {
            b.utf8_text += char('a' + pick(26));
            b.clusters.push_back({uint32_t(i), uint32_t(i + 1), float(pick(1900)), float(pick(1000)), float(1 + pick(30)),
                                  float(1 + pick(40))});
        }
        return b;
    };
    // A coordinate moved by less than a twentieth keeps its tenths.
    const auto jitter = [&](float& v) { v = std::round(v) + (pick(3) == 0 ? 0.0f : pick(2) ? 0.01f : -0.01f); };
    const auto any_cluster = [&](std::vector<TextLayoutBlock>& list) -> TextLayoutCluster& {
        TextLayoutBlock& b = list[pick(list.size())];
        return b.clusters[pick(b.clusters.size())];
    };

    TextLayoutStore store;
    SequenceModel model;
    uint32_t width = 1920, height = 1080;
    std::vector<TextLayoutBlock> next;  // what the game publishes next
    for (size_t i = 0; i < 4; ++i) next.push_back(random_block(i));
    uint32_t held_width = 0, held_height = 0;
    std::vector<TextLayoutBlock> held;  // what the store holds
    size_t reads = 0;
    for (int round = 0; round < 4000; ++round) {
        const size_t op = pick(100);
        if (op < 70) {
            const size_t edit = pick(10);
            if (edit == 1 && !next.empty()) jitter(any_cluster(next).x);
            if (edit == 2 && !next.empty()) any_cluster(next).y += float(1 + pick(5));
            if (edit == 3 && !next.empty()) next[pick(next.size())].utf8_text[0] = char('a' + pick(26));
            if (edit == 4 && !next.empty()) next[pick(next.size())].role = TextLayoutRole(pick(4));
            if (edit == 5 && next.size() < 8) next.push_back(random_block(next.size()));
            if (edit == 6 && !next.empty()) next.pop_back();
            if (edit == 7) {
                const uint32_t widths[] = {1920, 1280, 0};
                width = widths[pick(3)];
                height = width == 1280 ? 720 : 1080;
            }
            if (edit == 8 && !next.empty()) next.back() = random_block(next.size() - 1);
            std::vector<TextLayoutBlock> list = next;
            text_layout_publish_swap(store, list, width, height);
            held = next;
            held_width = width;
            held_height = height;
            model.step(visible_key(held_width, held_height, held));
        } else if (op < 85) {
            // A reader, which now and then moves a box of what it is shown.
            const bool edits = pick(3) == 0 && !held.empty();
            const size_t b = edits ? pick(held.size()) : 0;
            const size_t c = edits ? pick(held[b].clusters.size()) : 0;
            model.step(visible_key(held_width, held_height, held));
            uint64_t seen = 0;
            text_layout_read(store, [&](uint64_t s, bool, TextLayoutState& state) {
                seen = s;
                if (edits) state.blocks[b].clusters[c].x += 3.0f;
                return 0;
            });
            if (edits) {
                held[b].clusters[c].x += 3.0f;
                next = held;  // the game's next list is what the reader left
            }
            ASSERT_EQ(seen, model.sequence) << "round " << round;
            ++reads;
        } else if (op < 88) {
            const bool had = !held.empty();
            text_layout_clear(store);
            held.clear();
            if (had) model.step(visible_key(held_width, held_height, held));
        }
    }
    model.step(visible_key(held_width, held_height, held));
    EXPECT_EQ(sequence_of(store), model.sequence);
    EXPECT_GT(reads, 400u);
    EXPECT_GT(model.sequence, 500u) << "the edits change the visible layout often";
}

}  // namespace
}  // namespace ostrel::text
