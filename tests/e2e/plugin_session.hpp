#pragma once
// The plug-in library loaded as a host loads it (dlopen, the descriptor and the
// exported functions only), and a test fixture around one session on a sample game.

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/qvostrel.h"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::testing::e2e {

constexpr int32_t kPullFrames = 800;  // one tick at 48 kHz

// Amplitude of the component at `hz` in the left channel (one DFT bin).
inline double tone_level(const std::vector<int16_t>& stereo, double hz) {
    double re = 0, im = 0;
    const size_t n = stereo.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * std::numbers::pi * hz * double(i) / 48000.0;
        re += stereo[2 * i] / 32767.0 * std::cos(ph);
        im += stereo[2 * i] / 32767.0 * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

struct Library {
    void* handle = nullptr;
    const PluginDescriptor* d = nullptr;
    decltype(&qv_android_copy_text_layout_v1) copy_text_layout = nullptr;
};

inline const Library& library() {
    static const Library lib = [] {
        Library l;
        l.handle = dlopen(OSTREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) return l;
        auto entry = reinterpret_cast<decltype(&qv_android_engine_plugin_v1)>(dlsym(l.handle, "qv_android_engine_plugin_v1"));
        l.d = entry ? entry() : nullptr;
        l.copy_text_layout = reinterpret_cast<decltype(l.copy_text_layout)>(dlsym(l.handle, "qv_android_copy_text_layout_v1"));
        return l;
    }();
    return lib;
}

struct Events {
    std::vector<std::string> events;
    std::vector<std::pair<int32_t, std::string>> logs;
};

inline void on_log(void* user, int32_t level, const char* tag, const char* line) {
    EXPECT_STREQ(tag, "ostrel");
    static_cast<Events*>(user)->logs.emplace_back(level, line);
}

inline int32_t on_event(void* user, const char* name, const char* payload) {
    static_cast<Events*>(user)->events.push_back(std::string(name) + " " + payload);
    return 0;
}

// The pixels of RGBA rows that are opaque black (an empty stage's picture).
inline size_t opaque_black_pixels(const uint8_t* rgba, size_t bytes) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < bytes; i += 4) n += rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 0 && rgba[i + 3] == 255;
    return n;
}

// One session at a time on the game folder `game` (the first title's sample game
// unless a test writes another) and the save folder `save`.
class PluginSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library().d, nullptr) << dlerror();
        d = library().d;
        game = (tmp.path() / "game").string();
        save = (tmp.path() / "save").string();
        facts = place_sample_game(game, 0);
        copy_text_layout = library().copy_text_layout;
    }
    void TearDown() override {
        if (h) d->destroy(h);
        if (headless) leave_headless();
    }
    // Sessions of the engine linked into the test program instead of the loaded library,
    // on the headless GPU backend: the same sessions, screens, saves and sound above the
    // GPU, without the software rasterizer's frames. For the tests that read no pixels;
    // called before the first create(). Defined in plugin_session.cpp.
    void run_headless();
    PluginHandle* create(const char* options = nullptr, bool with_callbacks = true, const char* font_root = nullptr) {
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.font_root = font_root;
        p.options_json = options;
        p.sample_rate = 48000;
        p.text_scale = 1.0f;
        HostCallbacks cb{&events, on_log, on_event, {}};
        return d->create(&p, with_callbacks ? &cb : nullptr);
    }
    // Options at the least backing scale (960 x 540 targets): a quarter of the software
    // rasterizer's work per frame for the same screens, flows and colours. Pixels at canvas
    // positions are read through frame_pixel (frame_probe.hpp), which scales them; the
    // tests that check the full-size frame itself keep the default.
    static std::string small_frames(nlohmann::json options) {
        options["backing_scale"] = 0.5;
        return options.dump();
    }
    std::string error() const {
        const char* text = d->last_error(h);
        return text ? text : "";
    }
    // A new session with these options at the least backing scale, started; the previous
    // one is destroyed. `fonts`: the host's font folder, or none.
    void start_small(const nlohmann::json& options, const char* fonts = nullptr) {
        if (h) d->destroy(h);
        h = create(small_frames(options).c_str(), true, fonts);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    // The save flushed and the session destroyed.
    void stop() {
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
    }
    // The state summary. A worker busy past the query's deadline (a loaded machine) answers
    // with the cached envelope; the query is asked again for up to 30 s in that case.
    // Defined once in plugin_session.cpp, with the document parser it instantiates.
    nlohmann::json summary();
    FrameInfo frame_info() {
        FrameInfo info{};
        info.size = sizeof info;
        d->frame_info(h, &info);
        return info;
    }
    // The serial of the lent frame; 0 without one.
    uint64_t frame_serial() {
        FrameView view{};
        return d->acquire_frame(h, &view) == 1 ? view.serial : 0;
    }
    // The current picture through copy_frame: (width, height, RGBA rows).
    struct Picture {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };
    Picture copy_picture() {
        Picture p;
        // Asking without a buffer answers -2 (buffer missing) with the frame's size.
        if (d->copy_frame(h, nullptr, 0, &p.width, &p.height) == -1 || p.width <= 0 || p.height <= 0) return p;
        p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
        if (d->copy_frame(h, p.rgba.data(), p.rgba.size(), &p.width, &p.height) <= 0) p.rgba.clear();
        return p;
    }

    // The published text-layout document; an empty object without one.
    nlohmann::json text_layout();
    // A block of the document by id; null when absent.
    static const nlohmann::json* layout_block(const nlohmann::json& doc, const std::string& id) {
        if (!doc.contains("blocks")) return nullptr;
        for (const nlohmann::json& b : doc["blocks"])
            if (b.value("block_id", "") == id) return &b;
        return nullptr;
    }
    // Ticks (1/60 s) until the condition holds. A failure after `limit` frames or at a
    // failed tick says which, with the session's last error.
    ::testing::AssertionResult tick_until(const std::function<bool()>& done, int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return ::testing::AssertionSuccess();
            if (const int32_t r = d->tick(h, 1.0 / 60.0); r < 0)
                return ::testing::AssertionFailure()
                       << "tick " << i + 1 << " failed (" << r << "), last error: \"" << error() << "\"; ";
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "still waiting after " << limit << " ticks, last error: \"" << error() << "\"; ";
    }
    // Ticks until `shown` finds a screen in the frame's pixels, for up to `limit` ticks. A
    // headless session draws no pixels: it ticks the whole `limit`, the time the screen
    // may take to show (the tests on the loaded library check that it does).
    ::testing::AssertionResult tick_until_drawn(const std::function<bool()>& shown, int limit) {
        if (!headless) return tick_until(shown, limit);
        int waited = 0;
        return tick_until([&] { return waited++ == limit; }, limit);
    }
    // A key (a USB HID usage) pressed and released, and the mouse's secondary button
    // clicked, between two ticks.
    void key(int32_t usage) {
        const HostInputEvent down{QVOSTREL_INPUT_KEY, usage, 1, 0, 0, 0, 0};
        const HostInputEvent up{QVOSTREL_INPUT_KEY, usage, 0, 0, 0, 0, 0};
        d->input_event(h, &down);
        d->input_event(h, &up);
    }
    void secondary_click() {
        const HostInputEvent down{QVOSTREL_INPUT_MOUSE_BUTTON, 1, 1, 960, 540, 0, 0};
        const HostInputEvent up{QVOSTREL_INPUT_MOUSE_BUTTON, 1, 0, 960, 540, 0, 0};
        d->input_event(h, &down);
        d->input_event(h, &up);
    }
    // Ends the session with its save marked as having played the prologue (bit 485 of
    // the first flag set: bit 5 of G140, at byte 108 + 2 x 140), so that the next start
    // shows the intro, or with skip_intro the title.
    void end_with_prologue_played() {
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
        const std::filesystem::path file = std::filesystem::path(save) / "savedata000";
        std::vector<uint8_t> bytes = read_file(file);
        ASSERT_GT(bytes.size(), 108u + 2 * 140);
        bytes[108 + 2 * 140] |= uint8_t(1u << 5);
        write_file(file, bytes);
    }
    // A touch pressed and released at (x, y) of the 1920x1080 frame.
    void tap(float x, float y) {
        HostInputEvent down{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, x, y, 0, 1};
        HostInputEvent up{QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_UP, x, y, 0, 1};
        d->input_event(h, &down);
        d->input_event(h, &up);
    }

    std::vector<char> summary_buffer, layout_buffer;
    TempDir tmp{"e2e-session"};
    std::string game, save;
    SampleGameFacts facts;
    const PluginDescriptor* d = nullptr;
    decltype(&qv_android_copy_text_layout_v1) copy_text_layout = nullptr;
    PluginHandle* h = nullptr;
    Events events;
    bool headless = false;

private:
    void leave_headless();
};

