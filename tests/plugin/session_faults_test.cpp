// The session driven through the in-process descriptor, with failures injected inside
// the worker's requests and during create, the requests each host input becomes, the
// audio gates around a renderer of the test's own, and the logging facade reaching the
// session's ring.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/qvostrel.h"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "tests/base/blocked_thread.hpp"
#include "tests/plugin/worker_fixture.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "qvostrel/logging.hpp"
#include "qvostrel/plugin_handle.hpp"
#include "qvostrel/session.hpp"
#include "qvostrel/worker.hpp"

namespace session_faults_test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Runs whole sessions through the in-process descriptor and disturbs the worker thread from the
// test thread. The worker passes its requests to failing_hook, which reads the g_ variables. A
// test sets one to a request kind, the index of the request in its variant, with SIZE_MAX for
// none. It then makes a descriptor call and checks the result, the last error and the JSON state
// summary. The InProcess fixture creates the session and clears most of these variables
// afterwards. Tests that shorten the worker's answer deadline set it back to 10 s themselves.
std::atomic<size_t> g_fail_kind{SIZE_MAX};
// Chooses what a failing request throws: an exception with the text "boom", or a plain int that
// carries no text.
std::atomic<bool> g_text_payload{true};
// The matching request sleeps for 600 ms, so its worker uses no processor time.
std::atomic<size_t> g_stall_kind{SIZE_MAX};
// The matching request computes for 700 ms, so its worker is late but visibly at work.
std::atomic<size_t> g_busy_kind{SIZE_MAX};
// The matching request is ready to run but gets hardly any processor time for 700 ms.
std::atomic<size_t> g_starved_kind{SIZE_MAX};
// Makes the failure text longer than 600 characters. The hook tests it before g_text_payload, so
// it wins when both are set.
std::atomic<bool> g_long_payload{false};

// A request held until the test lets it go (or 5 s pass).
std::atomic<size_t> g_hold_kind{SIZE_MAX};
// True while a request sits in the hold. Tests read it to learn that the request has reached the
// worker and that it is still stuck there.
std::atomic<bool> g_holding{false};
// Has to be false before g_hold_kind is set; a value left over from an earlier test would let the
// request straight through.
std::atomic<bool> g_hold_released{false};
// Counts the requests that entered the hold, which shows whether later ones still got as far as
// the worker.
std::atomic<int> g_hold_count{0};

// What the worker was asked, while recording is on.
std::mutex g_seen_lock;
// Filled on the worker thread and emptied on the test thread, so both sides take g_seen_lock.
std::vector<std::string> g_seen;
std::atomic<bool> g_recording{false};

// Turns a request into a short text so that the input table can list its expectations as strings.
// Kinds without a form of their own appear as their index.
std::string describe(const qvostrel::WorkerRequest& request) {
    namespace req = qvostrel::req;
    // fmt prints a float in its shortest form, so 10.0f becomes "10" and 0.5f becomes "0.5"; the
    // expected strings rely on this.
    if (auto* r = std::get_if<req::Pointer>(&request)) return fmt::format("pointer {} {} {} {}", r->kind, r->phase, r->x, r->y);
    if (auto* r = std::get_if<req::Wheel>(&request)) return fmt::format("wheel {} {} {}", r->dx, r->dy, r->precise);
    if (auto* r = std::get_if<req::Pad>(&request)) return fmt::format("pad {} {}", r->button, r->pressed);
    if (auto* r = std::get_if<req::ControllerButton>(&request))
        return fmt::format("button {} {} {}", r->device_id, r->button, r->pressed);
    if (auto* r = std::get_if<req::ControllerAxis>(&request))
        return fmt::format("axis {} {} {}", r->device_id, r->axis, r->value);
    if (auto* r = std::get_if<req::ControllerReset>(&request)) return fmt::format("reset {}", r->device_id);
    if (std::holds_alternative<req::ResetInput>(request)) return "reset_input";
    return fmt::format("kind {}", request.index());
}

std::vector<std::string> take_seen() {
    std::lock_guard lock(g_seen_lock);
    // Swaps in an empty list under the lock, so a request is reported once and the next check
    // starts from nothing.
    return std::exchange(g_seen, {});
}

// Records the request, holds it or fails (or stalls for 600 ms) the next request of
// the chosen kind, once.
void failing_hook(const qvostrel::WorkerRequest& request) {
    const size_t kind = request.index();
    // Recording comes first, so a request that is then held, delayed or failed is in the list as
    // well.
    if (g_recording) {
        std::lock_guard lock(g_seen_lock);
        g_seen.push_back(describe(request));
    }
    // The hold is not used up: every request of this kind stops here until the test changes
    // g_hold_kind. The branches below disarm themselves.
    if (kind == g_hold_kind) {
        g_hold_count += 1;
        g_holding = true;
        // The limit lets the worker go on even if a failed assertion keeps the test from releasing
        // it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!g_hold_released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_holding = false;
        return;
    }
    // compare_exchange_strong clears the variable in the same step that finds a match, so the
    // effect happens once. On a mismatch it overwrites its first argument, which is why each check
    // below starts from a new copy of kind.
    size_t busy = kind;
    if (g_busy_kind.compare_exchange_strong(busy, SIZE_MAX)) {
        // Works on the processor for 700 ms, as a slow machine would.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        // volatile keeps the compiler from removing the loop, which has to use real processor
        // time.
        volatile uint64_t sink = 0;
        while (std::chrono::steady_clock::now() < until)
            for (int i = 0; i < 1000; ++i) sink = sink + uint64_t(i);
        return;
    }
    size_t starved = kind;
    if (g_starved_kind.compare_exchange_strong(starved, SIZE_MAX)) {
        // Ready to run but kept from the processor for 700 ms, as on a loaded machine: the
        // worker, at the least priority, shares one processor with a thread that spins.
        const int processor = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor < 0 ? 0 : processor, &one);
        // Saved so that the worker gets its full set of processors back at the end.
        cpu_set_t before;
        pthread_getaffinity_np(pthread_self(), sizeof before, &before);
        std::atomic<bool> spun{false};
        // Started before the worker lowers its own priority, because a new thread inherits the
        // scheduling policy of its creator and would otherwise be idle class too.
        std::thread spinner([&] {
            // The spinner moves to the chosen processor before its clock starts, so it competes
            // there for the full 700 ms.
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            volatile uint64_t sink = 0;
            while (std::chrono::steady_clock::now() < until) sink = sink + 1;
            spun = true;
        });
        // SCHED_IDLE and SCHED_OTHER both require the static priority 0, so the same value serves
        // the switch and the return.
        const sched_param idle{0};
        // An idle-class thread gets a tiny share next to a normal one on the same processor. The
        // worker therefore stays runnable without making much progress.
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        // The worker loops on the flag instead of sleeping, since a sleeping thread would look
        // stuck and not merely short of processor time.
        volatile uint64_t sink = 0;
        while (!spun) sink = sink + 1;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &idle);
        pthread_setaffinity_np(pthread_self(), sizeof before, &before);
        // Then it works on the processor for 250 ms, so that the look that follows the
        // wait sees a working worker, not the tick's own short waits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (std::chrono::steady_clock::now() < until) sink = sink + 1;
        // The spinner refers to local variables of this block, so it has to end before they do.
        spinner.join();
        return;
    }
    size_t stall = kind;
    // Sleeping, unlike the two cases above, leaves the worker without any sign of work.
    if (g_stall_kind.compare_exchange_strong(stall, SIZE_MAX)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return;
    }
    size_t expected = kind;
    // Disarmed before the throw, so the next request of the same kind succeeds without help from
    // the test.
    if (!g_fail_kind.compare_exchange_strong(expected, SIZE_MAX)) return;
    if (g_long_payload) throw std::runtime_error("long " + std::string(600, 'x') + " tail");
    if (g_text_payload) throw std::runtime_error("boom");
    // An int has no message, so the report has to fall back to a general text.
    throw 42;
}

