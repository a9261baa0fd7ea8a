#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace ostrel {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(UniqueFd, ClosesExactlyOnceWhateverPathTheOwnerTakes) {
    const int a = open_null();
    {
        UniqueFd owner(a);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), a);
    }
    EXPECT_FALSE(is_open(a));

    // Moving hands the descriptor on: the moved-from owner closes nothing.
    const int b = open_null();
    UniqueFd target;
    EXPECT_FALSE(target);
    {
        UniqueFd source(b);
        target = std::move(source);
        EXPECT_FALSE(source);
    }
    EXPECT_TRUE(is_open(b));
    UniqueFd constructed(std::move(target));
    EXPECT_TRUE(is_open(b));

    // Taking a new descriptor closes the old one; resetting to the one held keeps it.
    const int c = open_null();
    constructed.reset(c);
    EXPECT_FALSE(is_open(b));
    constructed.reset(c);
    EXPECT_TRUE(is_open(c));

    // Released descriptors are the caller's to close.
    const int released = constructed.release();
    EXPECT_EQ(released, c);
    EXPECT_FALSE(constructed);
    constructed.reset();
    EXPECT_TRUE(is_open(c));
    ::close(c);

    UniqueFd failed_open(-1);
    EXPECT_FALSE(failed_open);
}

}  // namespace
}  // namespace ostrel
