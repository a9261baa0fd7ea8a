// The plug-in library driven as a host drives it: loaded with dlopen and reached only
// through the descriptor and the exported functions.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/qvostrel.h"
#include "tests/e2e/plugin_session.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "testing/savedata_fixtures.hpp"
#include "savedata/slots.hpp"

namespace session_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::testing::e2e::library;
using Session = ostrel::testing::e2e::PluginSession;

// Outputs are filled with recognisable values before the calls, so a write made despite the null
// handle would show: the width stays 77, the serial 9 and the text "keep". Calls with a result
// answer -1, and the void ones just have to return.
TEST_F(Session, EveryEntryPointWithANullHandle) {
    int16_t audio[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    FrameView view{};
    view.width = 77;
    FrameInfo info{};
    // 72 asks for the extended form. The size still reads 72 after the call, so nothing was filled
    // in for a null handle.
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
    // Silence is written even without a session, so a host's audio callback gets defined samples.
    // Three stereo frames are 3 x 2 = 6 samples: the first six become 0 and the last two keep
    // their 1. The call before asked for 0 frames and changed nothing.
    d->audio_pull(nullptr, audio, nullptr, 3);
    EXPECT_EQ(std::vector<int16_t>(audio, audio + 8), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 1, 1}));
    d->audio_pull(nullptr, nullptr, nullptr, 3);
    d->input_event(nullptr, &ev);
    d->text_input(nullptr, "\n");
    d->pause(nullptr);
    EXPECT_EQ(d->command(nullptr, 999, 1), -1);
    EXPECT_EQ(d->display_mode(nullptr, 0, 1.0f), -1);
    // The same buffer serves as both text outputs, so "keep" surviving shows that neither was
    // written, not even with an empty string.
    EXPECT_EQ(d->current_message(nullptr, &serial, text, sizeof text, text, sizeof text), -1);
    EXPECT_STREQ(text, "keep");
    d->frame_info(nullptr, &info);
    EXPECT_EQ(info.size, 72u);
    EXPECT_EQ(d->state_summary(nullptr, text, sizeof text), -1);
    int32_t w = 5;
    // With a handle, a null buffer is a size query that fills in w and the height. Here the handle
    // is checked first, so w keeps its 5.
    EXPECT_EQ(d->copy_frame(nullptr, nullptr, 0, &w, nullptr), -1);
    EXPECT_EQ(w, 5);
    EXPECT_NE(d->last_error(nullptr), nullptr);
    EXPECT_EQ(d->set_option(nullptr, "mute_audio", "1"), -1);
    EXPECT_EQ(library().copy_text_layout(nullptr, &serial, text, sizeof text), -1);
    EXPECT_EQ(serial, 9u);
    EXPECT_EQ(d->create(nullptr, nullptr), nullptr);
}

// A failed create has no handle to ask, so each reason is read through last_error(nullptr). One
// root is bad at a time, which ties each message to its own parameter.
TEST_F(Session, CreateValidatesAndAllowsOneSessionAtATime) {
    HostParams p{};
    p.save_root = save.c_str();
    // A path of blanks counts as empty.
    p.game_root = "   ";
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty game_root path");
    // These two bytes are not valid UTF-8. The path is refused with the same text as an empty one.
    p.game_root = "\xff\xfe";
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty game_root path");
    p.game_root = game.c_str();
    p.save_root = nullptr;
    EXPECT_EQ(d->create(&p, nullptr), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "qvostrel_create requires a non-empty save_root path");

    // Options that do not parse do not fail the create, and they leave no error on the new
    // session.
    h = create("not json at all");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(d->last_error(h), "");
    // The refused second create must not disturb h, which is destroyed normally afterwards. Its
    // error goes to the process-wide text, as there is no second handle.
    EXPECT_EQ(create(), nullptr);
    EXPECT_STREQ(d->last_error(nullptr), "another QvOstrel runtime session is already active in this process");
    // Destroy gives the one session place back. Without it the next create would be refused like
    // the one above.
    d->destroy(h);
    h = create(nullptr, false);
    ASSERT_NE(h, nullptr);
}

