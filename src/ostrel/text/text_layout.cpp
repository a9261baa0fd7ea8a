/*
 * Builds lists of text blocks, publishes them into a shared store and numbers the visible changes.
 * A block is first validated in its own storage, then placed in a list under its id. Publishing
 * swaps that list into the store under its lock and runs a digest over canvas size and blocks; the
 * sequence moves on when the digest differs from the last. The digest value after each block is
 * kept, so a republished list is hashed from its first changed block. An exception under the lock
 * breaks the store, and later operations return without touching it.
 */
#include "text/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.hpp"
#include "base/utf8.hpp"

namespace ostrel::text {
namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// These names are hashed into the digest, so changing one changes the digest of each layout that
// uses it.
const char* role_name(TextLayoutRole r) {
    switch (r) {
        case TextLayoutRole::Dialogue: return "dialogue";
        case TextLayoutRole::Speaker: return "speaker";
        case TextLayoutRole::Choice: return "choice";
        case TextLayoutRole::Ui: return "ui";
    }
    return "dialogue";
}

const char* mode_name(TextLayoutWritingMode m) {
    switch (m) {
        case TextLayoutWritingMode::Ltr: return "ltr";
        case TextLayoutWritingMode::Rtl: return "rtl";
        case TextLayoutWritingMode::VerticalRl: return "vertical_rl";
    }
    return "ltr";
}

bool continuation_byte(char b) { return (static_cast<uint8_t>(b) & 0xC0) == 0x80; }

// Whether no coordinate of the box is infinite or NaN: v - v is 0 for a finite v and NaN
// otherwise, and a sum with a NaN is NaN.
bool finite_box(const TextLayoutCluster& c) {
    return (c.x - c.x) + (c.y - c.y) + (c.w - c.w) + (c.h - c.h) == 0.0f;
}

// FNV-1a: each byte is xored in before the multiplication. The whole state is `h`, so storing that
// one value is enough to resume the hash later.
struct Fnv {
    uint64_t h = kFnvBasis;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= kFnvPrime;
        }
    }
    void text(std::string_view s) { bytes(s.data(), s.size()); }
    void u32(uint32_t v) {
        // The bytes are taken by shifts, lowest first, so the digest does not depend on the
        // machine's byte order.
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    // Coordinates count in tenths: 10.02 and 10.04 both hash as 100, so such a small shift leaves
    // the sequence alone.
    void tenths(float v) { u32(static_cast<uint32_t>(round_sat<int32_t>(v * 10.0f))); }
};

// Wraps to 1, not 0, because digest_step reads sequence 0 as nothing numbered yet.
uint64_t next_sequence(uint64_t s) { return s == UINT64_MAX ? 1 : s + 1; }

void hash_block(Fnv& f, const TextLayoutBlock& b) {
    f.text(b.block_id);
    // Valid UTF-8 never contains 0xFF, so this byte marks where the id ends and the role name
    // starts.
    const uint8_t ff = 0xFF;
    f.bytes(&ff, 1);
    f.text(role_name(b.role));
    f.text(mode_name(b.writing_mode));
    f.text(b.utf8_text);
    f.u32(static_cast<uint32_t>(b.clusters.size()));
    for (const auto& c : b.clusters) {
        f.u32(c.s);
        f.u32(c.e);
        f.tenths(c.x);
        f.tenths(c.y);
        f.tenths(c.w);
        f.tenths(c.h);
    }
}

// Whether two blocks hash alike because they hold the same bytes.
bool same_block(const TextLayoutBlock& a, const TextLayoutBlock& b) {
    // Padding bytes could differ between equal clusters and spoil the memcmp below. That
    // comparison is stricter than the digest, which rounds; a mismatch merely causes the block to
    // be hashed again.
    static_assert(sizeof(TextLayoutCluster) == 2 * sizeof(uint32_t) + 4 * sizeof(float), "clusters have no padding");
    return a.role == b.role && a.writing_mode == b.writing_mode && a.block_id == b.block_id &&
           a.utf8_text == b.utf8_text && a.clusters.size() == b.clusters.size() &&
           (a.clusters.empty() ||
            std::memcmp(a.clusters.data(), b.clusters.data(), a.clusters.size() * sizeof(TextLayoutCluster)) == 0);
}

