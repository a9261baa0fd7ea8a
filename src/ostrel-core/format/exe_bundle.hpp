#pragma once
// The executable-table bundle: a zlib stream holding "OXT0", the console build's
// identifier and address-tagged segments of that executable; the table of the three
// supported builds; and the tables read out of a bundle (images, scene ids,
// parameter records, line-break tables).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "linebreak/line_break_tables.hpp"

namespace ostrel::format {

struct BundleSegment {
    uint64_t blob_offset = 0;
    uint64_t address = 0;
    uint64_t length = 0;
};

// Table addresses and counts of one supported console build.
struct KnownBuild {
    std::array<uint8_t, 8> id_prefix{};
    uint64_t image_names = 0;        // 32-byte names
    uint64_t image_records = 0;      // 72-byte records
    uint64_t image_count = 0;
    uint64_t param_records = 0;      // 40-byte records
    uint64_t param_max = 0;          // highest record number N (N + 1 records)
    uint64_t scene_ids = 0;          // u16 entries
    uint64_t scene_id_count = 0;
    uint64_t motion_keys = 0;        // 64-byte keyframe records
    uint64_t motion_u32_a = 0;
    uint64_t motion_u32_b = 0;
    uint64_t motion_u64 = 0;
    uint64_t motion_key_count = 0;
    uint64_t motion_u32_count = 0;
    uint64_t motion_u64_count = 0;
    uint64_t line_break_classes = 0; // 7944 bytes
    uint64_t line_break_pairs = 0;   // 3600 bytes
    uint64_t build_index = 0;
};

// The three builds, in recognition order (build index 0, 1, 2).
const std::array<KnownBuild, 3>& known_builds();

class ExeBundle {
public:
    std::vector<uint8_t> blob;
    std::vector<BundleSegment> segments;
    std::array<uint8_t, 32> build_id{};

    // The build whose identifier prefix matches the first 8 bytes of `id`. Error:
    // "unsupported executable build [..]; this reimplementation targets [..], [..] and [..]".
    static Result<KnownBuild> known_build(std::span<const uint8_t> id);
    Result<KnownBuild> build_layout() const { return known_build(build_id); }

    // The `size` bytes at virtual address `address`, from the first segment that holds
    // all of them; none when no single segment does.
    std::optional<std::span<const uint8_t>> bytes_at(uint64_t address, uint64_t size) const;
};

// Errors: "inflating the executable tables" over the inflater's message,
// "not an executable table bundle", "truncated bundle".
Result<ExeBundle> read_exe_table_bundle(std::span<const uint8_t> bytes);

struct ImageInfo {
    std::string name;
    std::array<float, 2> size{};
    std::array<float, 2> center{};
    uint16_t scale_code = 0;
    bool thumb_suffix = false;
    bool attr_bit1 = false;
    bool attr_bit0 = false;
    bool language_dependent = false;
    uint8_t character_index = 0;
};

using ParamRecord = std::array<uint32_t, 10>;

struct ExeTables {
    std::vector<ImageInfo> images;
    std::vector<uint16_t> scene_ids;        // 0xFFFF where the bundle lacks the entry
    std::vector<ParamRecord> param_records; // N + 1 records
    std::shared_ptr<const LineBreakTables> line_breaks;
    uint64_t param_count = 0;               // N
    uint8_t build_index = 0;

    // Position of the first scene id equal to the low 16 bits of `id`.
    std::optional<size_t> index_of_id(uint32_t id) const;
    // Record n for 1 <= n <= param_count (and below the record count).
    const ParamRecord* record_by_number(int32_t n) const;
};

// Errors: the build error, "image name table out of range", "line break classes",
// "line break pairs".
Result<ExeTables> read_exe_tables(const ExeBundle& bundle);

// Both line-break tables of the recognised build. Errors: the build error, "line break
// classes", "line break pairs".
Result<LineBreakTables> read_line_break_tables(const ExeBundle& bundle);

// "[94, b2, 79, ...]": bytes as two-digit lower-case hex in brackets.
std::string format_id_bytes(std::span<const uint8_t> bytes);

}  // namespace ostrel::format