// One session is followed from create to stop. The order matters: the counts below (8 frames read
// back, 8 steps, picture serial 1) hold only for exactly one start and the seven ticks of the
// loop.
TEST_F(Session, StartTickFramesAndStop) {
    // The scale applies to the output and not to the logical size: 1920 x 0.5 = 960 and 1080 x 0.5
    // = 540, while frame_info still reports 1920 x 1080.
    h = create(R"({"backing_scale":0.5})");
    ASSERT_NE(h, nullptr);
    FrameInfo info{};
    // info.size is 0 here, which selects the basic 40-byte form. The call writes back the size of
    // the form it filled in.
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

    // The 0xAB fill makes bytes the call leaves alone recognisable. The caller claims 100 bytes,
    // more than the extended form has, and gets the 72 that exist.
    std::memset(&info, 0xAB, sizeof info);
    info.size = 100;
    d->frame_info(h, &info);
    EXPECT_EQ(info.size, 72u);
    EXPECT_EQ(info.running, 1u);
    EXPECT_EQ(info.paused, 0u);
    EXPECT_EQ(info.frames_read_back, 8u);  // the start's frame and seven ticks
    EXPECT_EQ(info.frame_state, QVOSTREL_FRAME_STATE_READY);
    EXPECT_EQ(info.extended, 1u);
    EXPECT_EQ(info.reserved[0], 0u);
    EXPECT_EQ(info.render_time_valid, 1u);
    // The basic form leaves the bytes after its end alone.
    std::memset(&info, 0xAB, sizeof info);
    // Size 0 falls back to the 40-byte form. The field extended lies beyond it, so it still holds
    // the fill's 0xAB where the call before had put 1.
    info.size = 0;
    d->frame_info(h, &info);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(info.extended, 0xABu);

    // The sample scene on an empty stage: an opaque black picture at the options' scale.
    FrameView view{};
    ASSERT_EQ(d->acquire_frame(h, &view), 1);
    EXPECT_EQ(view.width, 960);
    EXPECT_EQ(view.height, 540);
    // Four bytes a pixel and no padding between rows: 960 x 4 = 3840.
    EXPECT_EQ(view.stride, 960 * 4);
    EXPECT_EQ(view.serial, 1u);  // seven identical pictures after the first
    // The picture is copied out of the view so that copy_frame's result can be compared with it
    // below. It is 3840 x 540 = 2,073,600 bytes.
    const std::vector<uint8_t> pixels(view.pixels, view.pixels + size_t(view.stride) * size_t(view.height));
    EXPECT_EQ(ostrel::testing::e2e::opaque_black_pixels(pixels.data(), pixels.size()), size_t(960) * 540);
    int32_t w = 0, hgt = 0;
    // A null buffer answers -2, too small, but still fills in the size. A host can ask first,
    // allocate width x height x 4 bytes and call again, as the next lines do. On success the
    // result is the number of bytes copied.
    EXPECT_EQ(d->copy_frame(h, nullptr, 0, &w, &hgt), -2);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(hgt, 540);
    std::vector<uint8_t> copy(pixels.size());
    EXPECT_EQ(d->copy_frame(h, copy.data(), copy.size(), &w, &hgt), int32_t(copy.size()));
    EXPECT_EQ(copy, pixels);
    EXPECT_EQ(d->acquire_frame(h, nullptr), -1);

    // 256 stereo frames are 512 samples. They start at 7, so the zeros must have been written by
    // the call.
    std::vector<int16_t> audio(512, 7);
    d->audio_pull(h, audio.data(), nullptr, 256);
    EXPECT_EQ(audio, std::vector<int16_t>(512, 0));

    const json s = summary();
    EXPECT_EQ(s["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(s["execution"]["phase"], "waiting");  // the sample scene's click wait
    EXPECT_EQ(s["capture"]["status"], "ok");
    EXPECT_EQ(s["engineSpecific"]["backingScale"], 0.5);
    EXPECT_EQ(s["engineSpecific"]["outputWidth"], 960);
    EXPECT_EQ(s["steps"], 8);
    EXPECT_EQ(s["title"], "Corvale -An ember of silent ash-");
    // The game's and the screens' sections, and what the document copies from them.
    EXPECT_EQ(s["execution"]["activeScript"], "S000");
    EXPECT_EQ(s["execution"]["waitState"], "click");
    // The library's default JSON object keeps its keys sorted, so the lists below are in ascending
    // order too. The comparison is exact: a key added to or dropped from a section fails here
    // until its list is changed.
    const auto keys_of = [](const json& o) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : o.items()) keys.push_back(key);
        return keys;
    };
    using Keys = std::vector<std::string>;
    const json& game = s["engineSpecific"]["game"];
    EXPECT_EQ(keys_of(game), (Keys{"data", "execution", "fault", "io", "media", "redacted"}));
    EXPECT_EQ(keys_of(game["execution"]),
              (Keys{"archive", "auto", "cmdHistory", "ended", "flowReplay", "frameNo", "paused", "pc", "rewinding",
                    "sceneIndex", "sceneName", "skip", "skipMode", "speed", "staffTask", "storyMoviePlaying",
                    "teatimeActive", "teatimeReplay", "wait", "waitDetail"}));
    EXPECT_EQ(keys_of(game["data"]),
              (Keys{"edgesSetBits", "endingsSetBits", "heardSetBits", "lastPick", "movieFlags", "nodesSetBits",
                    "nonZeroVarCount", "readKey", "readLen", "readNonZeroCount", "sampleNumbers", "seenSetBits",
                    "varCount", "varsDigestFnv1a"}));
    EXPECT_EQ(keys_of(game["media"]),
              (Keys{"activeLayerCount", "audioVoicesLoaded", "audioVoicesPlaying", "backdrop", "backlogPagesCount",
                    "choiceCount", "hasNoise", "historyLen", "layers", "loadedTextures", "moviePlaying", "page",
                    "ruleSoft", "shake", "sound"}));
    EXPECT_EQ(keys_of(game["io"]),
              (Keys{"build", "imageBytes", "language", "languages", "missingImages", "missingSounds",
                    "mountedArchives"}));
    EXPECT_EQ(keys_of(game["fault"]), (Keys{"fatalError", "warned"}));
    EXPECT_EQ(keys_of(s["engineSpecific"]["ui"]),
              (Keys{"inGame", "loadedUiTextures", "page", "populatedSaveSlots", "popupActive", "redacted",
                    "saveCool", "saveWaitActive", "screen", "stack", "systemMenuShown", "titleMovie", "windowHidden"}));
    // The document's active label is a copy of the screen's name in the UI section, and the two
    // must agree.
    EXPECT_EQ(s["execution"]["activeLabel"], s["engineSpecific"]["ui"]["screen"]);
    // Keys in ascending byte order.
    std::vector<char> buf(1 << 20);
    // The result n leaves out the terminating zero. A buffer of n bytes is therefore too small
    // (-2) and n + 1 is the smallest that works. A null buffer answers -2 whatever size is
    // claimed.
    const int32_t n = d->state_summary(h, buf.data(), buf.size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf.data(), 14), R"({"abiVersion":)");
    EXPECT_EQ(d->state_summary(h, buf.data(), size_t(n)), -2);
    EXPECT_EQ(d->state_summary(h, nullptr, 1 << 20), -2);
    EXPECT_EQ(d->state_summary(h, buf.data(), size_t(n) + 1), n);

    EXPECT_EQ(d->flush_save(h), 0);
    // The mark stops nothing that a host sees until a tick: the next one answers 0, and so does
    // each further one here. The flush comes before it, while the engine still runs.
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    d->frame_info(h, &info);
    EXPECT_EQ(info.running, 0u);
    // A stopped session still has to overwrite the host's buffer. The 3s would remain if the pull
    // merely returned.
    std::fill(audio.begin(), audio.end(), int16_t{3});
    d->audio_pull(h, audio.data(), nullptr, 256);
    EXPECT_EQ(audio, std::vector<int16_t>(512, 0));
    EXPECT_TRUE(events.events.empty());  // stopping is no end of the engine
    EXPECT_STREQ(d->last_error(h), "");
}

