// The text-layout document: the sequence as the host copies it, the document and its cap.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/diagnostics/text_layout.hpp"

namespace {

using namespace qvostrel;

// The clusters split the five bytes of Hello into 0 to 1 and 1 to 5. Only the first x varies, so a
// test can move the layout by a chosen fraction of a pixel.
std::vector<TextLayoutBlock> one_block(float x = 960.0f, std::string text = "Hello") {
    std::vector<TextLayoutBlock> blocks;
    // The second cluster carries values the document adjusts: 12.34 is written as 12.3, -0.04 as
    // 0.0 without a minus sign, and the width 0.2 is raised to 1.0.
    text_layout_make_block(blocks, "msg", TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr, text,
                           {{0, 1, x, 10.0f, 20.0f, 30.0f}, {1, 5, 12.34f, -0.04f, 0.2f, 5.0f}});
    return blocks;
}

struct Copy {
    int32_t result;
    uint64_t sequence;
    std::string text;
};

Copy copy(TextLayoutStore& store, size_t size = 1 << 20) {
    // The filler makes a missing terminator visible, since the text is read up to its first NUL.
    // The odd starting sequence likewise shows whether the call wrote one.
    std::vector<char> buf(size + 1, 'X');
    uint64_t seq = 12345;
    // A size of zero passes a null buffer, which asks only for the result and the sequence.
    const int32_t r = text_layout_copy_json(store, &seq, size ? buf.data() : nullptr, size);
    return {r, seq, size ? std::string(buf.data()) : std::string()};
}

TEST(TextLayoutStore, NothingPublishedGivesZeroAndAnEmptyText) {
    TextLayoutStore store;
    const Copy c = copy(store, 16);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.sequence, 0u);
    EXPECT_EQ(c.text, "");
}

TEST(TextLayoutStore, SequenceFollowsVisibleChanges) {
    TextLayoutStore store;
    text_layout_publish(store, one_block(), 1920, 1080);
    const Copy first = copy(store);
    EXPECT_EQ(first.sequence, 1u);
    // The result is the text length without the terminator.
    EXPECT_EQ(first.result, static_cast<int32_t>(first.text.size()));
    EXPECT_EQ(first.text,
              R"({"schema":1,"sequence":1,"canvas_width":1920,"canvas_height":1080,"blocks":[{"block_id":"msg","role":"dialogue","writing_mode":"ltr","utf8_text":"Hello","clusters":[{"s":0,"e":1,"x":960.0,"y":10.0,"w":20.0,"h":30.0},{"s":1,"e":5,"x":12.3,"y":0.0,"w":1.0,"h":5.0}]}]})");

    text_layout_publish(store, one_block(), 1920, 1080);
    EXPECT_EQ(copy(store).sequence, 1u);  // the same layout
    // Coordinates are compared as written, with one decimal: 960.01 still reads 960.0, while 960.1
    // differs and raises the sequence.
    text_layout_publish(store, one_block(960.01f), 1920, 1080);
    EXPECT_EQ(copy(store).sequence, 1u);  // below a tenth of a pixel
    text_layout_publish(store, one_block(960.1f), 1920, 1080);
    EXPECT_EQ(copy(store).sequence, 2u);

    // Going from a layout to none is a visible change and counts once, from 2 to 3. Publishing
    // nothing again changes nothing.
    text_layout_publish(store, {}, 1920, 1080);
    Copy empty = copy(store, 8);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.sequence, 3u);
    text_layout_publish(store, {}, 1920, 1080);
    EXPECT_EQ(copy(store).sequence, 3u);

    // A canvas without area counts as no layout.
    text_layout_publish(store, one_block(), 0, 1080);
    EXPECT_EQ(copy(store).result, 0);

    text_layout_publish(store, one_block(), 1920, 1080);
    // One step up from 3, so the publish with zero width above did not count as a change.
    EXPECT_EQ(copy(store).sequence, 4u);
    // Clearing acts like publishing no blocks: it raises the sequence only if a layout was there.
    text_layout_clear(store);
    EXPECT_EQ(copy(store).sequence, 5u);
    text_layout_clear(store);
    EXPECT_EQ(copy(store).sequence, 5u);
}

TEST(TextLayoutStore, CopyResultsBySize) {
    TextLayoutStore store;
    text_layout_publish(store, one_block(), 1920, 1080);
    const int32_t n = copy(store).result;
    ASSERT_GT(n, 0);
    uint64_t seq = 0;
    // A null buffer of size zero returns the length needed, and the caller must then add one byte
    // for the terminator.
    EXPECT_EQ(text_layout_copy_json(store, &seq, nullptr, 0), n);
    std::vector<char> buf(static_cast<size_t>(n) + 1, 'X');
    // With exactly n bytes the terminator has no room, so the call returns -2 and leaves an empty
    // string, not a cut document. The sequence pointer may be null.
    EXPECT_EQ(text_layout_copy_json(store, nullptr, buf.data(), static_cast<size_t>(n)), -2);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(text_layout_copy_json(store, nullptr, buf.data(), static_cast<size_t>(n) + 1), n);
    EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
}

TEST(TextLayoutDocument, EscapesAndSizeCap) {
    std::string out;
    // Quote, backslash and control characters below 0x20 are escaped, tab in its short form. The
    // slash, 0x7f and the bytes of U+2028 pass through as they are.
    json_escape_into(out, "a\tb\"c\\d\x01/e\x7f\xe2\x80\xa8\x1f");
    EXPECT_EQ(out, "\"a\\tb\\\"c\\\\d\\u0001/e\x7f\xe2\x80\xa8\\u001f\"");

    std::vector<TextLayoutBlock> blocks;
    // 64 blocks of 8000 characters make 512,000 bytes of text, more than the cap allows.
    const std::string text(8000, 'x');
    for (int i = 0; i < 64; ++i)
        text_layout_make_block(blocks, "b" + std::to_string(i), TextLayoutRole::Dialogue, TextLayoutWritingMode::Ltr,
                               text, {{0, 1, 0, 0, 1, 1}});
    const std::string doc = text_layout_write_json(7, 1920, 1080, blocks);
    EXPECT_LE(doc.size(), kTextLayoutMaxDocument);
    // Parsing would throw on a document cut in the middle, so the cap has to leave out whole
    // blocks and still close the JSON.
    const auto parsed = nlohmann::json::parse(doc);
    const size_t kept = parsed["blocks"].size();
    EXPECT_GT(kept, 20u);
    EXPECT_LT(kept, 64u);
    EXPECT_EQ(parsed["sequence"], 7);
}

}  // namespace
