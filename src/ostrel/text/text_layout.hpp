#pragma once
// The text layout of the visible message: blocks of text with the boxes of their
// character clusters, published by the game each rendered frame into a store that the
// session shares. A digest of the visible layout numbers its changes; the host copies
// it out as a document (the plug-in's diagnostics write that).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/query_ref.hpp"

namespace ostrel::text {

enum class TextLayoutRole : uint8_t { Dialogue = 0, Speaker = 1, Choice = 2, Ui = 3 };
enum class TextLayoutWritingMode : uint8_t { Ltr = 0, Rtl = 1, VerticalRl = 2 };

// One character cluster: the bytes s..e of the block text and its box.
struct TextLayoutCluster {
    uint32_t s = 0;
    uint32_t e = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

struct TextLayoutBlock {
    std::string block_id;
    std::string utf8_text;
    std::vector<TextLayoutCluster> clusters;
    TextLayoutWritingMode writing_mode = TextLayoutWritingMode::Ltr;
    TextLayoutRole role = TextLayoutRole::Dialogue;
};

inline constexpr size_t kTextLayoutMaxBlocks = 64;
inline constexpr size_t kTextLayoutMaxText = 8192;
inline constexpr size_t kTextLayoutMaxClusters = 2048;
inline constexpr size_t kTextLayoutMaxId = 64;

const char* text_layout_role_name(TextLayoutRole r);
const char* text_layout_mode_name(TextLayoutWritingMode m);

// The published layout, its change sequence and a cached document of the reader's.
struct TextLayoutState {
    std::vector<TextLayoutBlock> blocks;
    uint32_t canvas_width = 0;
    uint32_t canvas_height = 0;
    uint64_t sequence = 0;
    uint64_t last_digest = 0;
    bool recorded = false;
    std::optional<std::pair<uint64_t, std::string>> document;
};

// The store's digest as it runs over the published blocks: its value after each block,
// while that is known to be the value of the blocks held, so that a list published again
// is hashed only from its first changed block.
struct TextLayoutDigestChain {
    bool valid = false;
    uint32_t canvas_width = 0;
    uint32_t canvas_height = 0;
    std::vector<uint64_t> after_block;
};

class TextLayoutStore {
public:
    std::atomic<bool> tracking{true};

private:
    friend void text_layout_publish_swap(TextLayoutStore&, std::vector<TextLayoutBlock>&, uint32_t, uint32_t);
    friend void text_layout_clear(TextLayoutStore&);
    friend std::optional<int32_t> text_layout_read(TextLayoutStore&,
                                                   QueryRef<int32_t(uint64_t, bool, TextLayoutState&)>);
    std::mutex lock_;
    bool broken_ = false;  // an operation unwound while holding the lock
    TextLayoutState g_;
    TextLayoutDigestChain chain_;
};

// Validates a block and adds it to (or replaces its namesake in) a list being built.
void text_layout_make_block(std::vector<TextLayoutBlock>& blocks, std::string_view id, TextLayoutRole role,
                            TextLayoutWritingMode mode, std::string_view text, std::vector<TextLayoutCluster> clusters);
// The same for a block the caller filled, validated in its own storage. True when the
// block was moved into the list; otherwise it is left, with unspecified content, for
// the caller to fill again (a namesake takes its text and clusters and leaves it its
// own).
bool text_layout_add_block(std::vector<TextLayoutBlock>& blocks, TextLayoutBlock&& block);
// The two steps of text_layout_add_block. Validation cuts the text and the cluster list to
// their limits, drops the clusters that do not stand in the text or have no finite box,
// widens the others to at least 1x1 and cuts the id; false when no cluster is left (or
// there was no text). A valid block stays valid, so one kept from an earlier list is
// placed again without it.
bool text_layout_validate_block(TextLayoutBlock& block);
// Adds a valid block to the list, or gives its role, mode, text and clusters to its
// namesake there (taking the namesake's text and clusters); true when moved into the
// list, false when it was a namesake's or the list is full.
bool text_layout_place_block(std::vector<TextLayoutBlock>& blocks, TextLayoutBlock&& block);
void text_layout_publish(TextLayoutStore& store, std::vector<TextLayoutBlock> blocks, uint32_t canvas_width,
                         uint32_t canvas_height);
// Publishes `blocks` and hands back in it the list published before, so that a caller
// publishing every frame builds its next list in that list's storage.
void text_layout_publish_swap(TextLayoutStore& store, std::vector<TextLayoutBlock>& blocks, uint32_t canvas_width,
                              uint32_t canvas_height);
void text_layout_clear(TextLayoutStore& store);
// Under the store's lock, brings the sequence up to date and calls
// fn(sequence, has_layout, state); none when the store is broken.
std::optional<int32_t> text_layout_read(TextLayoutStore& store, QueryRef<int32_t(uint64_t, bool, TextLayoutState&)> fn);

}  // namespace ostrel::text
