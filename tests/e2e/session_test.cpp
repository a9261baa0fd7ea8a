// The plug-in library driven as a host drives it: loaded with dlopen and reached only
// through the descriptor and the exported functions.

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/qvostrel.h"
#include "testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Library {
    void* handle = nullptr;
    const PluginDescriptor* d = nullptr;
    decltype(&qv_android_copy_text_layout_v1) copy_text_layout = nullptr;
};

const Library& library() {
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

void on_log(void* user, int32_t level, const char* tag, const char* line) {
    EXPECT_STREQ(tag, "ostrel");
    static_cast<Events*>(user)->logs.emplace_back(level, line);
}

int32_t on_event(void* user, const char* name, const char* payload) {
    static_cast<Events*>(user)->events.push_back(std::string(name) + " " + payload);
    return 0;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library().d, nullptr) << dlerror();
        d = library().d;
        game = (tmp.path() / "game").string();
        save = (tmp.path() / "save").string();
    }
    void TearDown() override {
        if (h) d->destroy(h);
    }
    PluginHandle* create(const char* options = nullptr, bool with_callbacks = true) {
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.options_json = options;
        p.sample_rate = 48000;
        p.text_scale = 1.0f;
        HostCallbacks cb{&events, on_log, on_event, {}};
        return d->create(&p, with_callbacks ? &cb : nullptr);
    }
    std::string error() const { return d->last_error(h); }
    json summary() {
        std::vector<char> buf(1 << 20);
        const int32_t n = d->state_summary(h, buf.data(), buf.size());
        EXPECT_GT(n, 0);
        return json::parse(std::string(buf.data(), n > 0 ? size_t(n) : 0), nullptr, false);
    }

    ostrel::testing::TempDir tmp{"e2e-session"};
    std::string game, save;
    const PluginDescriptor* d = nullptr;
    PluginHandle* h = nullptr;
    Events events;
};

TEST_F(Session, EveryEntryPointWithANullHandle) {
    int16_t audio[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    FrameView view{};
    view.width = 77;
    FrameInfo info{};
    info.size = 72;
    uint64_t serial = 9;
    char text[8] = "keep";
    HostInputEvent ev{};
    EXPECT_EQ(d->start(nullptr), -1);
    EXPECT_EQ(d->tick(nullptr, 0.016), -1);
    d->lifecycle(nullptr, 2);
    EXPECT_EQ(d->flush_save(nullptr), -1);
    d->mark_stopping(nullptr);
    d->destroy(nullptr);
    EXPECT_EQ(d->acquire_frame(nullptr, &view), -1);
    EXPECT_EQ(view.width, 77);
    d->audio_pull(nullptr, audio, nullptr, 0);
    EXPECT_EQ(audio[0], 1);
    d->audio_pull(nullptr, audio, nullptr, 3);
    EXPECT_EQ(std::vector<int16_t>(audio, audio + 8), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 1, 1}));
    d->audio_pull(nullptr, nullptr, nullptr, 3);
    d->input_event(nullptr, &ev);
    d->text_input(nullptr, "\n");
    d->pause(nullptr);
    EXPECT_EQ(d->command(nullptr, 999, 1), -1);
    EXPECT_EQ(d->display_mode(nullptr, 0, 1.0f), -1);
    EXPECT_EQ(d->current_message(nullptr, &serial, text, sizeof text, text, sizeof text), -1);
    EXPECT_STREQ(text, "keep");
    d->frame_info(nullptr, &info);
    EXPECT_EQ(info.size, 72u);
    EXPECT_EQ(d->state_summary(nullptr, text, sizeof text), -1);
    int32_t w = 5;
    EXPECT_EQ(d->copy_frame(nullptr, nullptr, 0, &w, nullptr), -1);
    EXPECT_EQ(w, 5);
    EXPECT_NE(d->last_error(nullptr), nullptr);
    EXPECT_EQ(d->set_option(nullptr, "mute_audio", "1"), -1);
    EXPECT_EQ(library().copy_text_layout(nullptr, &serial, text, sizeof text), -1);
    EXPECT_EQ(serial, 9u);
    EXPECT_EQ(d->create(nullptr, nullptr), nullptr);
}