// What each input becomes is followed in the in-process tests, which observe the
// worker's requests; here the commands answer through the loaded library.
TEST_F(Session, CommandsAndTheirAnswers) {
    // The scene whose commands never wait: no position there can be saved.
    h = create(json{{"start_scene", std::to_string(facts.busy_scene)}}.dump().c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0);
    // The answers only: what the screens make of commands 7 to 10, 12 and 13 is theirs
    // to test. A result of -1 here with a text means that text is the answer's only
    // failure.
    struct Case {
        // The text is compared only for a negative result, so the successful rows leave it empty.
        int32_t id, value, result;
        const char* error;
    };
    // All rows run in order on one session, and the checks after the loop depend on them. Seven
    // rows fail, which is the error count expected below. The last one to fail is the negative
    // load slot, and 1003 with 150 sets the picture size. Slot 140 gets the range error although
    // this scene cannot be saved at all, so the range is checked before the position; slot 3 is in
    // range and gets the position's error.
    const Case commands[] = {
        {0, 0, 0, ""},   {1, 0, 0, ""},  {2, 0, 0, ""},  {3, 0, 0, ""},  {4, -1, 0, ""}, {5, 1, 0, ""},
        {6, 1, 0, ""},   {6, 0, 0, ""},
        // A quick save writes nothing before the game screen is up, and says so.
        {7, 0, -1, "quick save needs the game screen"},
        {8, 0, 0, ""},  {9, 0, 0, ""},  {10, 0, 0, ""},
        {11, 0, 0, ""},  {13, 2, 0, ""}, {999, 2, 0, ""}, {999, 0, 0, ""}, {1001, 1, 0, ""}, {1001, -1, 0, ""},
        {1002, 1, 0, ""}, {1003, 150, 0, ""},
        {14, 0, -1, "unknown QvOstrel command 14"},
        {-1, 0, -1, "unknown QvOstrel command -1"},
        {12, -1, -1, "negative save slot index"},
        {12, 3, -1, "game is not currently at a saveable message point"},
        {12, 140, -1, "save slot 140 is outside 0..139"},
        {13, -1, -1, "negative load slot index"},
    };
    for (const Case& c : commands) {
        const int32_t result = d->command(h, c.id, c.value);
        EXPECT_EQ(result, c.result) << c.id;
        if (result < 0) {
            EXPECT_STREQ(d->last_error(h), c.error) << c.id;
        }
    }
    // Render scale 150 % renders the picture again at its size.
    int32_t w = 0, hgt = 0;
    // No tick lies between the commands and this query, so the new size must come from the command
    // itself: 1920 x 1.5 = 2880 and 1080 x 1.5 = 1620.
    EXPECT_EQ(d->copy_frame(h, nullptr, 0, &w, &hgt), -2);
    EXPECT_EQ(w, 2880);
    EXPECT_EQ(hgt, 1620);
    EXPECT_EQ(d->display_mode(h, 1, 0.0f), 0);
    EXPECT_EQ(d->tick(h, 0.016), 1);  // failed requests leave the engine running
    const json s = summary();
    EXPECT_EQ(s["errors"], 7);  // seven failed commands, each logged once
    EXPECT_NE(s["recent_log"].get<std::string>().find("[ERROR qvostrel] negative load slot index"), std::string::npos);
    // Error lines reach the host's log function at level 3.
    ASSERT_FALSE(events.logs.empty());
    // The newest line the host received must be an error, so this also fails if the display mode
    // change or the tick after the commands sends a line of a lower level.
    EXPECT_EQ(events.logs.back().first, 3);
}

