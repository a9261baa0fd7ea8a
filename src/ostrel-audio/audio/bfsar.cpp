// Sound archive reading: block tables, reference tables, the archive's tables and
// name map, and the lookups from a sound to its wave.

#include "audio/bfsar.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace ostrel::audio {

namespace {

// base + a signed file offset; a position before the start of the bytes is out of range.
Result<uint64_t> at_offset(uint64_t base, int64_t offset) {
    // The magnitude is compared first so that base minus offset cannot wrap below zero: base 100
    // with offset -12 gives 88, while base 8 with offset -12 is an error. There is no upper check
    // here, so callers must range-check the position when they read from it.
    if (offset < 0 && uint64_t(-offset) > base) return std::unexpected(bfsar_range_error());
    return offset < 0 ? base - uint64_t(-offset) : base + uint64_t(offset);
}

// An index past the end and a slot holding an absent reference give the same error, in the
// caller's wording.
Result<uint64_t> table_entry(const ReferenceTable& table, uint64_t index, std::string_view missing) {
    if (index >= table.size() || !table[index]) return std::unexpected(bfsar_error(missing));
    return *table[index];
}

}  // namespace

Error bfsar_error(std::string_view text) { return Error(std::string(text)); }
Error bfsar_range_error() { return Error("bfsar: out of range"); }

// The range check must come before the load, which gets a bare pointer and cannot know where the
// bytes end.
Result<uint16_t> bfsar_read_u16(Bytes bytes, uint64_t offset) {
    if (!range_ok(bytes.size(), offset, 2)) return std::unexpected(bfsar_range_error());
    return load_u16le(bytes.data() + offset);
}
Result<uint32_t> bfsar_read_u32(Bytes bytes, uint64_t offset) {
    if (!range_ok(bytes.size(), offset, 4)) return std::unexpected(bfsar_range_error());
    return load_u32le(bytes.data() + offset);
}
// Reads the same four bytes as the unsigned reader and converts them as two's complement, so
// 0xFFFFFFF4 becomes -12. Relative offsets go through this, since they may point backwards.
Result<int32_t> bfsar_read_i32(Bytes bytes, uint64_t offset) {
    return TRY(bfsar_read_u32(bytes, offset));
}

Result<BlockTable> bfsar_read_block_table(Bytes bytes, std::string_view magic) {
    if (bytes.size() < 4 || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != magic)
        return fail("expected {}", magic);
    // The 16-bit count sits at bytes 16 and 17, so 18 bytes are enough to load it unchecked below.
    if (bytes.size() < 18) return std::unexpected(bfsar_range_error());
    uint16_t count = load_u16le(bytes.data() + 16);
    BlockTable table;
    for (uint64_t k = 0; k < count; ++k) {
        // Entries are 12 bytes each from byte 20, with the kind at +0, the offset at +4 and the
        // size at +8; entry 2 starts at byte 44.
        uint64_t entry = 20 + 12 * k;
        uint16_t kind = TRY(bfsar_read_u16(bytes, entry));
        uint32_t offset = TRY(bfsar_read_u32(bytes, entry + 4));
        uint32_t size = TRY(bfsar_read_u32(bytes, entry + 8));
        // If a kind appears twice, the later entry replaces the earlier one. Offset and size are
        // stored as read, without being checked against the bytes.
        table[kind] = BlockEntry{offset, size};
    }
    return table;
}

Result<ReferenceTable> bfsar_read_reference_table(Bytes bytes, uint64_t table_offset) {
    uint32_t count = TRY(bfsar_read_u32(bytes, table_offset));
    // Every reference must lie in the bytes: check the whole table before sizing the list.
    if (!range_ok(bytes.size(), table_offset + 4, uint64_t(count) * 8)) return std::unexpected(bfsar_range_error());
    ReferenceTable table;
    table.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t ref = table_offset + 4 + 8 * i;
        // The raw loads in this loop rely on the whole-table check above.
        uint16_t type = load_u16le(bytes.data() + ref);
        int32_t offset = int32_t(load_u32le(bytes.data() + ref + 4));
        // Absent references still take a slot, because ids elsewhere in the archive index this
        // list by position. Offsets count from the table's own start, count word included: a table
        // at 0x100 with offset 0x20 gives 0x120.
        if (type == 0 || offset < 0)
            table.push_back(std::nullopt);
        else
            table.push_back(table_offset + uint64_t(offset));
    }
    return table;
}