// Lets the held request go and waits (10 s at most) for the worker left behind with it
// to end: its context, and with it its session's log ring, goes last.
bool let_the_held_worker_end(const std::weak_ptr<qvostrel::LogRing>& ring) {
    // Released first, then disarmed: the waiting request leaves its loop, and later requests of
    // that kind no longer stop.
    g_hold_released = true;
    g_hold_kind = SIZE_MAX;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The weak pointer expires when the last owner of the ring is gone. The caller must not hold a
    // shared pointer of its own, or this would run into its time limit.
    while (!ring.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ring.expired();
}

// Gives each test a session in `h` that is created but not started. A test that destroys it must
// store null or a new handle there, because TearDown destroys whatever `h` holds.
class InProcess : public ::testing::Test {
protected:
    void SetUp() override {
        d = qv_android_engine_plugin_v1();
        // Installed before the session exists, so no request can pass without it.
        qvostrel::set_worker_request_hook(failing_hook);
        // Reset here and not in TearDown, as one test turns it off and leaves it so.
        g_text_payload = true;
        game = (tmp.path() / "game").string();
        save = (tmp.path() / "save").string();
        ostrel::testing::place_sample_game(game, 0);
        h = create_on(save);
        ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    }
    void TearDown() override {
        // Disarmed before destroy, so that requests sent while the session ends are not failed or
        // delayed. A test that arms g_hold_kind clears it itself.
        g_fail_kind = SIZE_MAX;
        g_stall_kind = SIZE_MAX;
        g_busy_kind = SIZE_MAX;
        g_starved_kind = SIZE_MAX;
        g_long_payload = false;
        g_recording = false;
        d->destroy(h);
        qvostrel::set_worker_request_hook(nullptr);
        // Removes the create hook that one test installs, or the next SetUp would run through it.
        qvostrel::set_create_hook(nullptr);
        (void)take_seen();
    }
    PluginHandle* create_with(const char* font_root, float text_scale, const char* options) {
        // The braces set fields that are not named here to zero or null. The strings are borrowed
        // from the fixture's members, which outlive the call.
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.font_root = font_root;
        p.text_scale = text_scale;
        p.options_json = options;
        p.sample_rate = 48000;
        return d->create(&p, nullptr);
    }
    // A session of the sample game on the save folder `save_root`.
    PluginHandle* create_on(const std::string& save_root) {
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save_root.c_str();
        p.sample_rate = 48000;
        return d->create(&p, nullptr);
    }
    // The next session, created and started on the save folder `save_root`.
    void start_session_on(const std::string& save_root) {
        h = create_on(save_root);
        // A fatal assertion leaves just this helper and not the test, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(h, nullptr) << d->last_error(nullptr);
        ASSERT_EQ(d->start(h), 0) << d->last_error(h);
    }
    json summary() {
        std::vector<char> buf(1 << 20);
        // A positive result is the length of the text. Zero or an error gives an empty string,
        // which the parser, told not to throw, turns into a discarded value.
        const int32_t n = d->state_summary(h, buf.data(), buf.size());
        return json::parse(std::string(buf.data(), n > 0 ? size_t(n) : 0), nullptr, false);
    }

    qvostrel::test::ScopedHeadlessGpu headless;
    // Members are destroyed after TearDown, so the folder is still there while the session shuts
    // down.
    ostrel::testing::TempDir tmp{"in-process"};
    std::string game, save;
    const PluginDescriptor* d = nullptr;
    PluginHandle* h = nullptr;
};

TEST_F(InProcess, FailuresInsideEngineRequestsFaultTheSession) {
    struct Case {
        // The index of the request in the worker's variant: 1 is the tick, 2 the display mode and
        // 3 the language change.
        size_t kind;
        std::function<int32_t(const PluginDescriptor*, PluginHandle*)> call;
        const char* message;
        int32_t tick_after;
    };
    const Case cases[] = {
        {1, [](auto d, auto h) { return d->tick(h, 0.016); }, "Ostrel engine panic during frame tick: boom", 0},
        {2, [](auto d, auto h) { return d->display_mode(h, 0, 1.0f); },
         "Ostrel engine panic updating display options: boom", 0},
        {3, [](auto d, auto h) { return d->command(h, 1001, 1); }, "Ostrel engine panic switching language: boom", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(d->start(h), 0) << d->last_error(h);
        // A good tick returns 1 first, so the 0 expected after the failure can be put down to the
        // fault.
        ASSERT_EQ(d->tick(h, 0.016), 1);
        g_fail_kind = c.kind;
        EXPECT_EQ(c.call(d, h), -1);
        EXPECT_STREQ(d->last_error(h), c.message);
        const json s = summary();
        EXPECT_EQ(s["execution"]["phase"], "faulted");
        EXPECT_EQ(s["faultContext"]["lastErrorMessage"], c.message);
        EXPECT_NE(s["recent_log"].get<std::string>().find(std::string("[ERROR qvostrel::fault] fault scene=0 pc=2 wait=Click "
                                                                       "recent_cmds=[0:0:_ZL, 0:1:_ZM] err=") + c.message),
                  std::string::npos)
            << s["recent_log"];
        // The worker still answers; the engine stays faulted until Stop and Start.
        EXPECT_EQ(d->tick(h, 0.016), c.tick_after);
        // Commands are still accepted with 0 after the fault, so the worker thread itself has
        // survived the exception.
        EXPECT_EQ(d->command(h, 0, 0), 0);
        // The faulted engine keeps its slot: a second Start is refused.
        EXPECT_EQ(d->start(h), -1);
        EXPECT_STREQ(d->last_error(h), "QvOstrel session already started");
        // Since a second start is refused, the next row gets a new session. The old one has to go
        // first because a process holds one session at a time.
        d->destroy(h);
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.sample_rate = 48000;
        h = d->create(&p, nullptr);
        ASSERT_NE(h, nullptr);
    }
}

TEST_F(InProcess, FailureInsideStartLeavesTheSessionNotStarted) {
    // An int is thrown this time, so the message ends in the general text instead of "boom".
    g_text_payload = false;
    // Kind 0 is the start request.
    g_fail_kind = 0;
    EXPECT_EQ(d->start(h), -1);
    EXPECT_STREQ(d->last_error(h), "Ostrel engine panic during startup: unexpected panic inside ostrel runtime");
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "faulted");
    // A session that never started answers -1 with a reason, whereas one that faulted while
    // running answers 0.
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_STREQ(d->last_error(h), "QvOstrel session has not been started");
    // A failed start does not occupy the engine's slot, so it may be repeated. The hook disarmed
    // itself when it threw.
    EXPECT_EQ(d->start(h), 0);
    EXPECT_EQ(d->tick(h, 0.016), 1);
    // The successful start ends the fault: the host no longer reads one.
    const json restarted = summary();
    EXPECT_NE(restarted["execution"]["phase"], "faulted");
    EXPECT_TRUE(restarted["faultContext"]["lastErrorMessage"].is_null());
}

TEST_F(InProcess, FailuresInsideOtherRequestsAnswerWithTheirOwnText) {
    ASSERT_EQ(d->start(h), 0);
    // input_event returns nothing, so the wrapper supplies 0 for the table. A failed input shows
    // in the last error alone.
    auto input = [&](HostInputEvent e) {
        d->input_event(h, &e);
        return 0;
    };
    struct Case {
        size_t kind;
        std::function<int32_t()> call;
        int32_t result;
        const char* message;
    };
    // Kinds 4 to 14 fail with a text of their own and do not fault the session. A few calls answer
    // -1; input, pause and the layout option do not report the failure in their result.
    const Case cases[] = {
        {4, [&] { return d->command(h, 1002, 1); }, -1, "Ostrel skip_movies panic: boom"},
        {5, [&] { return input({0, 0, 0, 1, 1, 0, 0}); }, 0, "Ostrel pointer panic: boom"},
        {6, [&] { return input({3, 0, 0, 0, 0, 1.0f, 0}); }, 0, "Ostrel wheel panic: boom"},
        {7, [&] { return input({4, 40, 1, 0, 0, 0, 0}); }, 0, "Ostrel pad panic: boom"},
        {8, [&] { return input({5, 96, 1, 0, 0, 0, 1}); }, 0, "Ostrel controller button panic: boom"},
        {9, [&] { return input({6, 0, 0, 0, 0, 0.5f, 1}); }, 0, "Ostrel controller axis panic: boom"},
        {10, [&] { return input({5, -1, 0, 0, 0, 0, 1}); }, 0, "Ostrel controller reset panic: boom"},
        {11, [&] { d->pause(h); return 0; }, 0, "Ostrel reset_input panic: boom"},
        {12, [&] { return d->command(h, 0, 0); }, -1, "Ostrel command panic: boom"},
        {13, [&] { return d->flush_save(h); }, -1, "Ostrel flush panic: boom"},
        {14, [&] { return d->set_option(h, "text_layout_tracking", "on"); }, 0, "Ostrel text layout refresh panic: boom"},
    };
    for (const Case& c : cases) {
        g_fail_kind = c.kind;
        EXPECT_EQ(c.call(), c.result) << c.message;
        // Read before the tick below, so that the text is the one left by the failed request.
        EXPECT_STREQ(d->last_error(h), c.message);
        // A result of 1 is what sets these failures apart from the faults in the test above, after
        // which a tick returns 0.
        EXPECT_EQ(d->tick(h, 0.016), 1) << c.message;  // the engine keeps running
    }
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "waiting");  // the sample scene's click wait
    EXPECT_TRUE(s["faultContext"]["lastErrorMessage"].is_null());

    // A failure while the state document is built is a fault, answered with the
    // offline document.
    g_fail_kind = 15;
    // The query still returns a document after its own failure: the cached form, carrying the new
    // fault.
    const json faulted = summary();
    EXPECT_EQ(faulted["capture"]["status"], "fault_cached");
    EXPECT_EQ(faulted["capture"]["safepoint"], "cached");
    EXPECT_EQ(faulted["faultContext"]["lastErrorMessage"], "Ostrel machine_state panic: boom");
    EXPECT_EQ(d->tick(h, 0.016), 0);

    // Stop: its own text; the tick that sent it still reports the end of the engine.
    g_fail_kind = 16;
    // mark_stopping sends nothing by itself. The stop request goes out with the following tick, so
    // the injected failure appears there.
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_STREQ(d->last_error(h), "Ostrel shutdown panic: boom");
}