// The session is created but not started: options are checked and taken without a running engine.
TEST_F(Session, OptionsAtRunTime) {
    h = create();
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* key;
        const char* value;
        int32_t result;
    };
    // A key that is not known answers 0 whatever its value, so a -1 proves that the key was
    // recognised. That is how "renderResolution" and "skipMovies" are shown to work beside their
    // underscore forms. Blanks around a key are dropped, but case counts: " language " is the
    // language option, while "Language" with "xx" passes as unknown. One leading plus is accepted
    // in a number, a second sign is not.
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
    // Sent again because the null key just before also failed: last_error holds the latest
    // failure, and the text checked next must be the font's.
    EXPECT_EQ(d->set_option(h, "custom_font_path", "/nonexistent/font.ttf"), -1);
    EXPECT_STREQ(d->last_error(nullptr), "custom font file does not exist: /nonexistent/font.ttf");
}

// A tick without a start is a fault of the session, not just a refused call. The same text appears
// as the session's error, as the process-wide error and in the summary's fault context, yet no
// exit is requested of the host.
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

// A wait that fails says why: the tick that failed with the session's last error, or the
// tick limit run out.
TEST_F(Session, AFailedWaitSaysWhetherATickFailedOrTheLimitRanOut) {
    h = create();
    ASSERT_NE(h, nullptr);
    // The condition can never hold, so the wait must end through the failing tick. Ticks are
    // counted from 1 in the message, and the limit of 5 is not reached.
    const ::testing::AssertionResult unstarted = tick_until([] { return false; }, 5);
    EXPECT_FALSE(unstarted);
    const std::string why = unstarted.message();
    EXPECT_NE(why.find("tick 1 failed (-1), last error: \"QvOstrel session has not been started\""), std::string::npos)
        << why;
    // The first session has to go before the second can be created, as one process holds one
    // session at a time.
    d->destroy(h);
    h = nullptr;

    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    int asked = 0;
    // Always false, since asked counts up from 0, but it records how often the condition is
    // evaluated.
    const ::testing::AssertionResult never = tick_until([&] { return ++asked < 0; }, 3);
    EXPECT_FALSE(never);
    EXPECT_EQ(asked, 4);  // before each of the 3 ticks and once after the last
    EXPECT_NE(std::string(never.message()).find("still waiting after 3 ticks"), std::string::npos) << never.message();
}

