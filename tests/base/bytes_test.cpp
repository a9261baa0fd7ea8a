/*
 * Tests the bounds-checked byte reader: its values in both byte orders, its cursor and its
 * failures. A table of read operations, each reduced to one signature returning int64, drives both
 * the value test and the short-read test, so a new row is covered by both. The other tests take up
 * what the table can't show, such as sign extension, views into the input and offsets near the top
 * of size_t. Throughout, a failed read must report the reader's own text and leave the cursor
 * where it was.
 */
#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace ostrel {
namespace {

const std::vector<uint8_t> kSample = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};

// One read of each width and signedness, widened to int64 so one table covers them all.
struct ReadCase {
    // Also steers the short-read test: a name ending in "_at" marks a read at an absolute offset,
    // which skips the cursor half of that test.
    const char* name;
    // Bytes the read needs, from 1 to 8. The short-read test cuts its input to one byte less, so a
    // wrong width here would make that test fail or prove nothing.
    size_t width;
    std::function<Result<int64_t>(ByteReader&)> read;
    int64_t little;  // value of kSample read little-endian
    int64_t big;
};

// Wraps a read whose value `project` turns into an int64 (bit patterns for floats).
template <typename F, typename P>
std::function<Result<int64_t>(ByteReader&)> widen(F f, P project) {
    // Captures both callables by copy, since the returned function outlives this call. An error
    // passes through unchanged, which lets the tests compare its text.
    return [f, project](ByteReader& r) -> Result<int64_t> {
        auto v = f(r);
        if (!v) return std::unexpected(v.error());
        return static_cast<int64_t>(project(*v));
    };
}
// For integer reads the value itself is enough: signed types sign-extend, and a u64 above the
// int64 range keeps its bits, so 0xF807060504030201 matches the table's cast constant.
template <typename F>
std::function<Result<int64_t>(ByteReader&)> widen(F f) {
    return widen(f, [](auto v) { return v; });
}

std::vector<ReadCase> read_cases() {
    // Floats are compared by bit pattern, because converting the value would round it away. The
    // byte-range rows return their third byte, 3 in either order, since a range is not swapped.
    return {
        {"u8", 1, widen([](ByteReader& r) { return r.u8(); }), 0x01, 0x01},
        {"i8", 1, widen([](ByteReader& r) { return r.i8(); }), 0x01, 0x01},
        {"u16", 2, widen([](ByteReader& r) { return r.u16(); }), 0x0201, 0x0102},
        {"i16", 2, widen([](ByteReader& r) { return r.i16(); }), 0x0201, 0x0102},
        {"u32", 4, widen([](ByteReader& r) { return r.u32(); }), 0x04030201, 0x01020304},
        {"i32", 4, widen([](ByteReader& r) { return r.i32(); }), 0x04030201, 0x01020304},
        {"u64", 8, widen([](ByteReader& r) { return r.u64(); }), int64_t(0xF807060504030201ull), 0x01020304050607F8},
        {"i64", 8, widen([](ByteReader& r) { return r.i64(); }), int64_t(0xF807060504030201ull), 0x01020304050607F8},
        {"f32", 4, widen([](ByteReader& r) { return r.f32(); }, [](float f) { return std::bit_cast<uint32_t>(f); }),
         0x04030201, 0x01020304},
        {"f64", 8, widen([](ByteReader& r) { return r.f64(); }, [](double d) { return std::bit_cast<uint64_t>(d); }),
         int64_t(0xF807060504030201ull), 0x01020304050607F8},
        {"bytes", 3, widen([](ByteReader& r) { return r.bytes(3); }, [](Bytes b) { return b[2]; }), 3, 3},
        {"u8_at", 1, widen([](ByteReader& r) { return r.u8_at(0); }), 0x01, 0x01},
        {"u16_at", 2, widen([](ByteReader& r) { return r.u16_at(0); }), 0x0201, 0x0102},
        {"u32_at", 4, widen([](ByteReader& r) { return r.u32_at(0); }), 0x04030201, 0x01020304},
        {"u64_at", 8, widen([](ByteReader& r) { return r.u64_at(0); }), int64_t(0xF807060504030201ull), 0x01020304050607F8},
        {"bytes_at", 3, widen([](ByteReader& r) { return r.bytes_at(0, 3); }, [](Bytes b) { return b[2]; }), 3, 3},
    };
}

