/*
 * Packs byte vectors into an MZP container: a header, one four-word entry each, then the data
 * area. write_mzp places the data and gets each entry's words from mzp_entry_words, while
 * write_mzp_raw stores given words unchecked.
 */
#include "testing/mzp_writer.hpp"

#include <stdexcept>

#include "testing/byte_writer.hpp"

namespace ostrel::testing {
format::MzpEntry mzp_entry_words(uint32_t start_sector, uint16_t byte_offset, uint64_t size) {
    if (start_sector >= (1u << 20) || byte_offset >= 4096) throw std::invalid_argument("mzp entry out of range");
    format::MzpEntry e;
    e.sector = uint16_t(start_sector & 0xFFFF);
    // The sector has 20 bits, and its top four share this word with the 12-bit byte offset. Sector
    // 0x12345 with offset 0x10 becomes 0x2345 and 0x1010.
    e.offset = uint16_t(byte_offset | ((start_sector >> 16) << 12));
    e.size_low = uint16_t(size & 0xFFFF);
    // The sector count carries the bits above bit 15: a partly used last sector
    // counts, except where (count - 1) x 2048 would then lose a bit of the size.
    uint64_t sectors = (size + 2047) / 2048;
    // 65536 bytes fill 32 sectors, but 31 x 2048 = 63488 has no bit above bit 15, so 33 is stored.
    if (format::MzpContainer::entry_size({0, 0, uint16_t(sectors), e.size_low}) != size) sectors = size / 2048 + 1;
    if (sectors > 0xFFFF) throw std::invalid_argument("mzp entry too large");
    e.size_sectors = uint16_t(sectors);
    if (format::MzpContainer::entry_size(e) != size) throw std::invalid_argument("mzp entry size not encodable");
    return e;
}

std::vector<uint8_t> write_mzp_raw(const std::vector<format::MzpEntry>& entries, const std::vector<uint8_t>& data_area) {
    std::vector<uint8_t> out = {'m', 'r', 'g', 'd', '0', '0'};
    ByteWriter w(out);
    w.u16(uint16_t(entries.size()));
    for (const auto& e : entries) {
        w.u16(e.sector);
        w.u16(e.offset);
        w.u16(e.size_sectors);
        w.u16(e.size_low);
    }
    out.insert(out.end(), data_area.begin(), data_area.end());
    return out;
}

std::vector<uint8_t> write_mzp(const std::vector<std::optional<std::vector<uint8_t>>>& entries) {
    std::vector<format::MzpEntry> words;
    std::vector<uint8_t> area;
    for (const auto& entry : entries) {
        if (!entry) {
            words.push_back({0xFFFF, 0, 0, 0});
            continue;
        }
        words.push_back(mzp_entry_words(uint32_t(area.size() / 2048), 0, entry->size()));
        area.insert(area.end(), entry->begin(), entry->end());
        // Padding keeps the next start on a sector boundary: after 3000 bytes the area grows to
        // 4096 and the next entry starts at sector 2.
        area.resize((area.size() + 2047) / 2048 * 2048);
    }
    return write_mzp_raw(words, area);
}

}  // namespace ostrel::testing