// A fault in a started engine ends it: ticks answer 0, where a session that was never started
// answers -1. Three ticks are run to show that the exit request reaches the host once and is not
// repeated by each tick.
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
    // The fault line of a started engine names the place: the sample scene's click wait.
    EXPECT_NE(s["recent_log"].get<std::string>().find("fault scene=0 pc=2 wait=Click recent_cmds=[0:0:_ZL, 0:1:_ZM] "
                                                      "err=QvOstrel session already started"),
              std::string::npos)
        << s["recent_log"];
    // Input still reaches the faulted engine; Stop and a new Start run it again.
    EXPECT_EQ(d->command(h, 0, 0), 0);
    d->lifecycle(h, 5);
    EXPECT_EQ(d->start(h), -1);
}

TEST_F(Session, StartFailureForAnUncreatableSaveFolder) {
    // A regular file stands where the save folder's parent should be, so no folder can be made
    // below it. The create still succeeds, because the folder is made by the start.
    ostrel::testing::write_file(tmp.path() / "blocker", std::string("x"));
    save = (tmp.path() / "blocker" / "save").string();
    h = create();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d->start(h), -1);
    // rfind with position 0 tests for a prefix. The system's own reason follows the colon and is
    // left out of the comparison.
    EXPECT_EQ(std::string(d->last_error(h)).rfind("creating save directory " + save + ": ", 0), 0u) << error();
    // A failed start does not count as a start, so the tick reports the same fault as on a fresh
    // session.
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
    // One entry means that the file was renamed, not copied, and that the start has not written a
    // new savedata000 in its place. The bytes are compared below, so the player's data is kept as
    // it was.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename().string().rfind("savedata000.unreadable-", 0), 0u) << aside[0];
    EXPECT_EQ(ostrel::testing::read_file(aside[0]), bytes);
    // The warning names both files, in the summary's log lines and its count.
    const json s = summary();
    EXPECT_GE(s["warnings"].get<uint64_t>(), 1u);
    // The summary shows folders as <path>, so the temporary directory does not appear in the
    // expected text. The file names stay readable.
    EXPECT_NE(s["recent_log"].get<std::string>().find(
                  "[WARN ostrel::savedata] unreadable save file <path>/savedata000 moved aside to <path>/" +
                  aside[0].filename().string() + ": "),
              std::string::npos)
        << s["recent_log"];
    bool warned = false;
    // The host's log function gets the warning as well, at level 2. Other lines may surround it,
    // so the whole list is searched.
    for (const auto& [level, line] : events.logs) warned = warned || (level == 2 && line.find("moved aside") != std::string::npos);
    EXPECT_TRUE(warned);
}

