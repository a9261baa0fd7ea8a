// The plug-in's own helpers, linked directly: the process last error, the per-thread
// last-error text and the conversion of C string arguments.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvostrel/c_args.hpp"
#include "qvostrel/last_error.hpp"
#include "qvostrel/qvostrel.h"

namespace qvostrel {
namespace {

const char* null_handle_last_error() { return qv_android_engine_plugin_v1()->last_error(nullptr); }

TEST(LastError, NullHandleAnswersWithTheProcessLastErrorOrAnEmptyText) {
    clear_last_error();
    const char* empty = null_handle_last_error();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(process_last_error(), std::nullopt);

    set_last_error_string(std::string("bad\0value\0", 10));
    EXPECT_EQ(process_last_error(), std::optional<std::string>("bad value "));
    EXPECT_STREQ(null_handle_last_error(), "bad value ");

    set_last_error_str(std::string_view("second\0text", 11));
    EXPECT_STREQ(null_handle_last_error(), "second text");

    clear_last_error();
    EXPECT_STREQ(null_handle_last_error(), "");
}

TEST(LastError, TextStaysValidWhileOtherThreadsAsk) {
    set_last_error_str("first");
    const char* mine = null_handle_last_error();
    std::thread other([] {
        set_last_error_str("second, a text long enough to need its own allocation");
        EXPECT_STREQ(null_handle_last_error(), "second, a text long enough to need its own allocation");
    });
    other.join();
    // The other thread's call released nothing of this thread's text.
    EXPECT_STREQ(mine, "first");
    // The next call on this thread replaces it.
    EXPECT_STREQ(null_handle_last_error(), "second, a text long enough to need its own allocation");
    clear_last_error();
}

TEST(LastError, ARefusedCreatesReasonSurvivesCreatesOnOtherThreads) {
    // Creates refused at once (no game folder), four threads at a time released
    // together: each create clears the last error on entry, and none may clear the
    // reason another thread's refusal has not read yet.
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    constexpr int kThreads = 4, kRounds = 200;
    std::atomic<int> arrived{0}, empty{0};
    std::atomic<int> round{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                // A barrier per round.
                if (++arrived == kThreads * (r + 1)) round = r + 1;
                while (round.load() <= r) std::this_thread::yield();
                HostParams p{};
                p.sample_rate = 48000;
                if (d->create(&p, nullptr) != nullptr) continue;
                if (std::string(d->last_error(nullptr)).empty()) ++empty;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(empty.load(), 0);
    // This thread's clear leaves it nothing of the other threads' old refusals.
    clear_last_error();
    EXPECT_STREQ(null_handle_last_error(), "");
}

TEST(CStringArg, AbsentTrimmedOrError) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        {"\u3000\u00a0", std::nullopt},  // Unicode white space only
        {"  /data/game  ", "/data/game"},
        {"\u3000name\u2029", "name"},
        {"a b", "a b"},
    };
    for (const Case& c : cases) {
        auto r = c_string_arg_to_string(c.input);
        ASSERT_TRUE(r.has_value()) << (c.input ? c.input : "(null)");
        EXPECT_EQ(*r, c.expected) << (c.input ? c.input : "(null)");
    }

    auto bad = c_string_arg_to_string("ok\xff");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "non-UTF-8 string argument");
    ASSERT_EQ(bad.error().layers().size(), 2u);
    const std::string cause = bad.error().layers()[0];
    EXPECT_FALSE(cause.empty());
    EXPECT_EQ(bad.error().chain(), "non-UTF-8 string argument: " + cause);
    // Even a blank text must be valid UTF-8.
    EXPECT_FALSE(c_string_arg_to_string(" \xc3 ").has_value());
}

TEST(SavedataOptions, GameRootOnlyFromAUsableString) {
    struct Case {
        const char* options;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"{\"game_root\":\"/g\xff\"}", std::nullopt},      // not UTF-8
        {"{\"game_root\":", std::nullopt},                // not JSON
        {"[\"game_root\"]", std::nullopt},                // not an object
        {"{\"game_root\":5}", std::nullopt},              // not a string
        {"{\"game_root\":\"/g\\u0000x\"}", std::nullopt},  // NUL inside
        {"{\"root\":\"/g\"}", std::nullopt},
        {"{\"game_root\":\" /games/one \"}", " /games/one "},
        {"{\"game_root\":\"\"}", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(savedata_game_root_from_options(c.options), c.expected) << (c.options ? c.options : "(null)");
}

}  // namespace
}  // namespace qvostrel