TEST(WorkerRules, TickTimeStep) {
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds go in and milliseconds come out. A step that is zero, negative or not finite becomes
    // a sixtieth of a second, and longer ones are capped at 100 ms, so 0.25 s gives 100 and not
    // 250. A tiny positive step is not replaced: 1e-297 is simply 0 as a float.
    const std::pair<double, float> cases[] = {
        {0.0, 16.666666f}, {-1.0, 16.666666f}, {inf, 16.666666f}, {-inf, 16.666666f},
        {std::numeric_limits<double>::quiet_NaN(), 16.666666f}, {0.25, 100.0f}, {0.010, 10.0f},
        {0.1, 100.0f}, {1e-300, static_cast<float>(1e-297)},
    };
    for (auto [dt, ms] : cases) EXPECT_EQ(qvostrel::tick_frame_ms(dt), ms) << dt;
}

TEST(WorkerRules, PanicTexts) {
    // The payload can be examined through std::current_exception() while a handler is active, so
    // the helper throws and describes it within the catch block.
    auto text_of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return qvostrel::describe_panic_payload(std::current_exception());
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(text_of([] { throw std::logic_error("broken invariant"); }), "broken invariant");
    EXPECT_EQ(text_of([] { throw std::string("owned text"); }), "owned text");
    EXPECT_EQ(text_of([] { throw "static text"; }), "static text");
    // An int matches none of the readable payload forms above, namely exceptions, strings and
    // character pointers.
    EXPECT_EQ(text_of([] { throw 7; }), "unexpected panic inside ostrel runtime");
}

