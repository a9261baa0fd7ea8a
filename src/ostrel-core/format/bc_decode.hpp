#pragma once
// Decoders of the BC1, BC3, BC4 (unsigned) and BC7 block-compressed formats.
// Each call decodes one 4 x 4 block into a caller's pixel buffer: `out` points at the
// block's top-left pixel and `stride` is the byte distance between two pixel rows.
//
// Interpolated values are rounded to the nearest integer from the 8-bit endpoints
// (the exact rational value, halves rounded up), so results are the same on every
// machine and never depend on floating point.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel::format {

// 8 bytes in, 4 x 4 RGBA8 pixels out. Colour endpoint 0 > endpoint 1 selects the
// four-colour mode; otherwise the three-colour mode with index 3 transparent black.
void decode_bc1_block(const uint8_t* block, uint8_t* out, size_t stride);

// 16 bytes in (an alpha block as BC4, then a colour block always in four-colour mode),
// 4 x 4 RGBA8 pixels out.
void decode_bc3_block(const uint8_t* block, uint8_t* out, size_t stride);

// 8 bytes in, 4 x 4 single-channel bytes out.
void decode_bc4_block(const uint8_t* block, uint8_t* out, size_t stride);

// 16 bytes in, 4 x 4 RGBA8 pixels out. All eight modes; the reserved mode (first byte
// 0) decodes to transparent black.
void decode_bc7_block(const uint8_t* block, uint8_t* out, size_t stride);

// The fixed tables of the BC7 format, shared with the test writers.
namespace bc7 {

struct ModeInfo {
    uint8_t subsets;
    uint8_t partition_bits;
    uint8_t rotation_bits;
    uint8_t index_selection_bits;
    uint8_t color_bits;
    uint8_t alpha_bits;
    uint8_t endpoint_pbits;  // one p-bit per endpoint
    uint8_t shared_pbits;    // one p-bit per subset
    uint8_t index_bits;
    uint8_t index2_bits;
};

extern const std::array<ModeInfo, 8> kModes;
// Subset of each pixel for the 64 partitions of two and of three subsets.
extern const uint8_t kPartition2[64][16];
extern const uint8_t kPartition3[64][16];
// The anchor pixel of subset 1 (two subsets), and of subsets 1 and 2 (three subsets).
extern const uint8_t kAnchor2[64];
extern const uint8_t kAnchor3Second[64];
extern const uint8_t kAnchor3Third[64];

}  // namespace bc7

}  // namespace ostrel::format