namespace {

// The reader; a missing INFO table is left in `missing_table` beside a placeholder error.
Result<SoundArchive> read_sound_archive_tables(std::shared_ptr<const void> owner, Bytes bytes,
                                               uint16_t& missing_table) {
    BlockTable blocks = TRY(bfsar_read_block_table(bytes, "FSAR"));
    auto strg = blocks.find(kBlockStrg);
    if (strg == blocks.end()) return fail("no STRG");
    auto info = blocks.find(kBlockInfo);
    if (info == blocks.end()) return fail("no INFO");
    auto file = blocks.find(kBlockFile);
    if (file == blocks.end()) return fail("no FILE");

    SoundArchive archive;
    archive.owner = std::move(owner);
    archive.bytes = bytes;

    // Strings, then the tree that maps them to item ids.
    uint64_t s_body = uint64_t(strg->second.offset) + 8;
    int32_t t_rel = TRY(bfsar_read_i32(bytes, uint64_t(strg->second.offset) + 12));
    int32_t p_rel = TRY(bfsar_read_i32(bytes, uint64_t(strg->second.offset) + 20));
    uint64_t string_table = TRY(at_offset(s_body, t_rel));
    uint32_t string_count = TRY(bfsar_read_u32(bytes, string_table));
    std::vector<std::string> strings;
    // Each string entry takes 12 bytes, so a file cannot hold more than size / 12 of them. The cap
    // keeps a false count from forcing a huge allocation; the loop then fails at the first entry
    // outside the bytes.
    strings.reserve(std::min<uint64_t>(string_count, bytes.size() / 12));
    for (uint64_t i = 0; i < string_count; ++i) {
        uint64_t entry = string_table + 4 + 12 * i;
        int32_t offset = TRY(bfsar_read_i32(bytes, entry + 4));
        uint32_t size = TRY(bfsar_read_u32(bytes, entry + 8));
        // String offsets are relative to the string table. A negative one larger than the table's
        // position would wrap in the sum below, so it is refused first.
        if (offset < 0 && uint64_t(-int64_t(offset)) > string_table) return fail("bad string");
        uint64_t start = uint64_t(int64_t(string_table) + offset);
        if (!range_ok(bytes.size(), start, size)) return fail("bad string");
        std::string_view raw(reinterpret_cast<const char*>(bytes.data() + start), size);
        // The text is cut at its first NUL; without one, find returns npos and the whole range is
        // kept.
        raw = raw.substr(0, raw.find('\0'));
        // Names are lowered here and again in load_sound_by_name; both sides must fold alike or
        // lookups miss. Every entry is pushed, even an empty one, because tree nodes refer to
        // strings by position.
        strings.push_back(ascii::lower(utf8::decode_lossy(raw)));
    }
    uint64_t tree = TRY(at_offset(s_body, p_rel));
    uint32_t node_count = TRY(bfsar_read_u32(bytes, tree + 4));
    for (uint64_t i = 0; i < node_count; ++i) {
        // Nodes are 20 bytes each and start 8 bytes into the tree, after the count at +4.
        uint64_t node = tree + 8 + 20 * i;
        uint16_t flags = TRY(bfsar_read_u16(bytes, node));
        uint32_t string_index = TRY(bfsar_read_u32(bytes, node + 12));
        uint32_t item_id = TRY(bfsar_read_u32(bytes, node + 16));
        // Only nodes with the low flag bit set name an item. Other nodes, and those whose string
        // index is out of range, are skipped without error; if two nodes share a name, the later
        // one wins.
        if ((flags & 1) && string_index < strings.size()) archive.name_map[strings[string_index]] = item_id;
    }

    uint64_t info_body = uint64_t(info->second.offset) + 8;
    // Scans eight 8-byte references at the start of the INFO body, with the type at +0 and the
    // offset at +4, and takes the first match. Running off the end of the bytes is a plain range
    // error and leaves missing_table at 0.
    auto find_info_reference = [&](uint16_t type) -> Result<uint64_t> {
        for (uint64_t k = 0; k < 8; ++k) {
            uint16_t t = TRY(bfsar_read_u16(bytes, info_body + 8 * k));
            if (t != type) continue;
            int32_t offset = TRY(bfsar_read_i32(bytes, info_body + 8 * k + 4));
            return at_offset(info_body, offset);
        }
        // Set only when all eight slots were read without a match, which lets the callers tell a
        // missing table from other failures.
        missing_table = type;
        return fail("INFO table missing");
    };
    archive.sound_table = TRY(bfsar_read_reference_table(bytes, TRY(find_info_reference(kInfoSoundTable))));
    archive.wave_archive_table =
        TRY(bfsar_read_reference_table(bytes, TRY(find_info_reference(kInfoWaveArchiveTable))));
    archive.file_table = TRY(bfsar_read_reference_table(bytes, TRY(find_info_reference(kInfoFileTable))));
    // Base for the data offsets that internal_file resolves.
    archive.file_body_offset = uint64_t(file->second.offset) + 8;
    return archive;
}

}  // namespace

