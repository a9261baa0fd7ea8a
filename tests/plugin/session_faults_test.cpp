// The session driven through the in-process descriptor, with failures injected inside
// the worker's requests, the audio gates around a renderer of the test's own, and the
// logging facade reaching the session's ring.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "audio/host_pull.hpp"
#include "qvostrel/qvostrel.h"
#include "testing/fixtures.hpp"
#include "qvostrel/worker.hpp"

namespace {

using json = nlohmann::json;

std::atomic<size_t> g_fail_kind{SIZE_MAX};
std::atomic<bool> g_text_payload{true};
std::atomic<size_t> g_stall_kind{SIZE_MAX};
std::atomic<bool> g_long_payload{false};

// Fails (or stalls for 600 ms) the next request of the chosen kind, once.
void failing_hook(size_t kind) {
    size_t stall = kind;
    if (g_stall_kind.compare_exchange_strong(stall, SIZE_MAX)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return;
    }
    size_t expected = kind;
    if (!g_fail_kind.compare_exchange_strong(expected, SIZE_MAX)) return;
    if (g_long_payload) throw std::runtime_error("long " + std::string(600, 'x') + " tail");
    if (g_text_payload) throw std::runtime_error("boom");
    throw 42;
}

class InProcess : public ::testing::Test {
protected:
    void SetUp() override {
        d = qv_android_engine_plugin_v1();
        qvostrel::set_worker_request_hook(failing_hook);
        g_text_payload = true;
        game = (tmp.path() / "game").string();
        save = (tmp.path() / "save").string();
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.sample_rate = 48000;
        h = d->create(&p, nullptr);
        ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    }
    void TearDown() override {
        g_fail_kind = SIZE_MAX;
        g_stall_kind = SIZE_MAX;
        g_long_payload = false;
        d->destroy(h);
        qvostrel::set_worker_request_hook(nullptr);
    }
    json summary() {
        std::vector<char> buf(1 << 20);
        const int32_t n = d->state_summary(h, buf.data(), buf.size());
        return json::parse(std::string(buf.data(), n > 0 ? size_t(n) : 0), nullptr, false);
    }

    ostrel::testing::TempDir tmp{"in-process"};
    std::string game, save;
    const PluginDescriptor* d = nullptr;
    PluginHandle* h = nullptr;
};

TEST_F(InProcess, FailuresInsideEngineRequestsFaultTheSession) {
    struct Case {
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
        ASSERT_EQ(d->tick(h, 0.016), 1);
        g_fail_kind = c.kind;
        EXPECT_EQ(c.call(d, h), -1);
        EXPECT_STREQ(d->last_error(h), c.message);
        const json s = summary();
        EXPECT_EQ(s["execution"]["phase"], "faulted");
        EXPECT_EQ(s["faultContext"]["lastErrorMessage"], c.message);
        EXPECT_NE(s["recent_log"].get<std::string>().find(std::string("[ERROR qvostrel::fault] fault scene=0 pc=0 "
                                                                       "wait=None recent_cmds=[] err=") + c.message),
                  std::string::npos);
        // The worker still answers; the engine stays faulted until Stop and Start.
        EXPECT_EQ(d->tick(h, 0.016), c.tick_after);
        EXPECT_EQ(d->command(h, 0, 0), 0);
        // The faulted engine keeps its slot: a second Start is refused.
        EXPECT_EQ(d->start(h), -1);
        EXPECT_STREQ(d->last_error(h), "QvOstrel session already started");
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
    g_text_payload = false;
    g_fail_kind = 0;
    EXPECT_EQ(d->start(h), -1);
    EXPECT_STREQ(d->last_error(h), "Ostrel engine panic during startup: unexpected panic inside ostrel runtime");
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "faulted");
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_STREQ(d->last_error(h), "QvOstrel session has not been started");
    EXPECT_EQ(d->start(h), 0);
    EXPECT_EQ(d->tick(h, 0.016), 1);
}

TEST_F(InProcess, FailuresInsideOtherRequestsAnswerWithTheirOwnText) {
    ASSERT_EQ(d->start(h), 0);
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
        EXPECT_STREQ(d->last_error(h), c.message);
        EXPECT_EQ(d->tick(h, 0.016), 1) << c.message;  // the engine keeps running
    }
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "booting");
    EXPECT_TRUE(s["faultContext"]["lastErrorMessage"].is_null());

    // A failure while the state document is built is a fault, answered with the
    // offline document.
    g_fail_kind = 15;
    const json faulted = summary();
    EXPECT_EQ(faulted["capture"]["status"], "fault_cached");
    EXPECT_EQ(faulted["capture"]["safepoint"], "cached");
    EXPECT_EQ(faulted["faultContext"]["lastErrorMessage"], "Ostrel machine_state panic: boom");
    EXPECT_EQ(d->tick(h, 0.016), 0);

    // Stop: its own text; the tick that sent it still reports the end of the engine.
    g_fail_kind = 16;
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_STREQ(d->last_error(h), "Ostrel shutdown panic: boom");
}

