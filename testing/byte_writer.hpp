#pragma once
// Writing fixed-size integers into a fixture's bytes: appended at the end, or stored
// over bytes already there (a field patched after its target is laid out, or a test
// breaking one field of a good file).

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "base/bytes.hpp"

namespace ostrel::testing {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out, Endian endian = Endian::Little) : out_(out), endian_(endian) {}

    size_t size() const { return out_.size(); }

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { append(v, 2); }
    void u32(uint32_t v) { append(v, 4); }
    void u64(uint64_t v) { append(v, 8); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void bytes(std::span<const uint8_t> v) { out_.insert(out_.end(), v.begin(), v.end()); }
    // Zero bytes up to the next multiple of `alignment`.
    void align(size_t alignment) { out_.resize((out_.size() + alignment - 1) / alignment * alignment); }

    // Stores over bytes already written; a field past the end is a fault in the fixture.
    void u16_at(size_t at, uint16_t v) { store(at, v, 2); }
    void u32_at(size_t at, uint32_t v) { store(at, v, 4); }
    void u64_at(size_t at, uint64_t v) { store(at, v, 8); }

private:
    void append(uint64_t v, size_t width) {
        out_.resize(out_.size() + width);
        store(out_.size() - width, v, width);
    }
    void store(size_t at, uint64_t v, size_t width) {
        if (!range_ok(out_.size(), at, width)) throw std::out_of_range("ByteWriter: field past the end");
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (endian_ == Endian::Little ? i : width - 1 - i);
            out_[at + i] = uint8_t(v >> shift);
        }
    }

    std::vector<uint8_t>& out_;
    Endian endian_;
};

}  // namespace ostrel::testing