TEST_F(InProcess, LongFaultTextsAreCutForTheCacheButKeptWholeAsLastError) {
    ASSERT_EQ(d->start(h), 0);
    g_long_payload = true;
    g_fail_kind = 1;
    EXPECT_EQ(d->tick(h, 0.016), -1);
    // The prefix has 39 characters and the thrown text 5 + 600 + 5, so the whole message has 649.
    // The last error keeps them all, while the cached copy in the state document ends after 512.
    const std::string whole = "Ostrel engine panic during frame tick: long " + std::string(600, 'x') + " tail";
    EXPECT_EQ(d->last_error(h), whole);
    const json s = summary();
    const std::string cached = s["faultContext"]["lastErrorMessage"];
    EXPECT_EQ(cached.size(), 512u);
    EXPECT_EQ(cached, whole.substr(0, 512));
    // A second fault replaces the first.
    g_long_payload = false;
    g_fail_kind = 3;
    // The language request still reaches the worker of a session that has already faulted, and its
    // failure replaces the cached text.
    EXPECT_EQ(d->command(h, 1001, 2), -1);
    EXPECT_EQ(summary()["faultContext"]["lastErrorMessage"], "Ostrel engine panic switching language: boom");
}

TEST_F(InProcess, StateQueryGivesUpOnAStalledWorker) {
    ASSERT_EQ(d->start(h), 0);
    // Kind 15 is the state query. Its 600 ms of sleep are longer than the query is willing to
    // wait.
    g_stall_kind = 15;
    const auto t0 = std::chrono::steady_clock::now();
    const json s = summary();
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Only the lower bound is a property of the code; the status below shows that the
    // query gave up instead of waiting for the late answer.
    EXPECT_GE(waited, std::chrono::milliseconds(240));
    // Nothing was cached: the offline form with the query's own status word.
    EXPECT_EQ(s["capture"]["status"], "timed_out_engine_hung");
    EXPECT_EQ(s["capture"]["safepoint"], "cached");
    EXPECT_EQ(s["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(s["steps"], 1);
    // The late answer is dropped; the next request is served normally.
    EXPECT_EQ(d->tick(h, 0.016), 1);
    EXPECT_EQ(summary()["capture"]["status"], "ok");
}

class ConstantRenderer : public ostrel::audio::HostPullRenderer {
public:
    void start_processing() override {}
    void process(float* out, size_t frames, size_t channels) override {
        // Samples are interleaved, so the buffer holds frames * channels values.
        for (size_t i = 0; i < frames * channels; ++i) out[i] = 0.5f;
    }
};

TEST_F(InProcess, AudioGates) {
    ASSERT_EQ(d->start(h), 0);
    ostrel::audio::host_pull_register(std::make_unique<ConstantRenderer>());
    std::vector<int16_t> buf(512);
    auto pull = [&] {
        // The buffer is preset to 1, so zeros after a pull were written by it and are not left
        // over.
        std::fill(buf.begin(), buf.end(), int16_t{1});
        // 256 frames of two channels fill the 512 samples.
        d->audio_pull(h, buf.data(), nullptr, 256);
        // The counter runs on from pull to pull, so each expectation below is a total: 256, 512,
        // 768.
        return summary()["audio_frames"].get<uint64_t>();
    };
    EXPECT_EQ(pull(), 256u);
    EXPECT_EQ(buf[0], 16383);
    EXPECT_EQ(buf[511], 16383);
    EXPECT_EQ(d->command(h, 999, 1), 0);  // mute: the mixer runs and counts
    EXPECT_EQ(pull(), 512u);
    EXPECT_EQ(buf, std::vector<int16_t>(512, 0));
    EXPECT_EQ(d->command(h, 999, 0), 0);
    d->lifecycle(h, 6);  // silence gate: also counted
    EXPECT_EQ(pull(), 768u);
    EXPECT_EQ(buf, std::vector<int16_t>(512, 0));
    // The silence gate is lifted before the next one is tried, so the following zeros come from
    // the background state alone.
    d->lifecycle(h, 7);
    d->lifecycle(h, 2);  // background: nothing is mixed
    // Still 768: the host gets silence, but no frames are taken from the mixer, unlike in the two
    // gates before.
    EXPECT_EQ(pull(), 768u);
    EXPECT_EQ(buf, std::vector<int16_t>(512, 0));
    d->lifecycle(h, 1);
    // 768 + 256 = 1024, so the time spent in the background is not made up for.
    EXPECT_EQ(pull(), 1024u);
    EXPECT_EQ(buf[7], 16383);
}

TEST_F(InProcess, FacadeEventsReachTheRing) {
    LOG_INFO("ostrel_render", "adapter {}", "ready");
    // Three of these lines stay out of the ring for different reasons: driver information and
    // debug lines are filtered as events, while the foreign target is not stored.
    LOG_INFO("gles::driver", "driver chatter");
    LOG_WARN("egl::driver", "driver warning");
    LOG_DEBUG("ostrel::game", "debug detail");
    LOG_INFO("other_library", "forwarded only");
    const std::string log = summary()["recent_log"];
    EXPECT_NE(log.find("[INFO ostrel_render] adapter ready"), std::string::npos) << log;
    EXPECT_EQ(log.find("driver chatter"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN egl::driver] driver warning"), std::string::npos) << log;
    EXPECT_EQ(log.find("debug detail"), std::string::npos) << log;
    EXPECT_EQ(log.find("forwarded only"), std::string::npos) << log;
    // The one warning comes from egl::driver; the drivers' warnings count although their
    // information is dropped.
    EXPECT_EQ(summary()["warnings"], 1);
}

TEST_F(InProcess, RefusedCreateLeavesTheRunningSessionsSettings) {
    const std::filesystem::path fonts = tmp.path() / "fonts";
    std::filesystem::create_directories(fonts);
    const std::string font = (fonts / "Konatu.ttf").string();
    ostrel::testing::write_file(font, std::string("font"));
    // The path goes into the JSON text without escaping, so it must not contain quotes or
    // backslashes.
    const std::string options = R"({"custom_font_path":")" + font + R"("})";

    // Fonts, text scale and custom font belong to the process and not to a session, so a refused
    // create that applied them would change the running one. They are noted here for comparison.
    const std::vector<std::string> fonts_before = ostrel::system_font_paths();
    const float scale_before = ostrel::text_scale();
    const bool custom_before = ostrel::custom_font().has_value();
    // Refused because `h` still holds the one session slot. With no handle to ask, the reason is
    // in the process last error.
    EXPECT_EQ(create_with(fonts.c_str(), 1.5f, options.c_str()), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "another QvOstrel runtime session is already active in this process");
    EXPECT_EQ(ostrel::system_font_paths(), fonts_before);
    EXPECT_EQ(ostrel::text_scale(), scale_before);
    EXPECT_EQ(ostrel::custom_font().has_value(), custom_before);

    // The same create once the slot is free applies every one of them.
    d->destroy(h);
    h = create_with(fonts.c_str(), 1.5f, options.c_str());
    ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    EXPECT_EQ(ostrel::system_font_paths().front(), font);
    EXPECT_EQ(ostrel::text_scale(), 1.5f);
    ASSERT_TRUE(ostrel::custom_font().has_value());
    EXPECT_EQ(ostrel::custom_font()->path, font);
}

// The name of the create step that is to throw, or null for none.
std::atomic<const char*> g_throw_at{nullptr};

// Compares the text of the step names and not their addresses. The exception has to be caught
// inside create, which turns it into a null handle and a message starting with "qvostrel panic".
void throwing_create_hook(const char* step) {
    if (const char* target = g_throw_at.load(); target != nullptr && std::string_view(step) == target)
        throw std::runtime_error(std::string("injected at ") + step);
}

TEST_F(InProcess, AThrowDuringCreateGivesTheSlotAndTheLogSinkBack) {
    // The fixture's session has to go first: while it holds the slot, a create is refused and
    // would not get to the steps tested here.
    d->destroy(h);
    h = nullptr;
    qvostrel::set_create_hook(throwing_create_hook);
    // The steps lie progressively later in create, so each round has more to undo than the one
    // before.
    for (const char* step : {"log sink installed", "worker started", "handle made"}) {
        SCOPED_TRACE(step);
        g_throw_at = step;
        EXPECT_EQ(create_with(nullptr, 1.0f, nullptr), nullptr);
        EXPECT_EQ(d->last_error(nullptr), std::string("qvostrel panic: injected at ") + step);
        // No ring may stay registered, or later log events would go to a session that was not
        // completed.
        EXPECT_EQ(qvostrel::active_log_ring(), nullptr);
        g_throw_at = nullptr;
        // The second attempt can succeed just when the failed one gave the slot back; the start
        // then shows that the new worker runs.
        h = create_with(nullptr, 1.0f, nullptr);
        ASSERT_NE(h, nullptr) << d->last_error(nullptr);
        EXPECT_EQ(d->start(h), 0) << d->last_error(h);
        d->destroy(h);
        h = nullptr;
    }
    h = create_with(nullptr, 1.0f, nullptr);
    ASSERT_NE(h, nullptr);
}

TEST_F(InProcess, RefusedOptionsLeaveTheirReason) {
    struct Case {
        const char* key;
        const char* value;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, "1", "set_option called with a NULL key"},
        {"", "1", "set_option key is empty or not valid UTF-8"},
        {"\xff", "1", "set_option key is empty or not valid UTF-8"},
        {"text_scale", "abc", "option text_scale does not accept the value \"abc\""},
        {"language", "xx", "option language does not accept the value \"xx\""},
        {"skip_movies", "perhaps", "option skip_movies does not accept the value \"perhaps\""},
        {"corvaline", "2", "option corvaline does not accept the value \"2\""},
        {"render_resolution", "bad", "option render_resolution does not accept the value \"bad\""},
        {"text_layout_tracking", "x", "option text_layout_tracking does not accept the value \"x\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d->set_option(h, c.key, c.value), -1) << c.error;
        // Read with a null handle although set_option was given one: the reason for a refused
        // option is in the process last error.
        EXPECT_STREQ(d->last_error(nullptr), c.error);
    }
}

TEST_F(InProcess, UnreadableOptionsAreIgnoredWithOneWarningNamingWhy) {
    struct Case {
        const char* options;
        // The start of the expected line. For broken JSON the rest is the parser's own message, so
        // the test looks for a part of the text and not the whole.
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {R"({"skip_intro": tru})", "[WARN qvostrel] options_json ignored: [json.exception.parse_error.101] parse error"},
        {"\xff{}", "[WARN qvostrel] options_json ignored: not valid UTF-8"},
        {"[1, 2]", "[WARN qvostrel] options_json ignored: not a JSON object"},
        {R"({"skip_intro": true})", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Options are read at create, so each row needs its own session, and the previous one must
        // be gone first.
        d->destroy(h);
        h = create_with(nullptr, 1.0f, c.options);
        ASSERT_NE(h, nullptr) << d->last_error(nullptr);
        const json s = summary();
        const std::string log = s["recent_log"];
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
            // Exactly one warning: the text is reported once, however many keys it was meant to
            // set.
            EXPECT_EQ(s["warnings"], 1);
        } else {
            EXPECT_EQ(log.find("options_json"), std::string::npos) << log;
            EXPECT_EQ(s["warnings"], 0);
        }
        // The session starts even when the options were ignored, so unreadable options cost the
        // settings and not the session.
        EXPECT_EQ(d->start(h), 0) << d->last_error(h);  // the defaults hold
    }
}

TEST_F(InProcess, LanguageOverrideOutsideItsRangeIsRefused) {
    ASSERT_EQ(d->start(h), 0);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, 2), 0);
    // The first value past the limit and two that a cut to 16 bits would disguise: 65535 would
    // read as -1 and 65536 as language 0.
    for (int32_t language : {32768, 65535, 65536}) {
        EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, language), -1);
        EXPECT_EQ(d->last_error(h), fmt::format("language {} is outside the override range 0..32767", language));
        // The override set before the loop must survive each refusal, so the range check has to
        // come before any change.
        EXPECT_EQ(ostrel::language_override(), std::optional<ostrel::Language>(2));
    }
    EXPECT_EQ(d->tick(h, 0.016), 1);  // a refused value faults nothing
}

