/*
 * Checks at compile time that the layout constants of each title agree with one another, and gives
 * SaveImage its zeroed buffer and its checked 16-bit access. Signed and language accessors all go
 * through u16_at and set_u16, which test the range before a byte is touched. The config block is
 * handed out as a view of the same buffer, not as a copy.
 */
#include "savedata/layout.hpp"

#include "base/bytes.hpp"
#include "globals/engine_globals.hpp"

namespace ostrel::savedata {

// The slots must fill the file exactly to its end: 6144 + 140 * 29184 = 4091904.
static_assert(kFirstTitleLayout.file_size ==
              kFirstTitleLayout.slot_base + kFirstTitleLayout.slot_count * kFirstTitleLayout.slot_stride);
static_assert(kSecondTitleLayout.file_size ==
              kSecondTitleLayout.slot_base + kSecondTitleLayout.slot_count * kSecondTitleLayout.slot_stride);
// The timestamp takes 7 bytes and must end inside the slot record.
static_assert(kFirstTitleLayout.timestamp_offset + 7 <= kFirstTitleLayout.slot_record_size);
static_assert(kSecondTitleLayout.timestamp_offset + 7 <= kSecondTitleLayout.slot_record_size);
static_assert(kFirstTitleLayout.read_marks_offset + kFirstTitleLayout.read_marks_size <=
              kFirstTitleLayout.latest_slot_offset);
static_assert(kSecondTitleLayout.read_marks_offset + kSecondTitleLayout.read_marks_size <=
              kSecondTitleLayout.latest_slot_offset);

const SaveLayout& save_layout() { return save_layout_for(is_second_title()); }

SaveImage::SaveImage(const SaveLayout& layout)
    : layout_(&layout), bytes_(layout.file_size, 0), file_path_(savedata_root()) {}

std::span<const uint8_t> SaveImage::config_block() const {
    return std::span<const uint8_t>(bytes_).subspan(layout_->config_block_offset, layout_->config_block_size);
}

// Writes through this view change the image at once.
std::span<uint8_t> SaveImage::config_block() {
    return std::span<uint8_t>(bytes_).subspan(layout_->config_block_offset, layout_->config_block_size);
}

uint16_t SaveImage::language_setting() const { return u16_at(layout_->language_field_offset()); }

void SaveImage::set_language_setting(uint16_t language) { set_u16(layout_->language_field_offset(), language); }

uint16_t SaveImage::u16_at(uint64_t offset) const {
    OSTREL_CHECK(range_ok(bytes_.size(), offset, 2), "save image read at {} past its {} bytes", offset, bytes_.size());
    return load_u16le(bytes_.data() + offset);
}

int16_t SaveImage::i16_at(uint64_t offset) const { return static_cast<int16_t>(u16_at(offset)); }

void SaveImage::set_u16(uint64_t offset, uint16_t value) {
    OSTREL_CHECK(range_ok(bytes_.size(), offset, 2), "save image write at {} past its {} bytes", offset, bytes_.size());
    // Low byte first, whatever the host's byte order: 0x0102 is stored as 02 01.
    bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void SaveImage::set_i16(uint64_t offset, int16_t value) { set_u16(offset, static_cast<uint16_t>(value)); }

uint16_t config_block_language(std::span<const uint8_t> block) {
    // Counted from the start of the block, not of the file, so the block needs at least 38 bytes.
    constexpr size_t offset = kSecondTitleLayout.config_language_offset;
    OSTREL_CHECK(range_ok(block.size(), offset, 2), "config block of {} bytes has no language field", block.size());
    return load_u16le(block.data() + offset);
}

}  // namespace ostrel::savedata