TEST_F(Session, CreateValidatesAndAllowsOneSessionAtATime) {
    HostParams p{};
    p.save_root = save.c_str();
    p.game_root = "   ";
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty game_root path");
    p.game_root = "\xff\xfe";
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty game_root path");
    p.game_root = game.c_str();
    p.save_root = nullptr;
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty save_root path");

    h = create("not json at all");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(d->last_error(h), "");
    EXPECT_EQ(create(), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "another QvOstrel runtime session is already active in this process");
    d->destroy(h);
    h = create(nullptr, false);
    ASSERT_NE(h, nullptr);
}

TEST_F(Session, StartTickFramesAndStop) {
    h = create(R"({"backing_scale":0.5})");
    ASSERT_NE(h, nullptr);
    FrameInfo info{};
    d->frame_info(h, &info);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(info.running, 0u);
    EXPECT_EQ(info.frame_state, 4u);
    EXPECT_EQ(info.logical_width, 1920u);
    EXPECT_EQ(info.logical_height, 1080u);

    ASSERT_EQ(d->start(h), 0) << error();
    EXPECT_TRUE(fs::is_directory(save));
    // Every time-step rule gives a frame while the engine runs.
    for (double dt : {0.016, 0.0, -1.0, 0.25, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN(), 1e-300})
        EXPECT_EQ(d->tick(h, dt), 1) << dt;

    std::memset(&info, 0xAB, sizeof info);
    info.size = 100;
    d->frame_info(h, &info);
    EXPECT_EQ(info.size, 72u);
    EXPECT_EQ(info.running, 1u);
    EXPECT_EQ(info.paused, 0u);
    EXPECT_EQ(info.frames_read_back, 0u);  // nothing renders a picture yet
    EXPECT_EQ(info.frame_state, 4u);
    EXPECT_EQ(info.extended, 1u);
    EXPECT_EQ(info.reserved[0], 0u);
    EXPECT_EQ(info.render_time_valid, 0u);
    // The basic form leaves the bytes after its end alone.
    std::memset(&info, 0xAB, sizeof info);
    info.size = 0;
    d->frame_info(h, &info);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(info.extended, 0xABu);

    FrameView view{};
    view.width = 123;
    EXPECT_EQ(d->acquire_frame(h, &view), 0);
    EXPECT_EQ(view.width, 123);
    int32_t w = 0, hgt = 0;
    EXPECT_EQ(d->copy_frame(h, nullptr, 0, &w, &hgt), 0);
    EXPECT_EQ(w, 960);  // the render scale of the options
    EXPECT_EQ(hgt, 540);
    EXPECT_EQ(d->acquire_frame(h, nullptr), -1);

    std::vector<int16_t> audio(512, 7);
    d->audio_pull(h, audio.data(), nullptr, 256);
    EXPECT_EQ(audio, std::vector<int16_t>(512, 0));

    const json s = summary();
    EXPECT_EQ(s["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(s["execution"]["phase"], "booting");
    EXPECT_EQ(s["capture"]["status"], "ok");
    EXPECT_EQ(s["engineSpecific"]["backingScale"], 0.5);
    EXPECT_EQ(s["engineSpecific"]["outputWidth"], 960);
    EXPECT_EQ(s["steps"], 8);
    EXPECT_EQ(s["title"], "Corvale -An ember of silent ash-");
    // Keys in ascending byte order.
    std::vector<char> buf(1 << 20);
    const int32_t n = d->state_summary(h, buf.data(), buf.size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf.data(), 14), R"({"abiVersion":)");
    EXPECT_EQ(d->state_summary(h, buf.data(), size_t(n)), -2);
    EXPECT_EQ(d->state_summary(h, nullptr, 1 << 20), -2);
    EXPECT_EQ(d->state_summary(h, buf.data(), size_t(n) + 1), n);

    EXPECT_EQ(d->flush_save(h), 0);
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    d->frame_info(h, &info);
    EXPECT_EQ(info.running, 0u);
    std::fill(audio.begin(), audio.end(), int16_t{3});
    d->audio_pull(h, audio.data(), nullptr, 256);
    EXPECT_EQ(audio, std::vector<int16_t>(512, 0));
    EXPECT_TRUE(events.events.empty());  // stopping is no end of the engine
    EXPECT_STREQ(d->last_error(h), "");
}

// What each input becomes is followed in the in-process tests, which observe the
// worker's requests; here the commands answer through the loaded library.
TEST_F(Session, CommandsAndTheirAnswers) {
    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0);
    struct Case {
        int32_t id, value, result;
        const char* error;
    };
    const Case commands[] = {
        {0, 0, 0, ""},   {1, 0, 0, ""},  {2, 0, 0, ""},  {3, 0, 0, ""},  {4, -1, 0, ""}, {5, 1, 0, ""},
        {6, 1, 0, ""},   {6, 0, 0, ""},  {7, 0, 0, ""},  {8, 0, 0, ""},  {9, 0, 0, ""},  {10, 0, 0, ""},
        {11, 0, 0, ""},  {13, 2, 0, ""}, {999, 2, 0, ""}, {999, 0, 0, ""}, {1001, 1, 0, ""}, {1001, -1, 0, ""},
        {1002, 1, 0, ""}, {1003, 150, 0, ""},
        {14, 0, -1, "unknown QvOstrel command 14"},
        {-1, 0, -1, "unknown QvOstrel command -1"},
        {12, -1, -1, "negative save slot index"},
        {12, 3, -1, "game is not currently at a saveable message point"},
        {13, -1, -1, "negative load slot index"},
    };
    for (const Case& c : commands) {
        EXPECT_EQ(d->command(h, c.id, c.value), c.result) << c.id;
        if (c.result < 0) {
            EXPECT_STREQ(d->last_error(h), c.error) << c.id;
        }
    }
    // Render scale 150 % is taken, but without a renderer no picture is read back, so
    // the frame keeps the geometry of the start.
    int32_t w = 0, hgt = 0;
    EXPECT_EQ(d->copy_frame(h, nullptr, 0, &w, &hgt), 0);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(d->display_mode(h, 1, 0.0f), 0);
    EXPECT_EQ(d->tick(h, 0.016), 1);  // failed requests leave the engine running
    const json s = summary();
    EXPECT_EQ(s["errors"], 5);  // five failed commands, each logged once
    EXPECT_NE(s["recent_log"].get<std::string>().find("[ERROR qvostrel] negative load slot index"), std::string::npos);
    // Error lines reach the host's log function at level 3.
    ASSERT_FALSE(events.logs.empty());
    EXPECT_EQ(events.logs.back().first, 3);
}

