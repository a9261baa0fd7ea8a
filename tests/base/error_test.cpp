/*
 * Pins down how a failure gathers context on its way up the calls, how TRY hands on values or
 * returns early, and how a failed check throws. The small helpers form the call paths: each starts
 * at parse_positive, which refuses zero and below, and the tests read the message and chain that
 * arrive at the top.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

Result<int> parse_positive(int v) {
    if (v <= 0) return fail("not positive: {}", v);
    return v;
}

Result<int> doubled(int v) {
    // For -1 the context wraps the parse failure and TRY returns it before the doubling; for 4 it
    // yields 4.
    int x = TRY(parse_positive(v).context("reading value {}", v));
    return x * 2;
}

Result<void> check_only(int v) {
    // The value is discarded, but a failure still crosses from Result<int> to Result<void> with
    // its chain intact.
    TRY(parse_positive(v));
    return {};
}

Result<void> nested(int v) {
    TRY(check_only(v));
    return {};
}

TEST(Error, ChainListsOutermostFirst) {
    Error e("truncated JPEG");
    e.add_context("decoding BG01");
    e.add_context("loading image");
    EXPECT_EQ(e.message(), "loading image");
    EXPECT_EQ(e.chain(), "loading image: decoding BG01: truncated JPEG");
    EXPECT_EQ(fmt::format("{}", e), "loading image");
    EXPECT_EQ(fmt::format("{:#}", e), "loading image: decoding BG01: truncated JPEG");
    EXPECT_EQ(Error("alone").chain(), "alone");
}

TEST(Error, TryPropagatesWithContextAndYieldsValues) {
    EXPECT_EQ(doubled(4).value(), 8);
    auto r = doubled(-1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), "reading value -1: not positive: -1");
    EXPECT_EQ(r.error().message(), "reading value -1");
    EXPECT_TRUE(nested(1).has_value());
    ASSERT_FALSE(nested(0).has_value());
    EXPECT_EQ(nested(0).error().chain(), "not positive: 0");
}

TEST(Error, ContextLeavesSuccessAlone) {
    Result<std::string> ok = std::string("fine");
    auto same = std::move(ok).context("never shown");
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same, "fine");
}

TEST(Error, CheckThrowsInternalError) {
    EXPECT_NO_THROW(OSTREL_CHECK(1 + 1 == 2, "math"));
    try {
        OSTREL_CHECK(false, "index {} out of range", 7);
        FAIL() << "no throw";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "index 7 out of range");
    }
}

}  // namespace
}  // namespace ostrel