std::expected<SoundArchive, SoundArchiveFailure> read_sound_archive(std::shared_ptr<const void> owner, Bytes bytes) {
    uint16_t missing_table = 0;
    auto archive = read_sound_archive_tables(std::move(owner), bytes, missing_table);
    // The error is paired with the table type, which stays 0 unless the INFO lookup found no
    // match.
    if (!archive) return std::unexpected(SoundArchiveFailure{std::move(archive.error()), missing_table});
    return std::move(*archive);
}

Result<SoundArchive> open_sound_archive(std::shared_ptr<const void> owner, Bytes bytes) {
    auto archive = read_sound_archive(std::move(owner), bytes);
    if (archive) return std::move(*archive);
    // For a missing table the reader's placeholder error is dropped and replaced by one naming the
    // type in hex; other errors pass through unchanged.
    if (archive.error().missing_info_table != 0)
        return fail("INFO table {:x} missing", archive.error().missing_info_table);
    return fail(std::move(archive.error().error));
}

// Follows two chains from the sound entry: its detail reference leads to the stream data and
// optional loop, and its file id leads through the file table to an external path.
Result<StreamSoundInfo> SoundArchive::stream_sound_info(uint64_t sound_index) const {
    uint64_t sound = TRY(table_entry(sound_table, sound_index, "bad sound index"));
    uint32_t file_id = TRY(bfsar_read_u32(bytes, sound));
    if (!range_ok(bytes.size(), sound + 8, 1)) return std::unexpected(bfsar_range_error());
    uint8_t volume = bytes[sound + 8];
    uint16_t detail_type = TRY(bfsar_read_u16(bytes, sound + 12));
    int32_t detail_offset = TRY(bfsar_read_i32(bytes, sound + 16));
    if (detail_type != kRefStreamSound) return fail("sound {} is not a stream sound", sound_index);

    StreamSoundInfo out;
    uint64_t stream = TRY(at_offset(sound, detail_offset));
    uint16_t ext_type = TRY(bfsar_read_u16(bytes, stream + 24));
    // Type 0 means there is no extension, and the loop stays unset.
    if (ext_type != 0) {
        int32_t ext_offset = TRY(bfsar_read_i32(bytes, stream + 28));
        uint64_t ext = TRY(at_offset(stream, ext_offset));
        uint32_t loop_start = TRY(bfsar_read_u32(bytes, ext + 4));
        uint32_t loop_end = TRY(bfsar_read_u32(bytes, ext + 8));
        // An empty or reversed range is treated as no loop rather than an error, which keeps start
        // below end for users of the result.
        if (loop_start < loop_end) out.loop = std::pair{loop_start, loop_end};
    }

    uint64_t file_info = TRY(table_entry(file_table, file_id, "bad file id"));
    uint16_t location_type = TRY(bfsar_read_u16(bytes, file_info));
    if (location_type != kRefExternalFile) return fail("stream file is not external");
    int32_t location_offset = TRY(bfsar_read_i32(bytes, file_info + 4));
    uint64_t path_start = TRY(at_offset(file_info, location_offset));
    // A path that starts past the end cannot be read at all.
    if (path_start >= bytes.size()) return fail("bad path");
    std::string_view rest(reinterpret_cast<const char*>(bytes.data() + path_start), bytes.size() - path_start);
    size_t nul = rest.find('\0');
    // The path must end with a NUL inside the bytes; otherwise it would run to the end of the
    // archive.
    if (nul == std::string_view::npos) return fail("bad path");
    out.path = utf8::decode_lossy(rest.substr(0, nul));
    // Byte 127 maps to 1.0 and 64 to about 0.504. The result is not clamped, so bytes above 127
    // give more than 1.0.
    out.volume = float(volume) / 127.0f;
    return out;
}

