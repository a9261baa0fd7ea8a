#pragma once
// The text layout of the visible message, published by the game each rendered frame
// and copied out by the host as a JSON document. One store per session, shared by the
// session, the worker and the game.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvostrel {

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
inline constexpr size_t kTextLayoutMaxDocument = 0x40000;

class TextLayoutStore {
public:
    std::atomic<bool> tracking{true};

private:
    friend void text_layout_publish(TextLayoutStore&, std::vector<TextLayoutBlock>, uint32_t, uint32_t);
    friend void text_layout_clear(TextLayoutStore&);
    friend int32_t text_layout_copy_json(TextLayoutStore&, uint64_t*, char*, size_t);
    friend struct TextLayoutAccess;
    struct Guarded {
        std::vector<TextLayoutBlock> blocks;
        uint32_t canvas_width = 0;
        uint32_t canvas_height = 0;
        uint64_t sequence = 0;
        uint64_t last_digest = 0;
        bool recorded = false;
        std::optional<std::pair<uint64_t, std::string>> document;
    };
    std::mutex lock_;
    bool broken_ = false;  // an operation unwound while holding the lock
    Guarded g_;
};

// Validates a block and adds it to (or replaces its namesake in) a list being built.
void text_layout_make_block(std::vector<TextLayoutBlock>& blocks, std::string_view id, TextLayoutRole role,
                            TextLayoutWritingMode mode, std::string_view text, std::vector<TextLayoutCluster> clusters);
void text_layout_publish(TextLayoutStore& store, std::vector<TextLayoutBlock> blocks, uint32_t canvas_width,
                         uint32_t canvas_height);
void text_layout_clear(TextLayoutStore& store);
// 0 no layout (empty text written), the length (copied with a NUL; or only measured
// when out is null), -2 too small (empty text written), -1 broken store or too long.
int32_t text_layout_copy_json(TextLayoutStore& store, uint64_t* sequence, char* out, size_t size);

// The document for the given state (exposed for tests).
std::string text_layout_write_json(uint64_t sequence, uint32_t canvas_width, uint32_t canvas_height,
                                   const std::vector<TextLayoutBlock>& blocks);
void json_escape_into(std::string& out, std::string_view text);

}  // namespace qvostrel
