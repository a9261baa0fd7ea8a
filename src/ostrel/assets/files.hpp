#pragma once
// Whole-file reads and read-only memory maps, with the system's error text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace ostrel::assets {

// A read-only mapping of a whole file; it stays valid after the file is closed.
// A file of 0 bytes maps to an empty view (no mapping is made).
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Errors: the system's message, e.g. "No such file or directory (os error 2)".
Result<MappedFile> map_file_readonly(const std::filesystem::path& path);
Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace ostrel::assets