// How many leading blocks of `next` are those of `held`, the chain's blocks, so that the
// chain's values after them hold for `next` too.
size_t unchanged_blocks(const TextLayoutDigestChain& chain, const TextLayoutState& held,
                        const std::vector<TextLayoutBlock>& next, uint32_t canvas_width, uint32_t canvas_height) {
    // Canvas size and block count are hashed ahead of the blocks, so a change in one of them makes
    // all the stored values useless.
    if (!chain.valid || chain.canvas_width != canvas_width || chain.canvas_height != canvas_height ||
        held.blocks.size() != next.size())
        return 0;
    size_t n = 0;
    while (n < next.size() && same_block(held.blocks[n], next[n])) ++n;
    return n;
}

// The digest step: advances the sequence when the visible layout changed. The first
// `unchanged` blocks are those the chain last ran over.
std::pair<uint64_t, bool> digest_step(TextLayoutState& g, TextLayoutDigestChain& chain, size_t unchanged) {
    const bool non_empty = g.canvas_width != 0 && g.canvas_height != 0 && !g.blocks.empty();
    if (non_empty) {
        const bool resume = chain.valid && chain.canvas_width == g.canvas_width &&
                            chain.canvas_height == g.canvas_height && chain.after_block.size() == g.blocks.size();
        // With three blocks and `unchanged` 2, hashing resumes from after_block[1] and covers only
        // the third block. With `unchanged` 3 the loop does not run and the last stored value is
        // the digest.
        const size_t from = resume ? std::min(unchanged, g.blocks.size()) : 0;
        Fnv f;
        if (from == 0) {
            f.u32(g.canvas_width);
            f.u32(g.canvas_height);
            f.u32(static_cast<uint32_t>(g.blocks.size()));
        } else {
            f.h = chain.after_block[from - 1];
        }
        chain.after_block.resize(g.blocks.size());
        for (size_t i = from; i < g.blocks.size(); ++i) {
            hash_block(f, g.blocks[i]);
            chain.after_block[i] = f.h;
        }
        chain.valid = true;
        chain.canvas_width = g.canvas_width;
        chain.canvas_height = g.canvas_height;
        // A last_digest of 0 stands for no visible layout, so a real hash of 0 is stored as 1.
        const uint64_t d = f.h == 0 ? 1 : f.h;
        if (!(g.sequence != 0 && d == g.last_digest)) {
            g.sequence = next_sequence(g.sequence);
            g.last_digest = d;
            g.recorded = true;
            g.document.reset();
        }
        return {g.sequence, true};
    }
    // An empty layout advances the sequence once: last_digest becomes 0, and further empty rounds
    // leave it there. Showing the earlier layout again then counts as a new change.
    chain.valid = false;
    if (g.recorded && g.last_digest != 0) {
        g.sequence = next_sequence(g.sequence);
        g.last_digest = 0;
        g.document.reset();
    }
    return {g.sequence, false};
}

// Marks the store broken when an operation unwinds while holding its lock.
struct BreakOnUnwind {
    bool& broken;
    // Comparing with the count at entry keeps a guard created during some other unwinding from
    // taking that exception for its own.
    int count = std::uncaught_exceptions();
    ~BreakOnUnwind() {
        if (std::uncaught_exceptions() > count) broken = true;
    }
};

}  // namespace

const char* text_layout_role_name(TextLayoutRole r) { return role_name(r); }
const char* text_layout_mode_name(TextLayoutWritingMode m) { return mode_name(m); }

void text_layout_make_block(std::vector<TextLayoutBlock>& blocks, std::string_view id, TextLayoutRole role,
                            TextLayoutWritingMode mode, std::string_view text, std::vector<TextLayoutCluster> clusters) {
    // Checked before the id and text are copied; validation would refuse such a block anyway.
    if (text.empty() || clusters.empty()) return;
    text_layout_add_block(blocks, TextLayoutBlock{std::string(id), std::string(text), std::move(clusters), mode, role});
}

bool text_layout_add_block(std::vector<TextLayoutBlock>& blocks, TextLayoutBlock&& block) {
    return text_layout_validate_block(block) && text_layout_place_block(blocks, std::move(block));
}

