#pragma once
// Writes executable-table bundles: "OXT0", a build identifier and address-tagged
// segments, as one zlib stream; and fixtures that place each table of a supported
// build at that build's address.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::testing {

struct BundleSegmentParams {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
};

// The inflated form: "OXT0", the 32 identifier bytes, the count and the segments.
std::vector<uint8_t> exe_bundle_payload(const std::array<uint8_t, 32>& build_id,
                                        const std::vector<BundleSegmentParams>& segments);
// The payload as one zlib stream.
std::vector<uint8_t> write_exe_bundle_raw(const std::array<uint8_t, 32>& build_id,
                                          const std::vector<BundleSegmentParams>& segments);

// The identifier of a supported build (0, 1, 2): its 8-byte prefix, then filler.
std::array<uint8_t, 32> known_build_id(unsigned build_index);

struct BundleImage {
    std::string name;  // at most 32 bytes
    float width = 0, height = 0, center_x = 0, center_y = 0;
    uint16_t scale_code = 0;
    uint8_t byte65 = 0, byte67 = 0, byte68 = 0;  // attribute bits, flags, character index
};

struct ExeBundleFixture {
    unsigned build_index = 0;
    std::vector<BundleImage> images;                // the first images; the rest are blank
    std::vector<uint16_t> scene_ids;                // the first ids; the rest are 0
    std::vector<std::array<uint32_t, 10>> params;   // the first records; the rest are 0
    std::vector<uint8_t> line_break_classes;        // 7944 bytes; empty: a generated table
    std::vector<uint8_t> line_break_pairs;          // 3600 bytes; empty: a generated table
    bool motion = false;                            // zero-filled motion tables too
};

// Generated line-break tables: entry i covers 32 i .. 32 i + 15 with class i % 30;
// pair cell (r, c) holds (r + 2 c) % 4.
std::vector<uint8_t> generated_line_break_classes();
std::vector<uint8_t> generated_line_break_pairs();
// Line-break tables that break text as a reader expects: words hold together and break
// at spaces, ideographs break anywhere, closing punctuation never starts a line and
// opening punctuation never ends one.
std::vector<uint8_t> word_line_break_classes();
std::vector<uint8_t> word_line_break_pairs();

std::vector<BundleSegmentParams> exe_bundle_segments(const ExeBundleFixture& fixture);
std::vector<uint8_t> write_exe_bundle(const ExeBundleFixture& fixture);
// A bundle of that build with blank tables and the generated line-break tables.
std::vector<uint8_t> write_exe_bundle_for_build(unsigned build_index);

}  // namespace ostrel::testing