TEST_F(Session, OptionsAtRunTime) {
    h = create();
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* key;
        const char* value;
        int32_t result;
    };
    const Case cases[] = {
        {"text_scale", "1.5", 0},       {"text_scale", "+1.5", 0},       {"text_scale", "+-1.5", -1},
        {"text_scale", "0", -1},        {"text_scale", "-1", -1},
        {"text_scale", "abc", -1},      {"mute_audio", "maybe", 0},      {"mute_audio", "on", 0},
        {"language", "zh_TW", 0},       {" language ", "en", 0},         {"language", "xx", -1},
        {"Language", "xx", 0},          {"", "1", -1},                   {"\xff", "1", -1},
        {"render_resolution", "720p", 0}, {"renderResolution", "bad", -1}, {"skip_movies", "yes", 0},
        {"skipMovies", "perhaps", -1},  {"corvaline", "auto", 0},        {"corvaline", "2", -1},
        {"text_layout_tracking", "off", 0}, {"text_layout_tracking", "on", 0}, {"text_layout_tracking", "x", -1},
        {"custom_font_policy", "Force_All", 0}, {"custom_font_path", "/nonexistent/font.ttf", -1},
        {"custom_font_path", "", 0},    {"unknown.key", nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(d->set_option(h, c.key, c.value), c.result) << c.key << "=" << (c.value ? c.value : "null");
    EXPECT_EQ(d->set_option(h, nullptr, "1"), -1);
    EXPECT_EQ(d->set_option(h, "custom_font_path", "/nonexistent/font.ttf"), -1);
    EXPECT_STREQ(d->last_error(nullptr), "custom font file does not exist: /nonexistent/font.ttf");
}

TEST_F(Session, TickBeforeStartFaults) {
    h = create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_STREQ(d->last_error(h), "QvOstrel session has not been started");
    EXPECT_STREQ(d->last_error(nullptr), "QvOstrel session has not been started");
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "faulted");
    EXPECT_EQ(s["faultContext"]["lastErrorCode"], -1);
    EXPECT_EQ(s["faultContext"]["lastErrorMessage"], "QvOstrel session has not been started");
    EXPECT_EQ(s["errors"], 2);  // the fault line and the request's error line
    const std::string log = s["recent_log"];
    EXPECT_NE(log.find("[ERROR qvostrel::fault] QvOstrel session has not been started"), std::string::npos) << log;
    EXPECT_TRUE(events.events.empty());
}

