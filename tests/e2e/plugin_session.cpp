// The session fixture's document queries, compiled once for every test file: the JSON
// parser they instantiate is the costliest part of the fixture to compile.

#include "tests/e2e/plugin_session.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/plugin/worker_fixture.hpp"

namespace ostrel::testing::e2e {

namespace {

// The headless backend chosen for the linked engine while a test runs on it.
std::optional<qvostrel::test::ScopedHeadlessGpu> plugin_session_headless_gpu;

}  // namespace

void PluginSession::run_headless() {
    plugin_session_headless_gpu.emplace();
    d = qv_android_engine_plugin_v1();
    copy_text_layout = qv_android_copy_text_layout_v1;
    headless = true;
}

void PluginSession::leave_headless() {
    plugin_session_headless_gpu.reset();
    headless = false;
}

// The buffer is the fixture's, made once: the tests ask for a summary at every tick, and
// a fresh megabyte each time cost more than the tick.
nlohmann::json PluginSession::summary() {
    if (summary_buffer.empty()) summary_buffer.resize(1 << 20);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const int32_t n = d->state_summary(h, summary_buffer.data(), summary_buffer.size());
        EXPECT_GT(n, 0);
        nlohmann::json doc = nlohmann::json::parse(summary_buffer.data(),
                                                   summary_buffer.data() + (n > 0 ? size_t(n) : 0), nullptr, false);
        const bool hung = doc.is_object() && doc.contains("capture") && doc["capture"].is_object() &&
                          doc["capture"].value("status", "") == "timed_out_engine_hung";
        if (!hung || std::chrono::steady_clock::now() > give_up) return doc;
    }
}

// The same for the layout document, which the story tests ask for every few ticks.
nlohmann::json PluginSession::text_layout() {
    if (layout_buffer.empty()) layout_buffer.resize(1 << 20);
    uint64_t digest = 0;
    const int32_t n = copy_text_layout(h, &digest, layout_buffer.data(), layout_buffer.size());
    if (n <= 0) return nlohmann::json::object();
    return nlohmann::json::parse(layout_buffer.data(), layout_buffer.data() + n, nullptr, false);
}

}  // namespace ostrel::testing::e2e
