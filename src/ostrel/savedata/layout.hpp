#pragma once
// The save file of each title: one fixed-size little-endian file ("savedata000") holding
// a system area (settings, global variables, records, the newest-slot bookkeeping)
// followed by the slot area. In memory the whole file is one byte buffer, the SaveImage;
// every field is read and written at a fixed place of that buffer, and bytes that no
// field covers are carried through unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace ostrel::savedata {

// Every size and offset of one title's save file. One constant record per title,
// selected by the engine-wide second-title flag.
struct SaveLayout {
    bool second_title;

    // Whole file and slot kinds.
    uint32_t file_size;
    uint32_t slot_count;
    uint32_t manual_slot_count;
    uint32_t first_auto_slot;
    uint32_t auto_slot_count;
    uint32_t quick_slot;
    // Slots 0 .. latest_slot_candidates - 1 compete for the newest-save field.
    uint32_t latest_slot_candidates;

    // Slot area and the slot record.
    uint32_t slot_base;
    uint32_t slot_stride;
    uint32_t slot_record_size;
    uint32_t main_blob_offset;  // inside a record
    uint32_t main_blob_size;
    uint32_t second_blob_offset;  // inside a record
    uint32_t second_blob_size;
    uint32_t timestamp_offset;  // inside a record

    // System area.
    uint32_t config_block_offset;
    uint32_t config_block_size;
    uint32_t config_language_offset;  // inside the config block
    uint32_t global_vars_offset;
    uint32_t global_var_count;
    uint32_t record_bits_offset;
    uint32_t record_bits_size;
    uint32_t read_marks_offset;
    uint32_t read_marks_size;
    // First title: int16 newest slot index. Second title: int16 page, then int16 row.
    uint32_t latest_slot_offset;
    // Family tag of this title's slot records (the first title's Japanese edition
    // writes kFamilyTagJapanese instead).
    int16_t family_tag;

    constexpr uint32_t system_area_size() const { return slot_base; }
    constexpr uint64_t slot_offset(uint64_t n) const { return uint64_t(slot_base) + n * slot_stride; }
    constexpr uint32_t language_field_offset() const { return config_block_offset + config_language_offset; }
};

inline constexpr uint16_t kInitialisedMarkerOffset = 2;
inline constexpr int16_t kFamilyTagSecondTitle = 1000;
inline constexpr int16_t kFamilyTagMultiLanguage = 1010;
inline constexpr int16_t kFamilyTagJapanese = 1030;

inline constexpr SaveLayout kFirstTitleLayout{
    .second_title = false,
    .file_size = 4'091'904,
    .slot_count = 140,
    .manual_slot_count = 100,
    .first_auto_slot = 100,
    .auto_slot_count = 39,
    .quick_slot = 139,
    .latest_slot_candidates = 139,
    .slot_base = 6'144,
    .slot_stride = 29'184,
    .slot_record_size = 28'992,
    .main_blob_offset = 8,
    .main_blob_size = 15'016,
    .second_blob_offset = 15'024,
    .second_blob_size = 13'960,
    .timestamp_offset = 28'984,
    .config_block_offset = 4,
    .config_block_size = 104,
    .config_language_offset = 18,
    .global_vars_offset = 108,
    .global_var_count = 500,
    .record_bits_offset = 1'108,
    .record_bits_size = 531,
    .read_marks_offset = 1'639,
    .read_marks_size = 4'020,
    .latest_slot_offset = 5'662,
    .family_tag = kFamilyTagMultiLanguage,
};