// The result is a view into the archive's bytes, not a copy, so it must not outlive what `owner`
// keeps alive.
Result<Bytes> SoundArchive::internal_file(uint64_t file_id) const {
    uint64_t file_info = TRY(table_entry(file_table, file_id, "bad file id"));
    uint16_t location_type = TRY(bfsar_read_u16(bytes, file_info));
    if (location_type != kRefInternalFile) return fail("file {} is external", file_id);
    int32_t location_offset = TRY(bfsar_read_i32(bytes, file_info + 4));
    uint64_t location = TRY(at_offset(file_info, location_offset));
    int32_t data_offset = TRY(bfsar_read_i32(bytes, location + 4));
    uint32_t size = TRY(bfsar_read_u32(bytes, location + 8));
    // A negative offset marks a file without data here; testing it first also makes the unsigned
    // cast below sound.
    if (data_offset < 0) return fail("file {} not stored in archive", file_id);
    uint64_t start = file_body_offset + uint64_t(data_offset);
    if (!range_ok(bytes.size(), start, size)) return fail("file out of range");
    return bytes.subspan(start, size);
}

// Goes from the sound entry to its wave sound set, which yields a wave archive id and a wave
// index; the wave archive table then gives the file holding the wave to decode.
Result<DecodedSound> SoundArchive::decode_wave_sound(uint32_t item_id) const {
    // The top byte of an item id is its type and the low 24 bits its index: 0x01000005 is sound 5.
    if ((item_id & kItemTypeMask) != kItemSound) return fail("item {:#x} is not a sound", item_id);
    uint64_t sound = TRY(table_entry(sound_table, item_id & 0xFFFFFFu, "bad sound index"));
    uint32_t file_id = TRY(bfsar_read_u32(bytes, sound));
    uint16_t detail_type = TRY(bfsar_read_u16(bytes, sound + 12));
    if (detail_type != kRefWaveSound) return fail("item {:#x} is not a wave sound", item_id);
    int32_t detail_offset = TRY(bfsar_read_i32(bytes, sound + 16));
    uint64_t wave_sound = TRY(at_offset(sound, detail_offset));
    uint32_t index_in_set = TRY(bfsar_read_u32(bytes, wave_sound));

    Bytes fwsd = TRY(internal_file(file_id));
    auto [warc_id, wave_index] = TRY(fwsd_wave_id(fwsd, index_in_set));
    uint64_t warc = TRY(table_entry(wave_archive_table, warc_id & 0xFFFFFFu, "bad warc"));
    uint32_t warc_file = TRY(bfsar_read_u32(bytes, warc));
    Bytes fwar = TRY(internal_file(warc_file));
    Bytes fwav = TRY(fwar_wave_bytes(fwar, wave_index));
    return fwav_decode(fwav);
}

