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

// Writes BASE.hed, BASE.nam and BASE.mrg into `dir`.
void write_archive_files(const std::filesystem::path& dir, const std::string& base, const ArchiveFiles& files);

}  // namespace ostrel::testing