TEST_F(InProcess, AWorkerThatDoesNotAnswerFaultsTheSessionAndIsLeftBehindOnDestroy) {
    ASSERT_EQ(d->start(h), 0);
    // The deadline applies to the whole process and not to one session, so it is set back further
    // down before the next session starts.
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(200));
    g_hold_released = false;
    g_hold_count = 0;
    // The held tick sleeps in short steps, so the worker shows no real work when the deadline
    // passes. That is what separates it from the slow workers tested below.
    g_hold_kind = 1;  // the tick
    const std::string text = "worker did not answer within 200 ms: the session is faulted";
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_EQ(d->last_error(h), text);
    // The worker is still in the hold, so the tick returned because of the deadline and not
    // because the request ended.
    EXPECT_TRUE(g_holding);
    // Later requests fail at once, without queueing behind the stuck one.
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_EQ(d->command(h, 0, 0), -1);
    EXPECT_EQ(d->last_error(h), text);
    // Still one: the second tick did not reach the worker, so a host that keeps calling does not
    // build up a queue behind the stuck request.
    EXPECT_EQ(g_hold_count, 1);
    // The summary cannot ask the worker, so it is the cached document with the fault text filled
    // in.
    const json s = summary();
    EXPECT_EQ(s["capture"]["status"], "timed_out_engine_hung");
    EXPECT_EQ(s["execution"]["phase"], "faulted");
    EXPECT_EQ(s["faultContext"]["lastErrorMessage"], text);
    EXPECT_NE(s["recent_log"].get<std::string>().find("[ERROR qvostrel] " + text), std::string::npos)
        << s["recent_log"];

    // Destroy does not wait for the stuck worker beyond the deadline.
    const std::weak_ptr<qvostrel::LogRing> first_ring = h->session->log_ring;
    d->destroy(h);
    h = nullptr;
    // Destroy came back with the request still held, so it gave up on the thread and did not join
    // it.
    EXPECT_TRUE(g_holding) << "destroy waited for the stuck request";
    EXPECT_STREQ(d->last_error(nullptr), "worker did not end within 200 ms: it is left running detached");
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(10000));

    // The next session runs (on a save folder of its own) while the first worker is
    // still stuck, with a voice of its own in the host's audio list.
    const std::string second_save = (tmp.path() / "second-save").string();
    ASSERT_NO_FATAL_FAILURE(start_session_on(second_save));
    // The voice gives the old worker something it could wrongly clear when it shuts down late.
    ostrel::audio::host_pull_register(std::make_unique<ConstantRenderer>());
    const fs::path second_file = fs::path(second_save) / "savedata000";
    // The file must be absent before the old worker is released; otherwise finding it later would
    // prove nothing.
    ASSERT_FALSE(fs::exists(second_file));

    // The first worker ends once its request is let go; its context (and so the first
    // session's log ring) goes last.
    ASSERT_TRUE(let_the_held_worker_end(first_ring)) << "the first worker did not end";
    EXPECT_FALSE(fs::exists(second_file)) << "the first worker wrote into the second session's save folder";
    std::vector<int16_t> buf(512, 1);
    d->audio_pull(h, buf.data(), nullptr, 256);
    // A 0 here would mean that the constant voice is gone, and a 1 that the pull wrote nothing.
    EXPECT_EQ(buf[0], 16383) << "the first worker cleared the second session's audio";
    EXPECT_EQ(d->tick(h, 0.016), 1);
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // With an error code a missing folder gives an empty map instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