// A session fixture whose tests read no pixels of the frame: its sessions run on the
// headless GPU backend (run_headless).
template <class Session>
class HeadlessSession : public Session {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Session::SetUp());
        this->run_headless();
    }
};

// One session at a time on the second title's sample game (folder "orvain"), with the
// steps, presses and screen state its pages' tests share; sessions run at the least
// backing scale.
class OrvainPluginSession : public PluginSession {
protected:
    static constexpr double kTick = 1.0 / 60.0;

    void SetUp() override {
        PluginSession::SetUp();
        game = (tmp.path() / "orvain").string();
        facts = place_sample_game(game, 2);
    }
    void start(const nlohmann::json& options) { start_small(options); }
    // One step of 1/60 s, which must succeed; a fixture may check more at every step.
    virtual void step() { ASSERT_EQ(d->tick(h, kTick), 1) << error(); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_NO_FATAL_FAILURE(step()) << "at step " << i + 1 << " of " << n;
        }
    }
    // A press (action 1) and its release (action 0), each followed by a step. The event's
    // action is what presses: its value field stays as given.
    void press(HostInputEvent e) {
        for (const int32_t pressed : {1, 0}) {
            e.action = pressed;
            d->input_event(h, &e);
            ASSERT_NO_FATAL_FAILURE(step());
        }
    }
    void key(int32_t hid) { press({QVOSTREL_INPUT_KEY, hid, 1, 0, 0, 0, 0}); }
    void pad_button(int32_t android_key, int64_t device) {
        press({QVOSTREL_INPUT_GAMEPAD_BUTTON, android_key, 1, 0, 0, 0, device});
    }
    nlohmann::json ui() { return summary()["engineSpecific"]["ui"]; }
    std::string screen() { return ui().value("screen", ""); }
    // From the story: M opens the in-game menu, whose first item is the save page;
    // Enter takes it, the page's first cell and the dialog's yes. The menu fades in
    // over 12 steps, the page over 42; the dialog opens at once.
    void save_into_the_first_cell() {
        constexpr int32_t kKeyEnter = 40, kKeyM = 16;
        constexpr int kMenuTicks = 30, kPageTicks = 90, kDialogTicks = 30;
        key(kKeyM);
        ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 60)) << ui().dump();
        ticks(kMenuTicks);
        key(kKeyEnter);
        ticks(kPageTicks);
        key(kKeyEnter);
        ticks(kDialogTicks);
        key(kKeyEnter);
    }
};

}  // namespace ostrel::testing::e2e