TEST_F(Session, SecondStartFaultsTheEngineWhichThenEndsOnce) {
    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0);
    EXPECT_EQ(d->start(h), -1);
    EXPECT_STREQ(d->last_error(h), "QvOstrel session already started");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_EQ(events.events, std::vector<std::string>{"request_exit {}"});
    const json s = summary();
    EXPECT_EQ(s["execution"]["phase"], "faulted");
    EXPECT_EQ(s["faultContext"]["lastErrorMessage"], "QvOstrel session already started");
    // The fault line of a started engine names the place.
    EXPECT_NE(s["recent_log"].get<std::string>().find(
                  "fault scene=0 pc=0 wait=None recent_cmds=[] err=QvOstrel session already started"),
              std::string::npos);
    // Input still reaches the faulted engine; Stop and a new Start run it again.
    EXPECT_EQ(d->command(h, 0, 0), 0);
    d->lifecycle(h, 5);
    EXPECT_EQ(d->start(h), -1);
}

TEST_F(Session, StartFailureForAnUncreatableSaveFolder) {
    ostrel::testing::write_file(tmp.path() / "blocker", std::string("x"));
    save = (tmp.path() / "blocker" / "save").string();
    h = create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d->start(h), -1);
    EXPECT_EQ(std::string(d->last_error(h)).rfind("creating save directory " + save + ": ", 0), 0u) << error();
    EXPECT_EQ(d->tick(h, 0.016), -1);
    EXPECT_STREQ(d->last_error(h), "QvOstrel session has not been started");
}

TEST_F(Session, AnUnreadableSaveFileIsSetAsideAndReported) {
    fs::create_directories(save);
    const std::vector<uint8_t> bytes(5, 0x42);  // far from the size of a save image
    ostrel::testing::write_file(fs::path(save) / "savedata000", bytes);
    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(save)) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename().string().rfind("savedata000.unreadable-", 0), 0u) << aside[0];
    EXPECT_EQ(ostrel::testing::read_file(aside[0]), bytes);
    const json s = summary();
    ASSERT_TRUE(s["faults"].is_array());
    ASSERT_EQ(s["faults"].size(), 1u);
    const std::string fault = s["faults"][0];
    EXPECT_EQ(fault.rfind("unreadable save file <path>/savedata000 moved aside to <path>/" +
                              aside[0].filename().string() + ": ",
                          0),
              0u)
        << fault;
    bool warned = false;
    for (const auto& [level, line] : events.logs) warned = warned || (level == 2 && line.find("moved aside") != std::string::npos);
    EXPECT_TRUE(warned);
}

TEST_F(Session, LifecycleEventsAndPause) {
    h = create();
    ASSERT_NE(h, nullptr);
    d->lifecycle(h, 5);  // before start: the worker answers without doing anything
    d->lifecycle(h, 0);
    d->lifecycle(h, 8);
    ASSERT_EQ(d->start(h), 0);
    d->lifecycle(h, 2);
    FrameInfo info{};
    d->frame_info(h, &info);
    EXPECT_EQ(info.paused, 1u);
    EXPECT_EQ(d->tick(h, 0.016), 1);  // paused: no frame, still running
    std::vector<int16_t> audio(64, 1);
    d->audio_pull(h, audio.data(), nullptr, 32);
    EXPECT_EQ(audio, std::vector<int16_t>(64, 0));
    d->lifecycle(h, 1);
    d->frame_info(h, &info);
    EXPECT_EQ(info.paused, 0u);
    d->lifecycle(h, 6);
    d->lifecycle(h, 7);
    d->lifecycle(h, 3);
    d->lifecycle(h, 4);
    EXPECT_EQ(d->tick(h, 0.016), 1);
    EXPECT_STREQ(d->last_error(h), "");
}

TEST_F(Session, MessageAndTextLayoutBeforeAnyMessage) {
    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0);
    uint64_t serial = 5;
    char aux[4] = "aux";
    char text[4] = "abc";
    EXPECT_EQ(d->current_message(h, &serial, aux, sizeof aux, text, 1), 0);
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(aux[0], '\0');
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(d->current_message(h, nullptr, nullptr, 0, text, sizeof text), -1);
    EXPECT_EQ(d->current_message(h, &serial, nullptr, 0, text, 0), -1);
    uint64_t digest = 99;
    char doc[8] = "x";
    EXPECT_EQ(library().copy_text_layout(h, &digest, doc, sizeof doc), 0);
    EXPECT_EQ(digest, 0u);
    EXPECT_EQ(doc[0], '\0');
}

}  // namespace
