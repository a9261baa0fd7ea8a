#include "format/archive_index.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "format/nx.hpp"

namespace ostrel::format {
namespace {
constexpr size_t kRecordSize = 8;
constexpr size_t kNameField = 32;
constexpr uint32_t kEndOfList = 0xFFFFFFFF;
}  // namespace

std::vector<ArchiveEntry> parse_archive_index(std::span<const uint8_t> hed,
                                              std::optional<std::span<const uint8_t>> nam) {
    std::vector<ArchiveEntry> entries;
    const size_t records = hed.size() / kRecordSize;
    entries.reserve(records);
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* p = hed.data() + i * kRecordSize;
        const uint32_t sector = load_u32le(p);
        if (sector == kEndOfList) break;
        ArchiveEntry e;
        e.offset = uint64_t(sector) * kArchiveSectorSize;
        e.size_word = load_u32le(p + 4);
        if (nam && range_ok(nam->size(), uint64_t(i) * kNameField, kNameField)) {
            const auto field = nam->subspan(i * kNameField, kNameField);
            const auto stop = std::find_if(field.begin(), field.end(), [](uint8_t b) { return b == 0 || b == 0x0D; });
            e.name = utf8::decode_lossy(field.first(size_t(stop - field.begin())));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string archive_name_key(std::string_view name) {
    const size_t dot = name.find('.');
    return ascii::upper(name.substr(0, dot));
}

std::unordered_map<std::string, size_t> build_archive_name_index(const std::vector<ArchiveEntry>& entries) {
    std::unordered_map<std::string, size_t> index;
    index.reserve(entries.size());
    for (size_t row = 0; row < entries.size(); ++row) {
        if (ascii::upper(entries[row].name) == kNoFileName) continue;
        index.try_emplace(archive_name_key(entries[row].name), row);
    }
    return index;
}

Result<uint64_t> archive_entry_offset(const std::vector<ArchiveEntry>& entries, uint64_t data_size, size_t row) {
    if (row >= entries.size()) return fail("missing archive entry");
    const ArchiveEntry& e = entries[row];
    if (e.name == kNoFileName || e.offset > data_size) return fail("missing archive entry");
    return e.offset;
}

uint64_t archive_entry_length(const ArchiveEntry& entry, std::span<const uint8_t> head, uint64_t available) {
    uint64_t length = entry.sector_count() * kArchiveSectorSize;
    if (head.size() >= kArchiveEntryHeadSize && is_nx_magic(head)) length = uint64_t(load_u32le(head.data() + 8)) + 16;
    return std::min(length, available);
}

Result<std::vector<uint8_t>> decode_archive_entry(std::vector<uint8_t> stored) {
    if (stored.size() >= 4 && is_nx_magic(stored)) return nx_inflate(stored);
    return stored;
}

Result<std::vector<std::vector<uint8_t>>> decode_archive_entry_ranges(std::span<const uint8_t> stored,
                                                                      std::span<const ByteRange> ranges) {
    if (stored.size() >= 4 && is_nx_magic(stored)) return nx_inflate_ranges(stored, ranges);
    std::vector<std::vector<uint8_t>> kept;
    kept.reserve(ranges.size());
    for (const ByteRange& r : ranges) {
        const size_t from = size_t(std::min<uint64_t>(r.offset, stored.size()));
        const size_t length = size_t(std::min<uint64_t>(r.length, stored.size() - from));
        kept.emplace_back(stored.begin() + from, stored.begin() + from + length);
    }
    return kept;
}

Result<std::vector<uint8_t>> read_archive_entry(const std::vector<ArchiveEntry>& entries,
                                                std::span<const uint8_t> data, size_t row) {
    const uint64_t offset = TRY(archive_entry_offset(entries, data.size(), row));
    const auto avail = data.subspan(size_t(offset));
    const auto head = avail.first(std::min(avail.size(), kArchiveEntryHeadSize));
    const auto stored = avail.first(size_t(archive_entry_length(entries[row], head, avail.size())));
    return decode_archive_entry(std::vector<uint8_t>(stored.begin(), stored.end()));
}

}  // namespace ostrel::format
