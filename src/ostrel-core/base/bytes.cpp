/*
 * Provides bounds-checked reads over a byte span and the allocation of large zeroed buffers.
 * Sequential reads go through take, which advances the cursor, and absolute ones through at, which
 * leaves it alone; both check the range before the unchecked loads run. Signed and floating-point
 * reads reuse the unsigned ones.
 */
#include "base/bytes.hpp"

#include <bit>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ostrel {

std::vector<uint8_t> large_zeroed_bytes(size_t n) {
    std::vector<uint8_t> v;
    // Reserving first gives an address to advise before the memory is written; the resize below
    // then zeroes it in place without reallocating.
    v.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole 2 MiB pages inside the allocation are advised; the advice is a
    // hint, and its failure changes nothing but the speed.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // The start rounds up and the end down: 5 MiB beginning 1 MiB past a boundary leaves the two
    // whole pages from 2 to 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data()) + n) & ~(kHuge - 1);
    if (n >= 2 * kHuge && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    v.resize(n);
    return v;
}

// The text is passed as an argument, so braces in it are not taken as format placeholders.
std::unexpected<Error> ByteReader::short_read() const { return fail("{}", truncated_); }

Result<const uint8_t*> ByteReader::take(size_t count) {
    // Comparing with what remains avoids the overflow that adding count to the position could
    // cause. A failed read leaves the cursor where it was.
    if (count > remaining()) return short_read();
    const uint8_t* p = data_.data() + pos_;
    pos_ += count;
    return p;
}

Result<const uint8_t*> ByteReader::at(size_t offset, size_t count) const {
    if (!range_ok(data_.size(), offset, count)) return short_read();
    return data_.data() + offset;
}

Result<void> ByteReader::seek(size_t offset) {
    // Seeking exactly to the end is allowed; going beyond would make remaining() wrap around.
    if (offset > data_.size()) return short_read();
    pos_ = offset;
    return {};
}

Result<void> ByteReader::skip(size_t count) {
    TRY(take(count));
    return {};
}

Result<uint8_t> ByteReader::u8() { return *TRY(take(1)); }
Result<int8_t> ByteReader::i8() { return static_cast<int8_t>(TRY(u8())); }

Result<uint16_t> ByteReader::u16() {
    const uint8_t* p = TRY(take(2));
    // Bytes 12 34 (hex) give 0x3412 in little-endian order and 0x1234 in big-endian.
    return endian_ == Endian::Little ? load_u16le(p) : load_u16be(p);
}
Result<int16_t> ByteReader::i16() { return static_cast<int16_t>(TRY(u16())); }

Result<uint32_t> ByteReader::u32() {
    const uint8_t* p = TRY(take(4));
    return endian_ == Endian::Little ? load_u32le(p) : load_u32be(p);
}
Result<int32_t> ByteReader::i32() { return static_cast<int32_t>(TRY(u32())); }

Result<uint64_t> ByteReader::u64() {
    const uint8_t* p = TRY(take(8));
    return endian_ == Endian::Little ? load_u64le(p) : load_u64be(p);
}
Result<int64_t> ByteReader::i64() { return static_cast<int64_t>(TRY(u64())); }

// Reinterprets the bits without converting the number, so 0x3F800000 becomes 1.0.
Result<float> ByteReader::f32() { return std::bit_cast<float>(TRY(u32())); }
Result<double> ByteReader::f64() { return std::bit_cast<double>(TRY(u64())); }

Result<Bytes> ByteReader::bytes(size_t count) {
    const uint8_t* p = TRY(take(count));
    // No copy is made, so the view is valid only as long as the input buffer.
    return Bytes(p, count);
}

Result<uint8_t> ByteReader::u8_at(size_t offset) const { return *TRY(at(offset, 1)); }

Result<uint16_t> ByteReader::u16_at(size_t offset) const {
    const uint8_t* p = TRY(at(offset, 2));
    return endian_ == Endian::Little ? load_u16le(p) : load_u16be(p);
}

Result<uint32_t> ByteReader::u32_at(size_t offset) const {
    const uint8_t* p = TRY(at(offset, 4));
    return endian_ == Endian::Little ? load_u32le(p) : load_u32be(p);
}

Result<uint64_t> ByteReader::u64_at(size_t offset) const {
    const uint8_t* p = TRY(at(offset, 8));
    return endian_ == Endian::Little ? load_u64le(p) : load_u64be(p);
}

Result<Bytes> ByteReader::bytes_at(size_t offset, size_t count) const {
    const uint8_t* p = TRY(at(offset, count));
    return Bytes(p, count);
}

}  // namespace ostrel