// A worker left behind in the middle of a save request, let go once the next session
// runs on a save folder of its own, writes nowhere and leaves that session's settings as
// they are: the next session keeps saving into its own folder.
TEST_F(InProcess, AWorkerLeftBehindOnASaveLeavesTheNextSessionsFolderAndSettingsAlone) {
    ASSERT_EQ(d->start(h), 0);
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(200));
    g_hold_released = false;
    // Kind 13 is the flush. The hook runs before the request is carried out, so the worker is
    // stopped short of writing.
    g_hold_kind = 13;  // the flush, which writes the save file
    EXPECT_EQ(d->flush_save(h), -1);
    EXPECT_TRUE(g_holding);
    const std::weak_ptr<qvostrel::LogRing> first_ring = h->session->log_ring;
    d->destroy(h);
    h = nullptr;
    EXPECT_STREQ(d->last_error(nullptr), "worker did not end within 200 ms: it is left running detached");
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(10000));
    // Taken after destroy, so it already includes whatever the first session saved before it was
    // abandoned.
    const auto first_files = folder_files(save);

    const fs::path second_save = tmp.path() / "second-save";
    ASSERT_NO_FATAL_FAILURE(start_session_on(second_save.string()));
    // Sets an override in the second session, so that a late reset by the first worker would be
    // visible.
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, 1), 0) << d->last_error(h);
    ASSERT_EQ(d->flush_save(h), 0) << d->last_error(h);
    const auto second_files = folder_files(second_save);
    ASSERT_TRUE(second_files.contains("savedata000"));
    // Save folder, language and write count belong to the process, so the old worker could reach
    // them. They are noted just before it is released.
    const auto root = ostrel::savedata_root();
    const auto language = ostrel::current_language();
    const auto forced = ostrel::language_override();
    const uint64_t writes = ostrel::savedata_write_count();

    ASSERT_TRUE(let_the_held_worker_end(first_ring)) << "the first worker did not end";

    // Names and bytes are compared, so a rewritten file shows even when no file was added.
    EXPECT_EQ(folder_files(second_save), second_files) << "the first worker wrote into the second session's folder";
    EXPECT_EQ(folder_files(save), first_files) << "the first worker saved after it was left behind";
    // The count also catches a write that happens to leave the same bytes.
    EXPECT_EQ(ostrel::savedata_write_count(), writes);
    EXPECT_EQ(ostrel::savedata_root(), root);
    EXPECT_EQ(ostrel::current_language(), language);
    EXPECT_EQ(ostrel::language_override(), forced);
    EXPECT_EQ(d->tick(h, 0.016), 1) << d->last_error(h);
    // With the file removed, finding it after the flush proves that this flush wrote it into the
    // second session's folder.
    fs::remove(second_save / "savedata000");
    ASSERT_EQ(d->flush_save(h), 0) << d->last_error(h);
    EXPECT_TRUE(fs::exists(second_save / "savedata000"));
    // Exactly one more write, so neither an extra save nor a missed one goes unnoticed.
    EXPECT_EQ(ostrel::savedata_write_count(), writes + 1);
}