inline constexpr SaveLayout kSecondTitleLayout{
    .second_title = true,
    .file_size = 4'175'872,
    .slot_count = 138,
    .manual_slot_count = 120,
    .first_auto_slot = 122,
    .auto_slot_count = 1,
    .quick_slot = 120,
    .latest_slot_candidates = 120,
    .slot_base = 7'168,
    .slot_stride = 30'208,
    .slot_record_size = 28'112,
    .main_blob_offset = 8,
    .main_blob_size = 14'528,
    .second_blob_offset = 14'536,
    .second_blob_size = 13'504,
    .timestamp_offset = 28'040,
    .config_block_offset = 4,
    .config_block_size = 320,
    .config_language_offset = 36,
    .global_vars_offset = 324,
    .global_var_count = 330,
    .record_bits_offset = 984,
    .record_bits_size = 524,
    .read_marks_offset = 1'508,
    .read_marks_size = 4'020,
    .latest_slot_offset = 5'528,
    .family_tag = kFamilyTagSecondTitle,
};

// The layout of the title the engine runs (the second-title flag decides).
const SaveLayout& save_layout();
constexpr const SaveLayout& save_layout_for(bool second_title) {
    return second_title ? kSecondTitleLayout : kFirstTitleLayout;
}

struct LatestSlot {
    bool used = false;
    int32_t index = 0;
};

struct PageRow {
    int16_t page = 0;
    int16_t row = 0;
};

class SaveImage {
public:
    // An all-zero image of the layout's size; new_blank() gives the real blank image.
    explicit SaveImage(const SaveLayout& layout);

    // The blank image of the current title: default settings, no records, no slots.
    static SaveImage new_blank();
    // The image for this run from the save file; never fails. A missing file gives the
    // blank image quietly; a file that exists but cannot be read or has the wrong size
    // is first moved aside (move_unreadable_save_aside), then the blank image comes
    // back with one warning naming both paths.
    static SaveImage load();
    // Reads and checks one file of the current title's layout.
    static Result<SaveImage> read_file(const std::string& path);
    // Writes the whole image atomically to the save file of the folder that was set
    // when the image was made (failing when none was), whatever folder is set by then:
    // a worker a session left behind keeps to its own folder. The file on disk is the
    // old or the new image at every moment, never a mix.
    Result<void> write_file() const;
    const std::optional<std::string>& file_path() const { return file_path_; }

    const SaveLayout& layout() const { return *layout_; }
    std::span<const uint8_t> bytes() const { return bytes_; }
    std::span<uint8_t> bytes() { return bytes_; }

    std::span<const uint8_t> config_block() const;
    std::span<uint8_t> config_block();
    // The language field of the config block.
    uint16_t language_setting() const;
    void set_language_setting(uint16_t language);

    // Checked little-endian access; touching bytes outside the image is an internal error.
    uint16_t u16_at(uint64_t offset) const;
    int16_t i16_at(uint64_t offset) const;
    void set_u16(uint64_t offset, uint16_t value);
    void set_i16(uint64_t offset, int16_t value);

    // Slots. A slot is used when its family tag and in-use fields are both non-zero.
    bool slot_used(int64_t n) const;
    // The record of slot n; none when n is outside the slot area or the slot is unused.
    std::optional<std::span<const uint8_t>> slot_record(int64_t n) const;
    // Copies one record (exactly the record size) into slot n. A slot number outside
    // the title's slots is refused before anything is written.
    Result<void> write_slot(int64_t n, std::span<const uint8_t> record);
    // Zeroes the family tag, the in-use field and the timestamp of slot n.
    Result<void> clear_slot(int64_t n);
    // First title: moves the automatic saves 100..137 one slot up (138 is lost) so that
    // slot 100 can take the newest. Nothing for the second title.
    void shift_auto_saves();
    // Recomputes the newest-save fields of the system area from the slot timestamps.
    void update_latest_slot();
    LatestSlot latest_slot() const;
    // Second title: the page (0..5) and row (0..19) of the newest manual save.
    PageRow last_save_page_row() const;

private:
    Result<void> check_slot(int64_t n) const;

    const SaveLayout* layout_;
    std::vector<uint8_t> bytes_;
    std::optional<std::string> file_path_;  // the file system's bytes
};

// The language field of a second-title config block.
uint16_t config_block_language(std::span<const uint8_t> block);

}  // namespace ostrel::savedata
