#pragma once
// Whole-file reads, reads at offsets and read-only memory maps, with the system's
// error text. Paths are the file system's bytes, as the host hands them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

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

// A file opened for reads at offsets, its size taken when it opens. Unlike a mapping,
// a file cut short while it is open makes a read fail instead of faulting the process.
// Reads from several threads at once are safe.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    // Errors: the system's message; a folder or other non-regular file is refused.
    static Result<ReadOnlyFile> open(const std::string& path);

    uint64_t size() const { return size_; }
    // Fills `out` with the bytes from `offset`; the count read is less than out's size
    // only where the file now ends. Errors: the system's message.
    Result<size_t> read_at(uint64_t offset, std::span<uint8_t> out) const;

private:
    ReadOnlyFile(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

    UniqueFd fd_;
    uint64_t size_ = 0;
};

// Errors: the system's message, e.g. "No such file or directory (os error 2)".
Result<MappedFile> map_file_readonly(const std::string& path);
Result<std::vector<uint8_t>> read_whole_file(const std::string& path);

}  // namespace ostrel::assets
