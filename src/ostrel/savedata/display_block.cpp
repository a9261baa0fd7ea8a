/*
 * Builds, copies and size-checks the display block of a saved position: one byte buffer plus a
 * pointer to the layout that says where its arrays lie. A blank starts as zeroed bytes, and
 * build_blank then writes just the values that are not zero. The finished blank of each title is
 * kept once and handed out by reference or as a copy. Two functions without state turn scene and
 * kind numbers into the values stored beside them.
 */
#include "savedata/display_block.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/bytes.hpp"
#include "base/error.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::savedata {
namespace {

// Blank values of the arrays that are not zero.
constexpr int16_t kBlankHeader = -1;
constexpr int16_t kBlankImage = -1;
constexpr uint8_t kBlankLayerByte = 255;
constexpr int16_t kBlankConstant = 1000;  // constants A and B, the scales
constexpr int16_t kBlankLink = -1;        // spare word, parent and second link, motion word
constexpr float kBlankFactor = 1.0f;
constexpr uint8_t kBlankEndByte = 120;
// The second title's view words and their blanks.
constexpr std::array<std::pair<uint32_t, int16_t>, 4> kSecondTitleView{{{6'210, 1000}, {6'212, 320}, {6'214, 224},
                                                                        {6'222, 1000}}};
// Layer record bytes 6..8: no tint.
constexpr uint32_t kRecordTint = 6;

// Scenes of the second title drawn without the stage backdrop.
constexpr bool scene_without_backdrop(uint64_t s) {
    // Run ends are inclusive: scene 11 is drawn without the backdrop, scene 12 with it.
    return (s >= 6 && s <= 11) || s == 59 || s == 66 || s == 73 || s == 74 || (s >= 129 && s <= 135) || s == 137 ||
           s == 138 || s == 163 || s == 187 || s == 192 || s == 197 || s == 208 || s == 210 || s == 213 ||
           s == 216 || s == 247;
}

// The second title's kind codes of kinds 11..32.
constexpr std::array<uint8_t, 22> kSecondTitleKindCodes{9, 9, 3, 3, 3, 3, 3, 3, 3, 3, 6,
                                                        6, 3, 3, 3, 3, 3, 3, 3, 3, 6, 6};

}  // namespace

const DisplayBlockLayout& display_block_layout() { return display_block_layout_for(is_second_title()); }

// The layout is kept by address, so it must outlive the block; the two layout constants do.
DisplayStateBlock::DisplayStateBlock(const DisplayBlockLayout& layout) : layout_(&layout), bytes_(layout.size, 0) {}

DisplayStateBlock::DisplayStateBlock(const DisplayBlockLayout& layout, std::span<const uint8_t> bytes)
    : layout_(&layout), bytes_(bytes.begin(), bytes.end()) {}

// Returns a copy, so the caller may change it without touching the shared blank.
DisplayStateBlock DisplayStateBlock::blank() { return blank_for(is_second_title()); }

// Built once per title: every slot encoding starts from copies of it.
const DisplayStateBlock& DisplayStateBlock::blank_for(bool second_title) {
    // The first call builds both blanks, whichever title runs, so build_blank takes its layout as
    // an argument.
    static const DisplayStateBlock first = build_blank(display_block_layout_for(false));
    static const DisplayStateBlock second = build_blank(display_block_layout_for(true));
    return second_title ? second : first;
}

DisplayStateBlock DisplayStateBlock::build_blank(const DisplayBlockLayout& l) {
    DisplayStateBlock b(l);
    b.set_i16(l.header, 0, kBlankHeader);
    for (uint32_t i = 0; i < kDisplaySlots; ++i) {
        b.set_i16(l.image, i, kBlankImage);
        b.set_u8(l.layer_byte, i, kBlankLayerByte);
        b.set_i16(l.constant_a, i, kBlankConstant);
        b.set_i16(l.constant_b, i, kBlankConstant);
        b.set_i16(l.spare, i, kBlankLink);
        b.set_i16(l.first_scale, i, kBlankConstant);
        b.set_i16(l.second_scale, i, kBlankConstant);
        b.set_i16(l.parent_link, i, kBlankLink);
        b.set_i16(l.motion_word, i, kBlankLink);
        // Offset 0 means the title has no such array; without the test these writes would land on
        // the header and images at the block's start.
        if (l.second_link != 0) b.set_i16(l.second_link, i, kBlankLink);
        b.set_f32(l.factor_pair, i, kBlankFactor, kFactorPairEntry, 0);
        b.set_f32(l.factor_pair, i, kBlankFactor, kFactorPairEntry, 4);
        // The int16 -1 fills bytes 6 and 7 with 255 and the next line fills byte 8: for slot 1 of
        // the first title, bytes 5868 to 5870.
        b.set_i16(l.layer_record, i, -1, kLayerRecordEntry, kRecordTint);
        b.set_u8(l.layer_record, i, 255, kLayerRecordEntry, kRecordTint + 2);
    }
    if (l.second_title)
        for (const auto& [offset, value] : kSecondTitleView) b.set_i16(offset, 0, value);
    b.set_u8(l.end_byte, 0, kBlankEndByte);
    return b;
}

std::optional<DisplayStateBlock> DisplayStateBlock::from_bytes(std::span<const uint8_t> bytes) {
    const DisplayBlockLayout& l = display_block_layout();
    // The titles' sizes differ (6584 and 6336), so a block of the other title is refused too.
    if (bytes.size() != l.size) return std::nullopt;
    return DisplayStateBlock(l, bytes);
}

int16_t display_scene_flag(uint64_t scene_number) { return scene_without_backdrop(scene_number) ? 0 : 1; }

uint8_t display_kind_code(uint32_t kind, bool second_title) {
    if (!second_title) return kind < 3 ? 3 : 1;
    // The range test keeps the index inside the 22 entries: kind 11 reads entry 0 (9), kind 32
    // entry 21 (6).
    if (kind >= 11 && kind <= 32) return kSecondTitleKindCodes[kind - 11];
    return 3;
}

}  // namespace ostrel::savedata