bool text_layout_validate_block(TextLayoutBlock& block) {
    std::string& text = block.utf8_text;
    std::vector<TextLayoutCluster>& clusters = block.clusters;
    if (text.empty() || clusters.empty()) return false;
    // The text is cut before the clusters are checked, so that a cluster reaching past the cut is
    // dropped.
    text.resize(utf8::truncate(text, kTextLayoutMaxText).size());
    if (clusters.size() > kTextLayoutMaxClusters) clusters.resize(kTextLayoutMaxClusters);
    const char* bytes = text.data();
    const size_t size = text.size();
    // In the text, s is short of its end and e is its end or short of it.
    const auto stands = [&](const TextLayoutCluster& c) {
        // The range tests come first and keep both byte reads inside the text. For a two-byte
        // character at the start, cluster 0..2 may stand, but 0..1 is dropped because byte 1
        // continues the character.
        return c.s < c.e && c.e <= size && (c.s == 0 || !continuation_byte(bytes[c.s])) &&
               (c.e == size || !continuation_byte(bytes[c.e])) && finite_box(c);
    };
    // The leading clusters that stand and are at least 1x1 keep their place as they are.
    size_t kept = 0;
    while (kept < clusters.size() && stands(clusters[kept]) && clusters[kept].w >= 1.0f && clusters[kept].h >= 1.0f)
        ++kept;
    // Compacts in place: `kept` never passes `i`, so no cluster is overwritten before it is read.
    for (size_t i = kept; i < clusters.size(); ++i) {
        TextLayoutCluster c = clusters[i];
        if (!stands(c)) continue;
        c.w = std::max(c.w, 1.0f);
        c.h = std::max(c.h, 1.0f);
        clusters[kept++] = c;
    }
    clusters.resize(kept);
    if (kept == 0) return false;
    block.block_id.resize(utf8::truncate(block.block_id, kTextLayoutMaxId).size());
    return true;
}

bool text_layout_place_block(std::vector<TextLayoutBlock>& blocks, TextLayoutBlock&& block) {
    // The search comes before the limit check, so a full list still accepts a new version of a
    // block it holds.
    for (auto& b : blocks) {
        if (b.block_id == block.block_id) {
            b.role = block.role;
            b.writing_mode = block.writing_mode;
            // Swapping instead of moving hands the old buffers back to the caller for reuse.
            std::swap(b.utf8_text, block.utf8_text);
            std::swap(b.clusters, block.clusters);
            return false;
        }
    }
    if (blocks.size() >= kTextLayoutMaxBlocks) return false;
    blocks.push_back(std::move(block));
    return true;
}

void text_layout_publish(TextLayoutStore& store, std::vector<TextLayoutBlock> blocks, uint32_t canvas_width,
                         uint32_t canvas_height) {
    text_layout_publish_swap(store, blocks, canvas_width, canvas_height);
}

void text_layout_publish_swap(TextLayoutStore& store, std::vector<TextLayoutBlock>& blocks, uint32_t canvas_width,
                              uint32_t canvas_height) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return;
    // Declared after the lock, so it is destroyed first and sets the flag while the lock is still
    // held.
    BreakOnUnwind guard{store.broken_};
    auto& g = store.g_;
    // Must run before the swap, while `g` still holds the blocks that the chain's values describe.
    const size_t unchanged = unchanged_blocks(store.chain_, g, blocks, canvas_width, canvas_height);
    g.canvas_width = canvas_width;
    g.canvas_height = canvas_height;
    std::swap(g.blocks, blocks);
    // Dropped even if the digest stays the same, since blocks can differ by less than the digest's
    // rounding shows.
    g.document.reset();
    digest_step(g, store.chain_, unchanged);
}

void text_layout_clear(TextLayoutStore& store) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return;
    BreakOnUnwind guard{store.broken_};
    auto& g = store.g_;
    // The canvas size is kept; with no blocks, digest_step takes its empty branch whatever that
    // size is.
    if (g.blocks.empty()) return;
    g.blocks.clear();
    g.document.reset();
    digest_step(g, store.chain_, 0);
}

// `fn` runs with the lock held, and the mutex is not recursive, so it must not call back into the
// same store. An exception from it breaks the store.
std::optional<int32_t> text_layout_read(TextLayoutStore& store, QueryRef<int32_t(uint64_t, bool, TextLayoutState&)> fn) {
    std::lock_guard lock(store.lock_);
    if (store.broken_) return std::nullopt;
    BreakOnUnwind guard{store.broken_};
    // Nothing changed the blocks since the chain last ran over them but a reader, which
    // drops the chain.
    const auto [seq, has_layout] = digest_step(store.g_, store.chain_, store.g_.blocks.size());
    // `fn` receives the state writable and may change the blocks, so the next digest starts from
    // the first block.
    store.chain_.valid = false;
    return fn(seq, has_layout, store.g_);
}

}  // namespace ostrel::text