TEST_F(Session, AFailedSaveWriteFailsTheFlushAndIsAFaultOfTheStop) {
    h = create();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    // A folder where the save file goes: the write's final rename cannot replace it.
    fs::remove(fs::path(save) / "savedata000");
    fs::create_directories(fs::path(save) / "savedata000");
    // The flush reports its own failure to the caller and the engine goes on. The folder is still
    // in the way later, so the save made by the stop fails for the same reason.
    EXPECT_EQ(d->flush_save(h), -1);
    const std::string flush_error = error();
    EXPECT_TRUE(flush_error.starts_with("saving savedata.bin: renaming ")) << flush_error;
    EXPECT_EQ(d->tick(h, 0.016), 1);  // a failed flush faults nothing

    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);
    FrameInfo info{};
    d->frame_info(h, &info);
    EXPECT_EQ(info.running, 0u);  // the Stop still stopped
    const json s = summary();
    EXPECT_GE(s["errors"].get<uint64_t>(), 1u);
    // The fault tag marks this as the stop's failure. The flush had the same cause but faulted
    // nothing, so its error alone would not satisfy this check.
    EXPECT_NE(s["recent_log"].get<std::string>().find("[ERROR qvostrel::fault] saving savedata.bin: renaming "),
              std::string::npos)
        << s["recent_log"];
    EXPECT_TRUE(fs::is_directory(fs::path(save) / "savedata000"));
}

// Events go in before the start, while running and while paused. Of these numbers, 2 sets the
// paused flag and 1 clears it, as frame_info shows. The others must leave the engine ticking and
// the last error empty.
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
    // 32 stereo frames are 64 samples, filled with 1 so that the silence of a paused session must
    // really be written.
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
    // No message yet is an answer, not an error: result 0, serial 0 and both texts empty. One byte
    // is enough for the text, as the empty string needs just its terminator.
    EXPECT_EQ(d->current_message(h, &serial, aux, sizeof aux, text, 1), 0);
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(aux[0], '\0');
    EXPECT_EQ(text[0], '\0');
    // The serial is a required output, so leaving it out is an error even with a large enough text
    // buffer. The next call shows the same for a text buffer of length 0.
    EXPECT_EQ(d->current_message(h, nullptr, nullptr, 0, text, sizeof text), -1);
    EXPECT_EQ(d->current_message(h, &serial, nullptr, 0, text, 0), -1);
    uint64_t digest = 99;
    char doc[8] = "x";
    EXPECT_EQ(library().copy_text_layout(h, &digest, doc, sizeof doc), 0);
    EXPECT_EQ(digest, 0u);
    EXPECT_EQ(doc[0], '\0');
}

}  // namespace

