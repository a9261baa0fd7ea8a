#pragma once
// The text-layout document the host copies out: the game publishes the layout into the
// session's store (text/text_layout.hpp); this writes it as JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvostrel/diagnostics/json_writer.hpp"
#include "text/text_layout.hpp"

namespace qvostrel {

using ostrel::text::TextLayoutBlock;
using ostrel::text::TextLayoutCluster;
using ostrel::text::TextLayoutRole;
using ostrel::text::TextLayoutStore;
using ostrel::text::TextLayoutWritingMode;
using ostrel::text::kTextLayoutMaxBlocks;
using ostrel::text::kTextLayoutMaxClusters;
using ostrel::text::kTextLayoutMaxId;
using ostrel::text::kTextLayoutMaxText;
using ostrel::text::text_layout_clear;
using ostrel::text::text_layout_make_block;
using ostrel::text::text_layout_publish;

inline constexpr size_t kTextLayoutMaxDocument = 0x40000;

// 0 no layout (empty text written), the length (copied with a NUL; or only measured
// when out is null), -2 too small (empty text written), -1 broken store or too long.
int32_t text_layout_copy_json(TextLayoutStore& store, uint64_t* sequence, char* out, size_t size);

// The document for the given state (exposed for tests).
std::string text_layout_write_json(uint64_t sequence, uint32_t canvas_width, uint32_t canvas_height,
                                   const std::vector<TextLayoutBlock>& blocks);

}  // namespace qvostrel