TEST_F(InProcess, ASlowStartIsNotAHungWorker) {
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(200));
    // The start sleeps for three times the deadline, which would fault a tick. A start is
    // therefore given more time than other requests.
    g_stall_kind = 0;  // the start takes 600 ms
    const int32_t started = d->start(h);
    // Copied at once, because the tick that follows may replace the text.
    const std::string error = d->last_error(h);
    const int32_t ticked = d->tick(h, 0.016);
    // Set back before the first expectation, so that no check below, nor a later test, runs with
    // the short deadline.
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(10000));
    EXPECT_EQ(started, 0) << error;
    EXPECT_EQ(ticked, 1);
    const json s = summary();
    EXPECT_EQ(s["faultContext"]["lastErrorMessage"], nullptr) << s["faultContext"];
    EXPECT_EQ(s["errors"], 0) << s["recent_log"];
}

TEST_F(InProcess, AWorkerStillWorkingPastTheDeadlineIsNotHung) {
    ASSERT_EQ(d->start(h), 0);
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(200));
    // 700 ms is more than three deadlines, so the wait has to be extended repeatedly on the
    // evidence that the worker is using processor time.
    g_busy_kind = 1;  // the tick works for 700 ms
    const auto begun = std::chrono::steady_clock::now();
    const int32_t ticked = d->tick(h, 0.016);
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::string error = d->last_error(h);
    const int32_t next = d->tick(h, 0.016);
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(10000));
    EXPECT_EQ(ticked, 1) << error;
    // The tick waited for the real answer: an early return would show as less than 700 ms.
    EXPECT_GE(took, std::chrono::milliseconds(700));
    // The next tick answers normally, so no late reply was left behind to be taken for its own.
    EXPECT_EQ(next, 1);
    const json s = summary();
    EXPECT_EQ(s["faultContext"]["lastErrorMessage"], nullptr) << s["faultContext"];
    EXPECT_EQ(s["errors"], 0) << s["recent_log"];
}

TEST_F(InProcess, AWorkerKeptFromTheProcessorPastTheDeadlineIsNotHung) {
    ASSERT_EQ(d->start(h), 0);
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(200));
    // The worker uses next to no processor time here, so work done cannot be the sole measure;
    // being ready to run has to count as alive too.
    g_starved_kind = 1;  // the tick waits 700 ms for a processor
    const auto begun = std::chrono::steady_clock::now();
    const int32_t ticked = d->tick(h, 0.016);
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::string error = d->last_error(h);
    const int32_t next = d->tick(h, 0.016);
    qvostrel::set_worker_answer_deadline(std::chrono::milliseconds(10000));
    EXPECT_EQ(ticked, 1) << error;
    EXPECT_GE(took, std::chrono::milliseconds(700));
    EXPECT_EQ(next, 1);
    // No error line may be logged, which rules out a fault that was reported and then withdrawn.
    EXPECT_EQ(summary()["errors"], 0);
}