Result<DecodedSound> SoundArchive::load_sound_by_name(std::string_view name) const {
    auto it = name_map.find(ascii::lower(name));
    if (it == name_map.end()) return fail("sound {} not found", name);
    // Adds the requested name to any decoding error, which by itself mentions at most an item or
    // file id.
    return decode_wave_sound(it->second).context("sound {}", name);
}

Result<Bytes> fwar_wave_bytes(Bytes fwar, uint64_t index) {
    BlockTable blocks = TRY(bfsar_read_block_table(fwar, "FWAR"));
    auto info = blocks.find(kBlockSetInfo);
    if (info == blocks.end()) return fail("FWAR INFO missing");
    auto file = blocks.find(kBlockSetFile);
    if (file == blocks.end()) return fail("FWAR FILE missing");
    uint64_t body = uint64_t(info->second.offset) + 8;
    uint32_t count = TRY(bfsar_read_u32(fwar, body));
    if (index >= count) return fail("wave index out of range");
    // References are 12 bytes each after the count, so wave 2 is at body + 28. The index is
    // already below a 32-bit count, so the product cannot wrap.
    uint64_t ref = body + 4 + 12 * index;
    int32_t offset = TRY(bfsar_read_i32(fwar, ref + 4));
    uint32_t size = TRY(bfsar_read_u32(fwar, ref + 8));
    uint64_t file_body = uint64_t(file->second.offset) + 8;
    // The negative test must come first, because the cast would turn such an offset into a huge
    // position.
    if (offset < 0 || !range_ok(fwar.size(), file_body + uint64_t(offset), size)) return fail("FWAV out of range");
    return fwar.subspan(file_body + uint64_t(offset), size);
}

// Resolves sound, then its first note, then the note's index into the wave id list. All three
// levels are checked against their own counts.
Result<std::pair<uint32_t, uint32_t>> fwsd_wave_id(Bytes fwsd, uint64_t index_in_set) {
    BlockTable blocks = TRY(bfsar_read_block_table(fwsd, "FWSD"));
    auto info = blocks.find(kBlockSetInfo);
    if (info == blocks.end()) return fail("FWSD INFO missing");
    uint64_t body = uint64_t(info->second.offset) + 8;
    uint64_t wave_ids = TRY(at_offset(body, TRY(bfsar_read_i32(fwsd, body + 4))));
    uint64_t sounds_table = TRY(at_offset(body, TRY(bfsar_read_i32(fwsd, body + 12))));
    ReferenceTable sounds = TRY(bfsar_read_reference_table(fwsd, sounds_table));
    if (index_in_set >= sounds.size() || !sounds[index_in_set]) return fail("FWSD sound index out of range");
    uint64_t sound = *sounds[index_in_set];
    uint64_t notes_table = TRY(at_offset(sound, TRY(bfsar_read_i32(fwsd, sound + 20))));
    ReferenceTable notes = TRY(bfsar_read_reference_table(fwsd, notes_table));
    // Only the first note is consulted; later notes do not affect which wave is chosen.
    if (notes.empty() || !notes[0]) return fail("FWSD sound without notes");
    uint32_t wave_id_index = TRY(bfsar_read_u32(fwsd, *notes[0]));
    uint32_t wave_id_count = TRY(bfsar_read_u32(fwsd, wave_ids));
    if (wave_id_index >= wave_id_count) return fail("FWSD wave id out of range");
    // Pairs are 8 bytes each after the count, so index 3 is at wave_ids + 28. The widening keeps a
    // large index from wrapping in 32 bits.
    uint64_t entry = wave_ids + 4 + 8 * uint64_t(wave_id_index);
    uint32_t warc_id = TRY(bfsar_read_u32(fwsd, entry));
    uint32_t wave_index = TRY(bfsar_read_u32(fwsd, entry + 4));
    return std::pair{warc_id, wave_index};
}

}  // namespace ostrel::audio