namespace {

// The game-folder inspection of each sample game through the export and the
// descriptor entry, with the exact document.
TEST_F(Session, InspectGameOnEachSampleGame) {
    // The type comes from the header's declaration and the address from the loaded library, so the
    // test calls the export without linking to it.
    const auto inspect = reinterpret_cast<decltype(&qvostrel_inspect_game)>(dlsym(library().handle, "qvostrel_inspect_game"));
    ASSERT_NE(inspect, nullptr);
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        << "the sample games' font folders need the DejaVu font (fonts-dejavu-core)";
    struct Case {
        unsigned variant;
        const char* document;
    };
    // Each text is the beginning of the expected document, compared byte for byte, which also
    // fixes the order of its first keys. The last two stop before the number of languages, which
    // is taken from the sample's facts below.
    const Case cases[] = {
        {0, R"({"title":"Corvale -An ember of silent ash-","build":"japanese","romfs_subpath":"","mod_subpath":null,)"
            R"("has_mod_assets":false,"corvaline_detected":false,"has_system_font":false,"languages":1,)"},
        {1, R"({"title":"CORVALE -An ember of silent ash-","build":"overseas","romfs_subpath":"","mod_subpath":null,)"
            R"("has_mod_assets":false,"corvaline_detected":false,"has_system_font":false,"languages":)"},
        {2, R"({"title":"ORVAIN OF THE STILL HOURS","build":"orvain","romfs_subpath":"","mod_subpath":null,)"
            R"("has_mod_assets":false,"corvaline_detected":false,"has_system_font":false,"languages":)"},
    };
    for (const Case& c : cases) {
        const fs::path dir = tmp.path() / ("game" + std::to_string(c.variant));
        const auto facts = ostrel::testing::place_sample_game(dir, c.variant);
        // The fill has no zero byte, so the string built from it ends in the right place only if
        // the call wrote the terminator.
        std::vector<char> out(4096, 'x');
        const int32_t status = inspect(dir.c_str(), out.data(), out.size());
        ASSERT_EQ(status, 1) << d->last_error(nullptr);
        const std::string doc(out.data());
        EXPECT_TRUE(doc.starts_with(c.document)) << doc;
        const json j = json::parse(doc);
        EXPECT_EQ(j["languages"], facts.language_count);
        EXPECT_EQ(j["scene_count"], facts.scene_names.size());
        EXPECT_EQ(j["first_scene"], facts.scene_names.front());
        EXPECT_EQ(j["width"], 1920);
        EXPECT_EQ(j["height"], 1080);
        EXPECT_EQ(j["identity_paths"][0], "allscr.mrg");
        std::vector<std::string> keys;
        for (const auto& [k, v] : j.items()) keys.push_back(k);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"build", "corvaline_detected", "first_scene", "has_mod_assets",
                                                  "has_system_font", "height", "identity_paths", "languages",
                                                  "mod_subpath", "romfs_subpath", "scene_count", "title", "width"}));
        // The descriptor entry answers the same; the length alone is refused untouched.
        std::vector<char> again(4096, 'y');
        EXPECT_EQ(d->inspect_game(dir.c_str(), nullptr, again.data(), again.size()), 1);
        EXPECT_EQ(std::string(again.data()), doc);
        // Exactly the document's length lacks the one byte for the terminator. The call answers -2
        // and writes no partial text, so all the z's remain.
        std::vector<char> tight(doc.size(), 'z');
        EXPECT_EQ(inspect(dir.c_str(), tight.data(), tight.size()), -2);
        EXPECT_EQ(tight, std::vector<char>(doc.size(), 'z'));
        // No buffer and length 0 ask for the verdict alone. The checks after the loop use this
        // form.
        EXPECT_EQ(inspect(dir.c_str(), nullptr, 0), 1);
    }
    // A first-title game whose sound archive is no FSAR file.
    const fs::path broken = tmp.path() / "game0";
    // The loop left a complete game in game0, so the replaced archive is the one thing wrong with
    // it. The folder is still recognised as a game, hence -1 and a reason instead of 0.
    ostrel::testing::write_file(broken / "ostrel1.bfsar", std::string("RIFF0000"));
    EXPECT_EQ(inspect(broken.c_str(), nullptr, 0), -1);
    EXPECT_STREQ(d->last_error(nullptr), "invalid ostrel1.bfsar sound archive: expected FSAR");
    // Not a game folder: 0 and a cleared last error.
    EXPECT_EQ(inspect((tmp.path() / "nothing").c_str(), nullptr, 0), 0);
    EXPECT_STREQ(d->last_error(nullptr), "");
}

