// The text-layout store: block validation and the change sequence of the visible layout.

#include <limits>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace ostrel::text
