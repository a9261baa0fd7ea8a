/*
 * Checks named threads from spawn to join or detach, and the processor count. A test calls
 * spawn_named, which gives either a handle or an error, and then looks at what the handle's join
 * returns and at what the thread saw of itself: its name, its stack size, its processors. Where a
 * thread writes to a local of the test, the test joins it before reading, and that join is what
 * makes the read valid. The test that lets its handles go without a join passes the results
 * through shared promises instead.
 */
#include "base/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <future>
#include <memory>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// Asks the system rather than the handle, so a test sees the name that took effect. Linux keeps at
// most 15 bytes and a terminator, and the zeroed buffer reads as an empty name if the call fails.
std::string current_thread_name() {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

// Gives 0 when the attributes cannot be read, which then fails the lower bound in the stack test
// instead of passing unnoticed.
size_t current_stack_size() {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

TEST(Thread, RunsTheFunctionUnderItsOsName) {
    struct Case {
        std::string name;
        std::string os_name;
    };
    // A name is cut to 15 bytes, but back to a whole character: six 3-byte characters are 18
    // bytes, and five of them fill the 15 exactly. A zero byte ends the name early. The empty name
    // is a real case too, since a new Linux thread inherits its creator's name until another is
    // set.
    const std::vector<Case> cases = {
        {"loader", "loader"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},                          // 20 bytes cut to 15
        {"abcdefghijklm\xE7\x94\xBB", "abcdefghijklm"},                       // 16 bytes: 画 would be split
        {"abcdefghijkl\xE7\x94\xBB", "abcdefghijkl\xE7\x94\xBB"},             // exactly 15
        {"\xE7\x94\xBB\xE5\x83\x8F\xE8\xAA\xAD\xE8\xBE\xBC\xE4\xB8\xAD\xE3\x81\xA7",  // six 3-byte chars
         "\xE7\x94\xBB\xE5\x83\x8F\xE8\xAA\xAD\xE8\xBE\xBC\xE4\xB8\xAD"},
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os_name);
        EXPECT_EQ(os_thread_name(c.name), c.os_name);
        std::string seen;
        auto t = spawn_named(c.name, 0, [&] { seen = current_thread_name(); });
        ASSERT_TRUE(t.has_value());
        EXPECT_TRUE(t->joinable());
        EXPECT_TRUE(t->join().has_value());
        EXPECT_FALSE(t->joinable());
        EXPECT_EQ(seen, c.os_name);
    }
}

// An exception that leaves the thread's function comes back as the error of join, not as an
// exception there. The int has no text of its own, so a fixed message stands in for it.
TEST(Thread, ExceptionsReachJoin) {
    struct Case {
        std::function<void()> fn;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("decode failed"); }, "decode failed"},
        {[] { throw InternalError("index 7 out of range"); }, "index 7 out of range"},
        {[] { OSTREL_CHECK(false, "stripe {} overran", 3); }, "stripe 3 overran"},
        {[] { throw 42; }, "thread failed with an unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto t = spawn_named("thrower", 0, c.fn);
        ASSERT_TRUE(t.has_value());
        auto r = t->join();
        ASSERT_FALSE(r.has_value());
        // Comparing the whole chain, not just one message, also shows that join puts no context of
        // its own around the text.
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST(Thread, StackSizeIsRaisedToTheMinimum) {
    // One byte is below the minimum, the second value is the minimum itself, and 4 MiB + 1 is no
    // multiple of the page size, so rounding it down would fail the check.
    for (size_t requested : {size_t{1}, size_t{PTHREAD_STACK_MIN}, size_t{4 << 20} + 1}) {
        SCOPED_TRACE(requested);
        size_t seen = 0;
        auto t = spawn_named("stack", requested, [&] { seen = current_stack_size(); });
        ASSERT_TRUE(t.has_value());
        ASSERT_TRUE(t->join().has_value());
        EXPECT_GE(seen, std::max<size_t>(requested, PTHREAD_STACK_MIN));
    }
}

TEST(Thread, RefusedThreadIsAnError) {
    // Stacks no machine can map: the OS refuses, or the size cannot even be rounded.
    for (size_t huge : {std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() / 2}) {
        bool ran = false;
        auto t = spawn_named("huge", huge, [&] { ran = true; });
        ASSERT_FALSE(t.has_value());
        EXPECT_EQ(t.error().message(), "failed to spawn thread");
        // The reason follows: the system's error text, or why the size was refused.
        ASSERT_EQ(t.error().layers().size(), 2u) << t.error().chain();
        EXPECT_FALSE(t.error().layers()[0].empty());
        EXPECT_FALSE(ran);
    }
}

TEST(Thread, MovesTransferTheThread) {
    std::promise<void> go;
    auto started = go.get_future().share();
    // The thread waits at the gate through all the moves, so the handles change hands while it is
    // still running.
    auto a = spawn_named("mover", 0, [started] { started.wait(); });
    ASSERT_TRUE(a.has_value());
    NamedThread b(std::move(*a));
    EXPECT_FALSE(a->joinable());
    EXPECT_TRUE(b.joinable());
    NamedThread c;
    EXPECT_FALSE(c.joinable());
    // The target is empty here, so the assignment has no thread to detach.
    c = std::move(b);
    EXPECT_FALSE(b.joinable());
    EXPECT_TRUE(c.joinable());
    // Must come before the join, which would otherwise wait forever for a thread held at the gate.
    go.set_value();
    EXPECT_TRUE(c.join().has_value());
    // The first join emptied the handle, and both join and detach refuse an empty handle by
    // throwing.
    EXPECT_THROW((void)c.join(), InternalError);
    EXPECT_THROW(c.detach(), InternalError);
}

TEST(Thread, DroppedAndReplacedHandlesDetach) {
    // The threads outlive their handles and still finish; each reports through a
    // promise it co-owns, so nothing it touches dies before it ends.
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto first_done = std::make_shared<std::promise<std::string>>();
    auto second_done = std::make_shared<std::promise<std::string>>();
    auto first_name = first_done->get_future();
    auto second_name = second_done->get_future();
    {
        // Captures by value: the thread keeps its own share of the gate and the promise after this
        // scope has ended.
        auto first = spawn_named("first", 0, [gate, first_done] {
            gate.wait();
            first_done->set_value(current_thread_name());
        });
        auto second = spawn_named("second", 0, [gate, second_done] {
            gate.wait();
            second_done->set_value(current_thread_name());
        });
        ASSERT_TRUE(first.has_value() && second.has_value());
        *first = std::move(*second);  // detaches the first thread
        EXPECT_TRUE(first->joinable());
    }  // destroying the handles detaches the second thread
    // Opened only after both handles are gone, so neither thread can have finished before it was
    // detached.
    release.set_value();
    EXPECT_EQ(first_name.get(), "first");
    EXPECT_EQ(second_name.get(), "second");
}

TEST(Thread, AvailableProcessorsFollowsTheAffinityMask) {
    EXPECT_GE(available_processors(), 1u);
    // Pinning a thread to one processor is seen by a query made on that thread.
    size_t pinned = 0;
    // The mask is narrowed on a thread of its own because Linux keeps affinity per thread; the
    // thread running the tests keeps its processors.
    auto t = spawn_named("pinned", 0, [&] {
        cpu_set_t current;
        CPU_ZERO(&current);
        ASSERT_EQ(sched_getaffinity(0, sizeof current, &current), 0);
        // Processor 0 may be outside the allowed set, so the first allowed one is searched for. A
        // failed ASSERT leaves only the lambda, and pinned then stays 0 and fails the last check.
        int first = 0;
        while (!CPU_ISSET(first, &current)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        pinned = available_processors();
    });
    ASSERT_TRUE(t.has_value());
    ASSERT_TRUE(t->join().has_value());
    EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace ostrel