TEST(WorkerRules, TickTimeStep) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, float> cases[] = {
        {0.0, 16.666666f}, {-1.0, 16.666666f}, {inf, 16.666666f}, {-inf, 16.666666f},
        {std::numeric_limits<double>::quiet_NaN(), 16.666666f}, {0.25, 100.0f}, {0.010, 10.0f},
        {0.1, 100.0f}, {1e-300, static_cast<float>(1e-297)},
    };
    for (auto [dt, ms] : cases) EXPECT_EQ(qvostrel::tick_frame_ms(dt), ms) << dt;
}

TEST(WorkerRules, PanicTexts) {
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
    EXPECT_EQ(text_of([] { throw 7; }), "unexpected panic inside ostrel runtime");
}

TEST_F(InProcess, LongFaultTextsAreCutForTheCacheButKeptWholeAsLastError) {
    ASSERT_EQ(d->start(h), 0);
    g_long_payload = true;
    g_fail_kind = 1;
    EXPECT_EQ(d->tick(h, 0.016), -1);
    const std::string whole = "Ostrel engine panic during frame tick: long " + std::string(600, 'x') + " tail";
    EXPECT_EQ(d->last_error(h), whole);
    const json s = summary();
    const std::string cached = s["faultContext"]["lastErrorMessage"];
    EXPECT_EQ(cached.size(), 512u);
    EXPECT_EQ(cached, whole.substr(0, 512));
    // A second fault replaces the first.
    g_long_payload = false;
    g_fail_kind = 3;
    EXPECT_EQ(d->command(h, 1001, 2), -1);
    EXPECT_EQ(summary()["faultContext"]["lastErrorMessage"], "Ostrel engine panic switching language: boom");
}

TEST_F(InProcess, StateQueryGivesUpOnAStalledWorker) {
    ASSERT_EQ(d->start(h), 0);
    g_stall_kind = 15;
    const auto t0 = std::chrono::steady_clock::now();
    const json s = summary();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(240));
    EXPECT_LT(waited, std::chrono::milliseconds(590));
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
        for (size_t i = 0; i < frames * channels; ++i) out[i] = 0.5f;
    }
};

TEST_F(InProcess, AudioGates) {
    ASSERT_EQ(d->start(h), 0);
    ostrel::audio::host_pull_register(std::make_unique<ConstantRenderer>());
    std::vector<int16_t> buf(512);
    auto pull = [&] {
        std::fill(buf.begin(), buf.end(), int16_t{1});
        d->audio_pull(h, buf.data(), nullptr, 256);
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
    d->lifecycle(h, 7);
    d->lifecycle(h, 2);  // background: nothing is mixed
    EXPECT_EQ(pull(), 768u);
    EXPECT_EQ(buf, std::vector<int16_t>(512, 0));
    d->lifecycle(h, 1);
    EXPECT_EQ(pull(), 1024u);
    EXPECT_EQ(buf[7], 16383);
}

TEST_F(InProcess, FacadeEventsReachTheRing) {
    LOG_INFO("ostrel_render", "adapter {}", "ready");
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
    EXPECT_EQ(summary()["warnings"], 1);
}

}  // namespace
