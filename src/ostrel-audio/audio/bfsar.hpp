#pragma once
// The sound archive of a title and the files inside it (wave sound sets, wave
// archives, waves). Every field read is range-checked against the bytes it reads
// from; a bad file is an error value, never a read outside the bytes.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/error.hpp"
#include "audio/decoded_sound.hpp"

namespace ostrel::audio {

// Block kinds of the archive and of the files inside it.
inline constexpr uint16_t kBlockStrg = 0x2000;
inline constexpr uint16_t kBlockInfo = 0x2001;
inline constexpr uint16_t kBlockFile = 0x2002;
inline constexpr uint16_t kBlockSetInfo = 0x6800;  // FWAR, FWSD
inline constexpr uint16_t kBlockSetFile = 0x6801;
inline constexpr uint16_t kBlockWaveInfo = 0x7000;  // FWAV
inline constexpr uint16_t kBlockWaveData = 0x7001;

// Reference types the reader checks.
inline constexpr uint16_t kRefStreamSound = 0x2201;
inline constexpr uint16_t kRefWaveSound = 0x2202;
inline constexpr uint16_t kRefInternalFile = 0x220C;
inline constexpr uint16_t kRefExternalFile = 0x220D;
inline constexpr uint16_t kInfoSoundTable = 0x2100;
inline constexpr uint16_t kInfoWaveArchiveTable = 0x2103;
inline constexpr uint16_t kInfoFileTable = 0x2106;

inline constexpr uint32_t kItemTypeMask = 0xFF000000u;
inline constexpr uint32_t kItemSound = 0x01000000u;

Error bfsar_error(std::string_view text);
Error bfsar_range_error();  // "bfsar: out of range"

Result<uint16_t> bfsar_read_u16(Bytes bytes, uint64_t offset);
Result<uint32_t> bfsar_read_u32(Bytes bytes, uint64_t offset);
Result<int32_t> bfsar_read_i32(Bytes bytes, uint64_t offset);

struct BlockEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
};
using BlockTable = std::map<uint16_t, BlockEntry>;

// The block table of a block file whose first four bytes must be `magic`.
Result<BlockTable> bfsar_read_block_table(Bytes bytes, std::string_view magic);

// Absolute offsets (table offset + reference offset) of the references that point
// somewhere; a reference of type 0 or with a negative offset is absent.
using ReferenceTable = std::vector<std::optional<uint64_t>>;
Result<ReferenceTable> bfsar_read_reference_table(Bytes bytes, uint64_t table_offset);

struct StreamSoundInfo {
    std::optional<std::pair<uint32_t, uint32_t>> loop;  // start < end
    std::string path;
    float volume = 1.0f;
};

// The opened sound archive; read-only after opening, so lookups may run on several
// threads at once.
struct SoundArchive {
    std::shared_ptr<const void> owner;  // keeps `bytes` alive (the file's mapping)
    Bytes bytes;
    std::unordered_map<std::string, uint32_t> name_map;  // lower-case name -> item id
    ReferenceTable sound_table;
    ReferenceTable wave_archive_table;
    ReferenceTable file_table;
    uint64_t file_body_offset = 0;

    Result<StreamSoundInfo> stream_sound_info(uint64_t sound_index) const;
    Result<DecodedSound> decode_wave_sound(uint32_t item_id) const;
    Result<DecodedSound> load_sound_by_name(std::string_view name) const;
    Result<Bytes> internal_file(uint64_t file_id) const;
};

// Why an archive did not open: the reader's error, and for an INFO block without one of
// its three tables the table's type (0 otherwise), which each caller words itself.
struct SoundArchiveFailure {
    Error error;
    uint16_t missing_info_table = 0;
};

// Reads the archive's STRG, INFO and FILE blocks into a SoundArchive. `owner` keeps
// the bytes alive for the archive's lifetime.
// Errors: "expected FSAR", "bfsar: out of range", "no STRG", "no INFO", "no FILE",
// "bad string", and a missing INFO table (sounds 0x2100, wave archives 0x2103, files
// 0x2106, sought in that order).
std::expected<SoundArchive, SoundArchiveFailure> read_sound_archive(std::shared_ptr<const void> owner, Bytes bytes);
// The same with a missing table worded "INFO table {:x} missing".
Result<SoundArchive> open_sound_archive(std::shared_ptr<const void> owner, Bytes bytes);

// The FWAV bytes of wave `index` of a wave archive.
Result<Bytes> fwar_wave_bytes(Bytes fwar, uint64_t index);
// (wave archive item id, wave index) of sound `index_in_set` of a wave sound set.
Result<std::pair<uint32_t, uint32_t>> fwsd_wave_id(Bytes fwsd, uint64_t index_in_set);

// Wave decoding.
Result<DecodedSound> fwav_decode(Bytes bytes);
std::vector<float> pcm8_decode_channel(Bytes data, uint64_t frames);
std::vector<float> pcm16_decode_channel(Bytes data, uint64_t frames);
std::vector<float> dsp_adpcm_decode_channel(Bytes data, uint64_t frames, std::span<const int16_t, 16> coefficients,
                                            int16_t history1, int16_t history2);
std::vector<StereoFrame> fwav_channels_to_frames(std::span<const std::vector<float>> channels, uint64_t frames);

}  // namespace ostrel::audio