TEST_F(InProcess, DestroyWaitsForATickInProgressOnTheSameHandle) {
    ASSERT_EQ(d->start(h), 0);
    g_hold_released = false;
    g_hold_kind = 1;  // the tick
    // -2 is a value the tests here never see from a tick, so it marks a call that has not
    // returned.
    std::atomic<int32_t> ticked{-2};
    std::thread ticker([&] { ticked = d->tick(h, 0.016); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Destroy must not start before the tick is inside the worker, or it could take the handle's
    // lock first and the test would show nothing.
    while (!g_holding && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(g_holding) << "the tick did not reach the worker";
    // 0 means that the thread has not yet published its id; the main thread waits for it, since it
    // needs the id to look at that thread's state.
    std::atomic<pid_t> destroyer_id{0};
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        destroyer_id = ostrel::test::this_thread_id();
        d->destroy(h);
        destroyed = true;
    });
    while (destroyer_id == 0) std::this_thread::yield();
    // Destroy's first step takes the handle's lock, which the held tick keeps: the
    // destroying thread sleeps there and cannot end; the tick then finishes on a live
    // handle (a freed one fails under ASan).
    EXPECT_TRUE(ostrel::test::wait_until_blocked(destroyer_id)) << "destroy did not wait on the handle";
    // Checked while the tick is still held, so destroy has not overtaken it.
    EXPECT_FALSE(destroyed);
    g_hold_released = true;
    g_hold_kind = SIZE_MAX;
    // Both threads use `h` by reference, so they are joined before it is set to null.
    ticker.join();
    destroyer.join();
    h = nullptr;
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(destroyed);
}

TEST_F(InProcess, EachInputReachesTheWorkerAsItsRequest) {
    ASSERT_EQ(d->start(h), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        // The fields are kind, code, action, x, y, value and device or touch id, in that order.
        HostInputEvent event;
        std::vector<std::string> requests;
    };
    // The rows share one session and their order matters. The hover with NaN repeats the position
    // 10, 20 of the row before it. Touch 7 is followed until it is lifted, so touch 8 is ignored.
    // The unused mouse button sends nothing but still moves the pointer to 200, 200, from which
    // the relative step of 50 reaches 250. Triggers turn into buttons at 0.5, so 0.49 counts as
    // released.
    const Case cases[] = {
        {{QVOSTREL_INPUT_HOVER, 0, 0, 10, 20, 0, 0}, {"pointer 0 1 10 20"}},
        {{QVOSTREL_INPUT_HOVER, 0, 0, nan, 1, 0, 0}, {"pointer 0 1 10 20"}},
        {{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, 5, 5, 0, 7}, {"pointer 0 0 5 5"}},
        {{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, 6, 6, 0, 8}, {}},  // one followed touch
        {{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_MOVE, 7, 7, 0, 8}, {}},
        {{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_MOVE, 7, 7, 0, 7}, {"pointer 0 1 7 7"}},
        {{QVOSTREL_INPUT_TOUCH, 1, QVOSTREL_TOUCH_UP, 8, 8, 0, 7}, {"pointer 1 2 8 8"}},
        {{QVOSTREL_INPUT_TOUCH, 0, 5, 1, 1, 0, 7}, {}},
        {{QVOSTREL_INPUT_MOUSE_BUTTON, 1, 1, 100, 100, 0, 0}, {"pointer 1 0 100 100"}},
        {{QVOSTREL_INPUT_MOUSE_BUTTON, 1, 0, 100, 100, 0, 0}, {"pointer 1 2 100 100"}},
        {{QVOSTREL_INPUT_MOUSE_BUTTON, 3, 1, 200, 200, 0, 0}, {}},
        {{QVOSTREL_INPUT_SCROLL, 0, 0, 0, 0, 1.0f, 0}, {"wheel 1 40 false"}},
        {{QVOSTREL_INPUT_SCROLL, 0, 0, 0, 0, 0.5f, 0}, {"wheel 0.5 20 true"}},
        {{QVOSTREL_INPUT_SCROLL, 1, 0, 0, 0, 1.0f, 0}, {}},
        {{QVOSTREL_INPUT_SCROLL, 0, 0, 0, 0, 0.0f, 0}, {}},
        {{QVOSTREL_INPUT_KEY, 40, 1, 0, 0, 0, 0}, {"pad 4 true"}},
        {{QVOSTREL_INPUT_KEY, 6, 1, 0, 0, 0, 0}, {}},
        {{QVOSTREL_INPUT_KEY, 224, 0, 0, 0, 0, 0}, {"pad 22 false"}},
        {{QVOSTREL_INPUT_GAMEPAD_BUTTON, 96, 1, 0, 0, 0, 0}, {"button 1 4 true"}},
        {{QVOSTREL_INPUT_GAMEPAD_BUTTON, 50, 1, 0, 0, 0, 0}, {}},
        {{QVOSTREL_INPUT_GAMEPAD_BUTTON, QVOSTREL_GAMEPAD_DEVICE_GONE, 3, 0, 0, 0, 3}, {"reset 3"}},
        {{QVOSTREL_INPUT_GAMEPAD_BUTTON, QVOSTREL_GAMEPAD_DEVICE_GONE, 1, 0, 0, 0, 3}, {}},
        {{QVOSTREL_INPUT_GAMEPAD_AXIS, 1, 0, 0, 0, 0.75f, 2}, {"axis 2 1 -0.75"}},
        {{QVOSTREL_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.5f, 2}, {"button 2 10 true"}},
        {{QVOSTREL_INPUT_GAMEPAD_AXIS, 5, 0, 0, 0, 0.49f, 2}, {"button 2 11 false"}},
        {{QVOSTREL_INPUT_GAMEPAD_AXIS, 2, 0, 0, 0, nan, 2}, {"axis 2 2 0"}},
        {{QVOSTREL_INPUT_GAMEPAD_AXIS, 9, 0, 0, 0, 1.0f, 2}, {}},
        {{QVOSTREL_INPUT_RELATIVE_POINTER, 0, 0, 50, 50, 0, 0}, {"pointer 0 1 250 250"}},  // from 200, 200
        {{QVOSTREL_INPUT_RELATIVE_POINTER, 0, 0, nan, 5, 0, 0}, {}},
        {{QVOSTREL_INPUT_ABSOLUTE_POINTER, 0, 0, 1900, 1070, 0, 0}, {"pointer 0 1 1900 1070"}},
        {{7, 0, 0, 0, 0, 0, 0}, {}},
        {{11, 0, 0, 0, 0, 0, 0}, {}},
    };
    g_recording = true;
    for (const Case& c : cases) {
        // The request is in the list as soon as input_event returns, so the check needs no
        // waiting.
        d->input_event(h, &c.event);
        EXPECT_EQ(take_seen(), c.requests) << "input kind " << c.event.kind << " code " << c.event.code;
    }
    d->input_event(h, nullptr);
    // Two line breaks in one text give a single press and release. The null event before it adds
    // nothing to the list.
    d->text_input(h, "typed\n\n");
    EXPECT_EQ(take_seen(), (std::vector<std::string>{"pad 4 true", "pad 4 false"}));
    d->text_input(h, "no line break");
    // Invalid UTF-8 is dropped as a whole, so its line break does not become a key press.
    d->text_input(h, "\xff\n");
    EXPECT_EQ(take_seen(), std::vector<std::string>{});
    d->pause(h);
    EXPECT_EQ(take_seen(), std::vector<std::string>{"reset_input"});
    EXPECT_STREQ(d->last_error(h), "");
}

TEST_F(InProcess, RelativePointerStaysInTheLogicalSpaceAtEveryRenderScale) {
    ASSERT_EQ(d->start(h), 0);
    for (int32_t percent : {50, 200}) {
        SCOPED_TRACE(percent);
        ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_RENDER_SCALE_PERCENT, percent), 0);
        g_recording = true;
        // Larger than the logical space, so the pointer ends at the far corner wherever it began:
        // 1919, 1079 in a space of 1920 by 1080.
        const HostInputEvent far_out{QVOSTREL_INPUT_RELATIVE_POINTER, 0, 0, 5000, 5000, 0, 0};
        d->input_event(h, &far_out);
        // The step back is again larger than the space and stops at 0, 0. If the corner had been
        // scaled, 50 and 200 percent would give other numbers than these.
        const HostInputEvent back{QVOSTREL_INPUT_RELATIVE_POINTER, 0, 0, -10000, -10000, 0, 0};
        d->input_event(h, &back);
        EXPECT_EQ(take_seen(), (std::vector<std::string>{"pointer 0 1 1919 1079", "pointer 0 1 0 0"}));
        // Switched off so that the command setting the next render scale does not appear in the
        // following list.
        g_recording = false;
    }
}


}  // namespace
}  // namespace session_faults_test
