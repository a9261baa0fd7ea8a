#pragma once
// Writes archive triples (NAME.hed, NAME.nam, NAME.mrg).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::testing {

struct ArchiveWriterEntry {
    std::string name;           // at most 32 bytes
    std::vector<uint8_t> data;
    bool nx = false;            // stored behind an "NXCX" header
};

struct ArchiveFiles {
    std::vector<uint8_t> hed, nam, mrg;
};

// Each entry starts on its own 2048-byte sector; the index ends with a 0xFFFFFFFF record.
ArchiveFiles write_archive(const std::vector<ArchiveWriterEntry>& entries);

// The rows of pictures in an image archive whose thumbnails the engine finds `rows` rows
// after them (as many as the thumbnails' anchor lies after the pictures' one): runs of
// `rows` pictures, each run followed by their thumbnails in the same order; a short last
// run is padded with empty entries named `pad_prefix` and a number.
struct ArchivePicture {
    ArchiveWriterEntry picture, thumbnail;
};
std::vector<ArchiveWriterEntry> thumbnail_runs(const std::vector<ArchivePicture>& pictures, size_t rows,
                                               const std::string& pad_prefix);

// The sample games' image archives: the thumbnails' anchor lies this many rows after the
// pictures' one.
inline constexpr size_t kSampleThumbnailRows = 5;

// Writes BASE.hed, BASE.nam and BASE.mrg into `dir`.
void write_archive_files(const std::filesystem::path& dir, const std::string& base, const ArchiveFiles& files);

}  // namespace ostrel::testing