// A save file written by the engine's save code (no session writes one before the game
// core lands), inspected with and without the game folder.
TEST_F(Session, InspectSavedataThatTheSaveCodeWrote) {
    const auto inspect =
        reinterpret_cast<decltype(&qvostrel_inspect_savedata)>(dlsym(library().handle, "qvostrel_inspect_savedata"));
    ASSERT_NE(inspect, nullptr);
    game = (tmp.path() / "overseas").string();
    const auto facts = ostrel::testing::place_sample_game(game, 1);
    {
        namespace sd = ostrel::savedata;
        ostrel::testing::ScopedTitleVariant variant(1);
        ostrel::testing::ScopedSaveFolder folder;
        sd::SaveImage image = sd::SaveImage::new_blank();
        std::vector<uint8_t> main_blob(sd::kFirstTitleLayout.main_blob_size, 0);
        // The blob is otherwise zero, so this byte makes the scene index read 1. The expected text
        // below takes its name from scene_names.at(1).
        main_blob[24] = 1;  // scene 1
        const std::string preview = "  hello\r\n world ";
        // The document shows this as "hello world": blanks at both ends are dropped and the line
        // break with its space becomes one space. The zeros already in the blob end the text.
        std::memcpy(main_blob.data() + 13'956, preview.data(), preview.size());
        // 139 is the last slot and is listed as quick save number 1. The timestamp is read as UTC:
        // 65,109 seconds into its day are 18 h, 5 min and 9 s, the time fields expected below.
        ASSERT_TRUE(image.write_slot(139, sd::SaveSlotRecord::build(main_blob, std::nullopt, 1'615'140'309)));
        ASSERT_TRUE(image.write_file());
        fs::create_directories(save);
        // The file is copied while the scoped folder still exists. The rest of the test reads the
        // copy.
        fs::copy_file(folder.save_path(), fs::path(save) / "savedata000");
    }
    const std::vector<uint8_t> bytes = ostrel::testing::read_file(fs::path(save) / "savedata000");
    ASSERT_EQ(bytes.size(), 4'091'904u);
    // Ends just before the scene's name, the one field that differs between an inspection with the
    // game folder and one without.
    const std::string head =
        R"({"family":"corvale","system_initialized":true,"manual_count":0,"auto_count":0,"quick_count":1,)"
        R"("slots":[{"slot":139,"number":1,"kind":"quick","timestamp":1615140309,"year":2021,"month":3,"day":7,)"
        R"("hour":18,"minute":5,"second":9,"saved_at":"2021/03/07 18:05","scene_index":1,"scene_name":)";
    const std::string expected = head + "\"" + facts.scene_names.at(1) + R"(","preview":"hello world"}]})";
    std::vector<char> none(1024, 'x');
    ASSERT_EQ(inspect(bytes.data(), bytes.size(), nullptr, none.data(), none.size()), 1) << d->last_error(nullptr);
    // Without a game folder the names are not at hand, and the scene's index stands in: "SCENE 1".
    EXPECT_EQ(std::string(none.data()), head + R"("SCENE 1","preview":"hello world"}]})");
    std::vector<char> with(1024, 'x');
    ASSERT_EQ(inspect(bytes.data(), bytes.size(), game.c_str(), with.data(), with.size()), 1) << d->last_error(nullptr);
    EXPECT_EQ(std::string(with.data()), expected);
    // The descriptor's entry takes the game folder inside an options document, where the export
    // takes a plain path. Both must give the same text.
    const std::string options = json{{"game_root", game}}.dump();
    std::vector<char> out(1024, 'x');
    ASSERT_EQ(d->inspect_savedata(bytes.data(), bytes.size(), options.c_str(), out.data(), out.size()), 1);
    EXPECT_EQ(std::string(out.data()), expected);
    // The same file beside a second-title game is refused.
    const fs::path orvain = tmp.path() / "orvain";
    ostrel::testing::place_sample_game(orvain, 2);
    // A mismatch answers 0 like a folder that is no game, but here the last error holds an
    // explanation for the user.
    EXPECT_EQ(inspect(bytes.data(), bytes.size(), orvain.c_str(), out.data(), out.size()), 0);
    EXPECT_STREQ(d->last_error(nullptr),
                 "This save file belongs to Corvale, which is incompatible with the installed ORVAIN OF THE STILL "
                 "HOURS game.");
}

}  // namespace
}  // namespace session_test
