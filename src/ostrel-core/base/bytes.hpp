#pragma once
// Bounds-checked reading of little- and big-endian values from a byte span.
// Every read checks the remaining length first and fails with an Error on short
// input; nothing is ever read past the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace ostrel {

using Bytes = std::span<const uint8_t>;

// Unchecked loads for callers that validated the range already.
inline uint16_t load_u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t load_u32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t load_u64le(const uint8_t* p) { return uint64_t(load_u32le(p)) | (uint64_t(load_u32le(p + 4)) << 32); }
inline uint16_t load_u16be(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t load_u32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t load_u64be(const uint8_t* p) { return (uint64_t(load_u32be(p)) << 32) | uint64_t(load_u32be(p + 4)); }

// True when [offset, offset + length) lies within a buffer of `size` bytes (no overflow).
constexpr bool range_ok(uint64_t size, uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
}

// n zero bytes for a large output buffer. Where the system offers huge pages they back
// it, so touching it first costs a few page faults instead of one per 4 KiB page.
std::vector<uint8_t> large_zeroed_bytes(size_t n);

enum class Endian { Little, Big };

// A cursor over a byte span. The error message of a short read is the reader's
// `truncated` text ("truncated" unless the caller names its own, e.g. "bffnt truncated").
class ByteReader {
public:
    explicit ByteReader(Bytes data, Endian endian = Endian::Little, std::string_view truncated = "truncated")
        : data_(data), endian_(endian), truncated_(truncated) {}

    size_t size() const { return data_.size(); }
    size_t pos() const { return pos_; }
    size_t remaining() const { return data_.size() - pos_; }
    Bytes data() const { return data_; }
    Endian endian() const { return endian_; }
    void set_endian(Endian e) { endian_ = e; }

    Result<void> seek(size_t offset);
    Result<void> skip(size_t count);

    Result<uint8_t> u8();
    Result<int8_t> i8();
    Result<uint16_t> u16();
    Result<int16_t> i16();
    Result<uint32_t> u32();
    Result<int32_t> i32();
    Result<uint64_t> u64();
    Result<int64_t> i64();
    Result<float> f32();
    Result<double> f64();
    // `count` bytes from the current position, as a view into the input.
    Result<Bytes> bytes(size_t count);

    // Reads at an absolute offset without moving the cursor.
    Result<uint8_t> u8_at(size_t offset) const;
    Result<uint16_t> u16_at(size_t offset) const;
    Result<uint32_t> u32_at(size_t offset) const;
    Result<uint64_t> u64_at(size_t offset) const;
    Result<Bytes> bytes_at(size_t offset, size_t count) const;

private:
    Result<const uint8_t*> take(size_t count);
    Result<const uint8_t*> at(size_t offset, size_t count) const;
    std::unexpected<Error> short_read() const;

    Bytes data_;
    size_t pos_ = 0;
    Endian endian_;
    std::string truncated_;  // owned: callers may pass a temporary
};

}  // namespace ostrel