TEST(ByteReader, ReadsEveryWidthInBothByteOrders) {
    for (const auto& c : read_cases()) {
        for (Endian e : {Endian::Little, Endian::Big}) {
            SCOPED_TRACE(::testing::Message() << c.name << (e == Endian::Little ? " le" : " be"));
            ByteReader r(kSample, e);
            auto v = c.read(r);
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, e == Endian::Little ? c.little : c.big);
        }
    }
}

TEST(ByteReader, SignedReadsSignExtend) {
    const std::vector<uint8_t> ff(8, 0xFF);
    for (Endian e : {Endian::Little, Endian::Big}) {
        ByteReader r(ff, e);
        EXPECT_EQ(r.i8().value(), -1);
        EXPECT_EQ(r.i16().value(), -1);
        EXPECT_EQ(r.i32().value(), -1);
        // The three reads above used 1 + 2 + 4 = 7 of the 8 bytes, so the cursor must go back
        // before an 8-byte read.
        ASSERT_TRUE(r.seek(0).has_value());
        EXPECT_EQ(r.i64().value(), -1);
    }
    // Read big-endian this is 0x8000, or -32768; in the wrong order it would be 0x0080, or 128.
    const std::vector<uint8_t> be_min16 = {0x80, 0x00};
    EXPECT_EQ(ByteReader(be_min16, Endian::Big).i16().value(), std::numeric_limits<int16_t>::min());
}

TEST(ByteReader, ShortReadFailsWithTheReadersTextAndKeepsPosition) {
    for (const auto& c : read_cases()) {
        for (Endian e : {Endian::Little, Endian::Big}) {
            SCOPED_TRACE(::testing::Message() << c.name << (e == Endian::Little ? " le" : " be"));
            // One byte short of the read, at the start and after a consumed prefix.
            std::vector<uint8_t> shorter(kSample.begin(), kSample.begin() + (c.width - 1));
            // With u8 the input is empty here, and with u64 it holds 7 bytes. The absolute reads
            // are tested too, as they start at offset 0.
            ByteReader r(shorter, e, "bffnt truncated");
            auto v = c.read(r);
            ASSERT_FALSE(v.has_value());
            EXPECT_EQ(v.error().chain(), "bffnt truncated");
            EXPECT_EQ(r.pos(), 0u);

            // Now the input holds the full width, but skipping one byte leaves one too few. A
            // check against the total size instead of what remains would let this read run past
            // the end.
            std::vector<uint8_t> tail(kSample.begin(), kSample.begin() + c.width);
            ByteReader d(tail, e);
            ASSERT_TRUE(d.skip(1).has_value());
            if (std::string_view(c.name).ends_with("_at")) continue;  // absolute reads ignore the cursor
            auto w = c.read(d);
            ASSERT_FALSE(w.has_value());
            // This reader was given no text of its own, so the default one appears.
            EXPECT_EQ(w.error().chain(), "truncated");
            EXPECT_EQ(d.pos(), 1u);
        }
    }
}

TEST(ByteReader, KeepsItsOwnCopyOfTheTruncatedText) {
    // The text is a temporary that dies at the end of this statement, so a reader keeping only a
    // view of it would report freed memory below.
    ByteReader r(kSample, Endian::Little, std::string("a rather long container name") + " truncated");
    ASSERT_TRUE(r.seek(8).has_value());
    EXPECT_EQ(r.u8().error().chain(), "a rather long container name truncated");
}

TEST(ByteReader, CursorMovesByTheWidthRead) {
    ByteReader r(kSample, Endian::Big);
    EXPECT_EQ(r.u8().value(), 0x01);
    EXPECT_EQ(r.u16().value(), 0x0203);
    EXPECT_EQ(r.u32().value(), 0x04050607u);
    EXPECT_EQ(r.pos(), 7u);
    EXPECT_EQ(r.remaining(), 1u);
    // Changing the byte order must not move the cursor; the single-byte reads that follow give the
    // same value in either order.
    r.set_endian(Endian::Little);
    EXPECT_EQ(r.u8_at(7).value(), 0xF8);
    EXPECT_EQ(r.pos(), 7u);  // reads at an offset leave the cursor alone
    EXPECT_EQ(r.u8().value(), 0xF8);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_FALSE(r.u8().has_value());
}

