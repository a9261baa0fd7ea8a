/*
 * Builds an archive's three files in memory and orders the entries of image archives.
 * write_archive adds one 8-byte index record, one zero-padded 32-byte name and the data per entry,
 * so position alone ties record, name and data together. thumbnail_runs makes a list that
 * write_archive can take.
 */
#include "testing/archive_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "testing/fixtures.hpp"
#include "testing/nx_writer.hpp"

namespace ostrel::testing {
namespace {
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}
}  // namespace

ArchiveFiles write_archive(const std::vector<ArchiveWriterEntry>& entries) {
    ArchiveFiles f;
    for (const auto& e : entries) {
        if (e.name.size() > 32) throw std::invalid_argument("archive entry name longer than 32 bytes");
        // The fastest level: the sample games' large sheets shrink about as well at it.
        const std::vector<uint8_t> stored =
            e.nx ? write_nx(e.data, format::DeflateWrapper::Zlib, std::nullopt, std::nullopt, 1) : e.data;
        const uint32_t sector = uint32_t(f.mrg.size() / 2048);
        // Rounds up to whole sectors: 5000 bytes take (5000 + 2047) / 2048 = 3. Empty data stored
        // plain takes none, so the next entry gets the same start sector.
        const uint32_t sectors = uint32_t((stored.size() + 2047) / 2048);
        put32(f.hed, sector);
        put32(f.hed, sectors & 0xFFFF);
        f.mrg.insert(f.mrg.end(), stored.begin(), stored.end());
        // Zero-fills the last sector, which keeps the division for the next start sector exact.
        f.mrg.resize(size_t(sector + sectors) * 2048);
        std::vector<uint8_t> field(32, 0);
        std::copy(e.name.begin(), e.name.end(), field.begin());
        f.nam.insert(f.nam.end(), field.begin(), field.end());
    }
    put32(f.hed, 0xFFFFFFFF);
    put32(f.hed, 0);
    return f;
}

void write_archive_files(const std::filesystem::path& dir, const std::string& base, const ArchiveFiles& files) {
    write_file(dir / (base + ".hed"), files.hed);
    write_file(dir / (base + ".nam"), files.nam);
    write_file(dir / (base + ".mrg"), files.mrg);
}

std::vector<ArchiveWriterEntry> thumbnail_runs(const std::vector<ArchivePicture>& pictures, size_t rows,
                                               const std::string& pad_prefix) {
    std::vector<ArchiveWriterEntry> entries;
    // `rows` must be at least 1 for the loop to advance. With 7 pictures and 5 rows, picture 5
    // becomes entry 10, pads 07 to 09 follow picture 6, and thumbnail 5 is entry 15.
    for (size_t first = 0; first < pictures.size(); first += rows) {
        const size_t end = std::min(first + rows, pictures.size());
        for (size_t i = first; i < end; ++i) entries.push_back(pictures[i].picture);
        for (size_t i = end; i < first + rows; ++i) entries.push_back({fmt::format("{}{:02}", pad_prefix, i), {}});
        for (size_t i = first; i < end; ++i) entries.push_back(pictures[i].thumbnail);
    }
    return entries;
}

}  // namespace ostrel::testing
