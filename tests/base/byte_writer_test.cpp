#include "testing/byte_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/bytes.hpp"

namespace ostrel {
namespace {

using testing::ByteWriter;

// What the writer appends and stores, the reader gets back, in either byte order.
TEST(ByteWriter, RoundTripsThroughTheReader) {
    for (const Endian endian : {Endian::Little, Endian::Big}) {
        std::vector<uint8_t> bytes;
        ByteWriter w(bytes, endian);
        w.u8(0xA5);
        w.u16(0x1234);
        w.align(4);
        w.u32(0x89ABCDEF);
        w.i32(-2);
        w.u64(0x0102030405060708);
        w.u16_at(1, 0xBEEF);
        w.u32_at(8, 0xFEEDFACE);
        ASSERT_EQ(w.size(), 20u);

        ByteReader r(bytes, endian);
        EXPECT_EQ(*r.u8(), 0xA5);
        EXPECT_EQ(*r.u16(), 0xBEEF);
        EXPECT_EQ(*r.u8(), 0);  // alignment
        EXPECT_EQ(*r.u32(), 0x89ABCDEFu);
        EXPECT_EQ(*r.u32(), 0xFEEDFACEu);
        EXPECT_EQ(*r.u64(), 0x0102030405060708u);
    }
    std::vector<uint8_t> bytes;
    ByteWriter(bytes).u32(0x11223344);
    ByteWriter(bytes, Endian::Big).u32(0x11223344);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44}));
}

// A field stored past the end is a fault in the fixture, not a silent overrun.
TEST(ByteWriter, RefusesFieldsPastTheEnd) {
    std::vector<uint8_t> bytes(8);
    ByteWriter w(bytes);
    EXPECT_NO_THROW(w.u64_at(0, 1));
    EXPECT_THROW(w.u32_at(5, 1), std::out_of_range);
    EXPECT_THROW(w.u16_at(SIZE_MAX, 1), std::out_of_range);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace ostrel