TEST(ByteReader, BytesAreAViewIntoTheInput) {
    ByteReader r(kSample);
    ASSERT_TRUE(r.skip(2).has_value());
    auto b = r.bytes(4);
    ASSERT_TRUE(b.has_value());
    // Equal addresses prove that nothing was copied, so the bytes stay valid only as long as the
    // input does.
    EXPECT_EQ(b->data(), kSample.data() + 2);
    EXPECT_EQ(b->size(), 4u);
    EXPECT_EQ(r.bytes(0).value().size(), 0u);
    EXPECT_EQ(r.bytes_at(8, 0).value().size(), 0u);  // empty range at the very end
}

TEST(ByteReader, SeekAndSkipStopAtTheEnd) {
    ByteReader r(kSample, Endian::Little, "bntx truncated");
    // Position 8 is one past the last byte and still a valid place to stand, although nothing can
    // be read there.
    EXPECT_TRUE(r.seek(8).has_value());
    EXPECT_EQ(r.remaining(), 0u);
    auto past = r.seek(9);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().chain(), "bntx truncated");
    EXPECT_EQ(r.pos(), 8u);

    ASSERT_TRUE(r.seek(5).has_value());
    EXPECT_TRUE(r.skip(3).has_value());
    ASSERT_TRUE(r.seek(5).has_value());
    EXPECT_FALSE(r.skip(4).has_value());
    EXPECT_EQ(r.pos(), 5u);
    // From position 5 the sum wraps round to 4, which would look like a valid position if the
    // check added first.
    EXPECT_FALSE(r.skip(std::numeric_limits<size_t>::max()).has_value());
    EXPECT_FALSE(r.seek(std::numeric_limits<size_t>::max()).has_value());
}

TEST(ByteReader, OffsetReadsNeverWrapAround) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    ByteReader r(kSample);
    // offset + width overflows size_t for each of these; a naive check would pass them.
    EXPECT_FALSE(r.u8_at(kMax).has_value());
    // This sum and the next two all wrap to 1, for example kMax - 2 + 4, which is well within the
    // 8 bytes.
    EXPECT_FALSE(r.u16_at(kMax).has_value());
    EXPECT_FALSE(r.u32_at(kMax - 2).has_value());
    EXPECT_FALSE(r.u64_at(kMax - 6).has_value());
    EXPECT_FALSE(r.bytes_at(1, kMax).has_value());
    EXPECT_FALSE(r.bytes_at(kMax, 2).has_value());
    EXPECT_FALSE(r.u32_at(5).has_value());  // 5 + 4 > 8
    EXPECT_TRUE(r.u32_at(4).has_value());
    // An empty range is still refused when it starts beyond the end: offset 9 is greater than 8.
    EXPECT_EQ(r.bytes_at(9, 0).error().chain(), "truncated");

    EXPECT_TRUE(range_ok(8, 8, 0));
    EXPECT_FALSE(range_ok(8, 9, 0));
    EXPECT_FALSE(range_ok(8, 1, UINT64_MAX));
    // Here 2 + (UINT64_MAX - 1) wraps to 0, so even the largest possible size must not admit the
    // range.
    EXPECT_FALSE(range_ok(UINT64_MAX, 2, UINT64_MAX - 1));
}

TEST(ByteReader, EmptyInput) {
    // With no bytes, the start is also the end: seeking to 0 and reading nothing succeed, while
    // even one byte fails.
    ByteReader r(Bytes{});
    EXPECT_TRUE(r.seek(0).has_value());
    EXPECT_TRUE(r.bytes(0).has_value());
    EXPECT_FALSE(r.u8().has_value());
    EXPECT_FALSE(r.u8_at(0).has_value());
}

}  // namespace
}  // namespace ostrel
