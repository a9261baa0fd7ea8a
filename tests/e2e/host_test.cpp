// The headless host run as a separate program against the built plug-in, and against
// a stand-in plug-in that has a session, for the host's session path.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "base/bytes.hpp"
#include "qvostrel/host_tables.hpp"
#include "qvostrel/version.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game_fixture.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace {

namespace fs = std::filesystem;
using ostrel::load_u16le;
using ostrel::load_u32le;

using ostrel::kVersionText;

struct Outcome {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Outcome run_host(const std::vector<std::string>& args, const std::string& env = "") {
    std::string command = env + " " + quoted(OSTREL_HOST_PATH);
    for (const auto& a : args) command += " " + quoted(a);
    command += " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

struct Wav {
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

// Checks the 44-byte PCM header that the host writes and returns its format and data.
Wav read_wav(const fs::path& path) {
    const std::vector<uint8_t> f = ostrel::testing::read_file(path);
    Wav wav;
    EXPECT_GE(f.size(), 44u);
    if (f.size() < 44) return wav;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(load_u32le(&f[4]), f.size() - 8);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(load_u32le(&f[16]), 16u);
    EXPECT_EQ(load_u16le(&f[20]), 1u);  // PCM
    wav.channels = load_u16le(&f[22]);
    wav.sample_rate = load_u32le(&f[24]);
    wav.bits = load_u16le(&f[34]);
    EXPECT_EQ(load_u32le(&f[28]), wav.sample_rate * wav.channels * 2u);
    EXPECT_EQ(load_u16le(&f[32]), wav.channels * 2u);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    EXPECT_EQ(load_u32le(&f[40]), f.size() - 44);
    for (size_t i = 44; i + 1 < f.size(); i += 2) wav.samples.push_back(static_cast<int16_t>(load_u16le(&f[i])));
    return wav;
}

nlohmann::json read_json(const fs::path& path) {
    const std::vector<uint8_t> bytes = ostrel::testing::read_file(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

std::vector<std::string> frame_files(const fs::path& folder);
// A PNG file's RGBA pixels and size; none (with a test failure) when it cannot be read.
struct Png {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
Png read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return png;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
        return png;
    }
    png.width = image.width;
    png.height = image.height;
    png.rgba = std::move(pixels);
    return png;
}


void expect_version_texts(const std::string& output) {
    EXPECT_NE(output.find("engine: ostrel\n"), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("descriptor version text: ") + kVersionText + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("qvostrel_version: ") + kVersionText + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("abi version: 1\n"), std::string::npos) << output;
}

TEST(Host, VersionPrintsTheLibraryTexts) {
    const Outcome o = run_host({"version", "--plugin", OSTREL_PLUGIN_PATH});
    EXPECT_EQ(o.exit_code, 0) << o.output;
    expect_version_texts(o.output);
}

TEST(Host, RunDrivesTheLibrarySession) {
    ostrel::testing::TempDir tmp("host-run");
    const fs::path out = tmp.path() / "out";
    const fs::path save = tmp.path() / "save" / "nested";
    ostrel::testing::place_sample_game(tmp.path() / "game", 0);
    const Outcome o = run_host({"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", (tmp.path() / "game").string(),
                                "--save", save.string(), "--frames", "5", "--out", out.string()});
    EXPECT_EQ(o.exit_code, 0) << o.output;
    expect_version_texts(o.output);
    // The last tick's frame: the sample scene waits on an empty, opaque black stage;
    // nothing plays, so the audio is silent.
    EXPECT_NE(o.output.find("frames: 5 ticked, 1 written; audio: 4000 frames"), std::string::npos) << o.output;
    EXPECT_TRUE(fs::is_directory(save));
    ASSERT_EQ(frame_files(out / "frames"), std::vector<std::string>{"frame_00005.png"});
    const Png frame = read_png(out / "frames" / "frame_00005.png");
    EXPECT_EQ(frame.width, 1920u);
    EXPECT_EQ(frame.height, 1080u);
    EXPECT_EQ(ostrel::testing::e2e::opaque_black_pixels(frame.rgba.data(), frame.rgba.size()), size_t(1920) * 1080);

    const nlohmann::json state = read_json(out / "state.json");
    EXPECT_EQ(state["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(state["engineId"], "ostrel");
    EXPECT_EQ(state["capture"]["safepoint"], "tick_boundary");
    EXPECT_EQ(state["execution"]["stepCount"], 6);  // the first frame of the start and five ticks
    EXPECT_EQ(state["steps"], 6);
    EXPECT_EQ(state["build"], "japanese");
    EXPECT_EQ(state["errors"], 0);
    // The format's fixed backend, and beside it the one that draws.
    EXPECT_EQ(state["media"]["renderer"], "vulkan");
    EXPECT_TRUE(state["media"]["runningBackend"].get<std::string>().starts_with("OpenGL ES on ")) << state["media"];
    const Wav wav = read_wav(out / "audio.wav");
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.sample_rate, 48000u);
    EXPECT_EQ(wav.bits, 16u);
    ASSERT_EQ(wav.samples.size(), 5u * 800 * 2);
    EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s == 0; }));
}

TEST(Host, RunReportsAStartFailure) {
    ostrel::testing::TempDir tmp("host-start-fail");
    ostrel::testing::write_file(tmp.path() / "file", std::string("x"));
    const Outcome o = run_host({"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", (tmp.path() / "game").string(),
                                "--save", (tmp.path() / "file" / "save").string(), "--frames", "2", "--out",
                                (tmp.path() / "out").string()});
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_NE(o.output.find("error: start failed: creating save directory "), std::string::npos) << o.output;
}

TEST(Host, RefusesBadArgumentsAndUnusableLibraries) {
    ostrel::testing::TempDir tmp("host-args");
    const std::string out = (tmp.path() / "out").string();
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {{"run", "--plugin", OSTREL_PLUGIN_PATH, "--save", "s", "--frames", "1", "--out", out}, 2,
         "error: run needs --game"},
        {{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames", "0", "--out", out}, 2,
         "error: --frames needs a count from 1"},
        {{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames", "1", "--out", out,
          "--frame-every", "0"},
         2, "error: --frame-every needs a count from 1"},
        {{"version", "--plugin"}, 2, "error: --plugin needs a value"},
        {{"version", "--colour", "red"}, 2, "error: unknown argument --colour"},
        {{"run", "--colour", "red"}, 2, "(qvostrel-host run --help lists the options)"},
        {{"frobnicate"}, 2, "usage: qvostrel-host"},
        {{"version", "--plugin", (tmp.path() / "missing.so").string()}, 1, "error: cannot load plug-in "},
        // A loadable library that is not the plug-in.
        {{"version", "--plugin", "libm.so.6"}, 1, "error: plug-in libm.so.6 does not export qv_android_engine_plugin_v1"},
    };
    // Each malformed event of --input, refused before the plug-in is loaded.
    const char* const bad_events[] = {
        "5:key",            // no usage
        "5:key:40:1:1",     // a field too many
        "5:key:40:0",       // held no frame
        "5:key:40:7",       // held past the run's 10 frames
        "5:key:40:x",
        "x:key:40",         // no frame number
        "0:key:40",         // frames count from 1
        "11:key:40",        // past the run's 10 frames
        "5:key:0",          // no key
        "5:key:256",        // beyond the keyboard page
        "5:key:-4",
        "5:press:40",       // no such kind
        "5:tap:100",        // no y
        "5:tap:nan:100",
        "5:tap:100:inf",
        "5:tap:1920:100",   // outside the frame
        "5:tap:100:-1",
        "5:tap:1e2x:100",
        "5:tap:100:100:0",
        "5:mouse:left:100",      // no y
        "5:mouse:back:100:100",  // no such button
        "5:mouse:1:100:100",
        "5:mouse:left:100:1080",
        "5:mouse:right:100:100:6:1",
        "5:move:100",            // no y
        "5:move:1920:0",         // outside the frame
        "5:move:10:10:2",        // a move has no hold
        "5:wheel:0",             // no turn
        "5:wheel:nan",
        "5:wheel:101",
        "5:wheel:-1:2",          // a turn has no hold
        "5:wheel",
        "5:pad:-1",
        "5:pad:512",
        "5:pad:96:0",
        "5:stick:6:0.5",         // no such axis
        "5:stick:-1:0.5",
        "5:stick:0:1.5",         // beyond the axis' travel
        "5:stick:0:nan",
        "5:stick:0",
        "5:stick:0:0.5:7",
        "",                 // an empty event
    };
    std::vector<Case> input_cases;
    for (const char* event : bad_events) {
        input_cases.push_back({{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames", "10",
                                "--out", out, "--input", std::string("1:key:40,") + event + ",2:tap:10:10"},
                               2, std::string("error: --input: \"") + event + "\": "});
    }
    // The last event malformed, with a plug-in that cannot be loaded: the script is read first.
    input_cases.push_back({{"run", "--plugin", "/nonexistent.so", "--game", "g", "--save", "s", "--frames", "10",
                            "--out", out, "--input", "1:key:40,2:tap:10:10,3:key:4q"},
                           2, "error: --input: \"3:key:4q\": "});
    // Each error says what is wrong and what is expected.
    const std::pair<const char*, const char*> explained[] = {
        {"5:key:enter", "\"5:key:enter\": USAGE must be a USB HID keyboard usage from 1 to 255 (40 Enter, 41 Esc, "
                        "81 Down; docs/keys.md lists them), not \"enter\"\n"},
        {"50:key:40", "\"50:key:40\": frame 50 is past the run's last frame 10 (--frames)\n"},
        {"5:key:40:7", "\"5:key:40:7\": HOLD must be a count of frames from 1 to 6 (the run ends at frame 10), "
                       "not \"7\"\n"},
        {"5:press:40", "\"5:press:40\": no event kind \"press\"; expected key, tap, move, mouse, wheel, pad or "
                       "stick\n"},
        {"5:tap:100", "\"5:tap:100\": too few fields; expected FRAME:tap:X:Y[:HOLD]\n"},
        {"5:move:1:2:3", "\"5:move:1:2:3\": too many fields; expected FRAME:move:X:Y\n"},
        {"5:mouse:left:2000:5", "\"5:mouse:left:2000:5\": X must be a position from 0 to below 1920, not \"2000\"\n"},
        {"x:key:40", "\"x:key:40\": FRAME must be a frame number from 1 to 10, not \"x\"\n"},
    };
    for (const auto& [event, message] : explained) {
        input_cases.push_back({{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames", "10",
                                "--out", out, "--input", std::string("1:key:40, ") + event},
                               2, std::string("error: --input: ") + message});
    }
    // Options the engine could not read are refused before the plug-in is loaded.
    for (const char* text : {"{skip_intro:true}", "[1]", "\"x\"", ""}) {
        input_cases.push_back({{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames", "10",
                                "--out", out, "--options", text},
                               2, std::string("error: --options ")});
    }
    for (const Case& c : input_cases) {
        const Outcome o = run_host(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.message << " in " << o.output;
        // Refused before the plug-in is loaded: its versions are never printed.
        EXPECT_EQ(o.output.find("engine: "), std::string::npos) << o.output;
    }
    for (const Case& c : cases) {
        const Outcome o = run_host(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(Host, HelpListsTheOptionsTheInputEventsAndTheEnginesOptionKeys) {
    const std::vector<std::vector<std::string>> asks = {
        {"--help"}, {"-h"}, {"run", "--help"}, {"run", "--game", "g", "--help"}, {"version", "--help"}};
    for (const auto& args : asks) {
        const Outcome o = run_host(args);
        EXPECT_EQ(o.exit_code, 0) << args.back() << o.output;
        EXPECT_NE(o.output.find("usage: qvostrel-host "), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find("error"), std::string::npos) << o.output;
    }
    const Outcome o = run_host({"run", "--help"});
    for (const char* text : {"--game DIR", "--save DIR", "--frames N", "--out DIR", "--frame-every N  ",
                             "(default 30)", "--options JSON", "--fonts DIR", "--input EVENTS", "--plugin PATH",
                             "FRAME:key:USAGE[:HOLD]", "FRAME:tap:X:Y[:HOLD]", "FRAME:move:X:Y",
                             "FRAME:mouse:BUTTON:X:Y[:HOLD]", "FRAME:wheel:AMOUNT", "FRAME:pad:KEYCODE[:HOLD]",
                             "FRAME:stick:AXIS:VALUE[:HOLD]", "example: --input '", "\"DEMO\"", "\"UNLK\""})
        EXPECT_NE(o.output.find(text), std::string::npos) << text << " in " << o.output;
    // Every key the engine reads, from its own table.
    for (const qvostrel::CreateOptionInfo& option : qvostrel::kCreateOptions)
        EXPECT_NE(o.output.find("  " + std::string(option.name) + " "), std::string::npos) << option.name;
}

// What a run on a mistaken setting says, and what it leaves: a run that cannot start
// writes no output folder; a run on settings the engine would pass over warns.
TEST(Host, RunSaysWhatIsWrongInAUsersWords) {
    ostrel::testing::TempDir tmp("host-words");
    const fs::path game = tmp.path() / "game";
    ostrel::testing::place_sample_game(game, 0);
    const fs::path empty = tmp.path() / "empty";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        std::string game;
        std::vector<std::string> more;
        int exit_code;
        std::vector<std::string> messages;
    };
    const std::string e = empty.string();
    const Case cases[] = {
        {"unknown start scene", game.string(), {"--options", R"({"start_scene":"NOPE"})"}, 1,
         {"error: start failed: unknown start scene 'NOPE'; the game's scenes (number and name): 0 S000, 1 S001, "
          "2 S002, 3 FLOW,"}},
        {"no game data", e, {}, 1,
         {"error: no game data found in " + e + ": expected allscr.mrg and script_text.mrg in " + e + ", " + e +
          "/romfs or " + e + "/assets\n"}},
        {"no game folder", (tmp.path() / "nowhere").string(), {}, 1,
         {"error: no game folder " + (tmp.path() / "nowhere").string() + ": it does not exist or is not a folder"}},
        {"unknown option key", game.string(), {"--options", R"({"skip_intr":true, "start_scene":"0"})"}, 0,
         {"warning: --options: the engine reads no key \"skip_intr\"; it is ignored (the keys: language,"}},
        {"missing font folder", game.string(), {"--fonts", "/nonexistent"}, 0,
         {"warning: --fonts /nonexistent: no such folder"}},
        {"font folder without a font", game.string(), {"--fonts", e}, 0,
         {"warning: --fonts " + e + " holds none of the fonts the engine looks for (Konatu.ttf,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = tmp.path() / "out";
        fs::remove_all(out);
        std::vector<std::string> args{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", c.game, "--save",
                                      (tmp.path() / "save").string(), "--frames", "2", "--out", out.string()};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome o = run_host(args);
        EXPECT_EQ(o.exit_code, c.exit_code) << o.output;
        for (const std::string& m : c.messages)
            EXPECT_NE(o.output.find(m), std::string::npos) << m << " in " << o.output;
        EXPECT_EQ(fs::exists(out), c.exit_code == 0) << o.output;
    }
}

// A character no font draws is told once, with the fonts looked for; the system's CJK
// folder, the default of --fonts, draws the sample's Japanese.
TEST(Host, SaysOnceWhenTextHasNoFont) {
    ostrel::testing::TempDir tmp("host-fonts");
    const fs::path game = tmp.path() / "game";
    ostrel::testing::place_sample_game(game, 0);
    const fs::path empty = tmp.path() / "no-fonts";
    fs::create_directories(empty);
    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"run", "--plugin", OSTREL_PLUGIN_PATH, "--game", game.string(), "--save",
                                      (tmp.path() / "save").string(), "--frames", "90", "--frame-every", "90",
                                      "--out", (tmp.path() / "out").string(), "--options", R"({"start_scene":"MSGS"})"};
        args.insert(args.end(), more.begin(), more.end());
        return run_host(args);
    };
    const std::string warning = "no font draws U+";
    const Outcome bare = run({"--fonts", empty.string()});
    ASSERT_EQ(bare.exit_code, 0) << bare.output;
    const size_t at = bare.output.find(warning);
    ASSERT_NE(at, std::string::npos) << bare.output;
    EXPECT_EQ(bare.output.find(warning, at + 1), std::string::npos) << "said once: " << bare.output;
    EXPECT_NE(bare.output.find("no CJK fallback font was found (looked for a Noto Sans CJK font among the host's 0 "
                               "font files and for /system/fonts/NotoSansCJK-Regular.ttc"),
              std::string::npos)
        << bare.output;
    if (!fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        GTEST_SKIP() << "the system has no Noto CJK fonts to find";
    const Outcome found = run({});
    ASSERT_EQ(found.exit_code, 0) << found.output;
    EXPECT_EQ(found.output.find(warning), std::string::npos) << found.output;
}

// --input's events reach the plug-in before the tick of their frame, the releases
// before the tick after their hold, releases first; each kind as its input record.
TEST(Host, InputEventsReachTheSessionAtTheirFrames) {
    ostrel::testing::TempDir tmp("host-input");
    const fs::path out = tmp.path() / "out";
    const Outcome o = run_host({"run", "--plugin", OSTREL_FAKE_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames",
                                "10", "--out", out.string(), "--frame-every", "10", "--input",
                                "3:tap:816.5:761.75:1,1:key:40,3:key:81,4:key:40 , 10:key:41,"
                                "5:key:44:3,5:mouse:right:100:200.5:1,6:mouse:left:1919:1079:2,7:wheel:-2,"
                                "7:wheel:0.25,8:pad:96:2,8:stick:1:-0.75,9:stick:5:1:2,6:tap:5:6:4, 7:move:12.5:34"});
    ASSERT_EQ(o.exit_code, 0) << o.output;
    // [ticks run before it, kind, code, action, x, y, value, id]: kind 4 a key (action 1
    // pressed), 1 a touch (action 1 down, 0 up), 2 a mouse button (code 0 left, 1 right),
    // each press after a move of the pointer to its point (kind 10), 3 the wheel, 5 a
    // gamepad button, 6 a gamepad axis (released back to 0).
    const nlohmann::json expected = nlohmann::json::parse(R"([
        [0, 4, 40, 1, 0, 0, 0, 0],
        [1, 4, 40, 0, 0, 0, 0, 0],
        [2, 1, 0, 1, 816.5, 761.75, 0, 1], [2, 4, 81, 1, 0, 0, 0, 0],
        [3, 1, 0, 0, 816.5, 761.75, 0, 1], [3, 4, 81, 0, 0, 0, 0, 0], [3, 4, 40, 1, 0, 0, 0, 0],
        [4, 4, 40, 0, 0, 0, 0, 0], [4, 4, 44, 1, 0, 0, 0, 0], [4, 10, 0, 0, 100, 200.5, 0, 0],
        [4, 2, 1, 1, 100, 200.5, 0, 0],
        [5, 2, 1, 0, 100, 200.5, 0, 0], [5, 10, 0, 0, 1919, 1079, 0, 0], [5, 2, 0, 1, 1919, 1079, 0, 0],
        [5, 1, 0, 1, 5, 6, 0, 1],
        [6, 3, 0, 0, 0, 0, -2, 0], [6, 3, 0, 0, 0, 0, 0.25, 0], [6, 10, 0, 0, 12.5, 34, 0, 0],
        [7, 4, 44, 0, 0, 0, 0, 0], [7, 2, 0, 0, 1919, 1079, 0, 0],
        [7, 5, 96, 1, 0, 0, 0, 1], [7, 6, 1, 0, 0, 0, -0.75, 1],
        [8, 6, 1, 0, 0, 0, 0, 1], [8, 6, 5, 0, 0, 0, 1, 1],
        [9, 5, 96, 0, 0, 0, 0, 1], [9, 1, 0, 0, 5, 6, 0, 1], [9, 4, 41, 1, 0, 0, 0, 0]
    ])");
    EXPECT_EQ(read_json(out / "state.json"), (nlohmann::json{{"fake", true}, {"ticks", 10}, {"inputs", expected}}));
}

// A tap or a click without a hold stays down as long as a person's click, not one frame:
// the screens take a press let go within a few frames for a slip.
TEST(Host, TapsAndClicksLastAPersonsClickByDefault) {
    ostrel::testing::TempDir tmp("host-click");
    const fs::path out = tmp.path() / "out";
    const Outcome o = run_host({"run", "--plugin", OSTREL_FAKE_PLUGIN_PATH, "--game", "g", "--save", "s", "--frames",
                                "12", "--out", out.string(), "--frame-every", "12", "--input",
                                "2:tap:5:6,3:mouse:left:7:8,9:tap:1:2"});
    ASSERT_EQ(o.exit_code, 0) << o.output;
    // The last tap lands while the first is still down, so it is a second finger; its hold
    // is cut at the run's end, so it is never let go.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        [1, 1, 0, 1, 5, 6, 0, 1],
        [2, 10, 0, 0, 7, 8, 0, 0], [2, 2, 0, 1, 7, 8, 0, 0],
        [8, 1, 0, 1, 1, 2, 0, 2],
        [9, 1, 0, 0, 5, 6, 0, 1],
        [10, 2, 0, 0, 7, 8, 0, 0]
    ])");
    EXPECT_EQ(read_json(out / "state.json"), (nlohmann::json{{"fake", true}, {"ticks", 12}, {"inputs", expected}}));
}

// The red channel of every pixel of a frame written by the host, after checking its
// size and the other channels that the stand-in plug-in sets.
std::vector<int> frame_reds(const fs::path& path) {
    const Png png = read_png(path);
    std::vector<int> reds;
    EXPECT_EQ(png.width, 4u);
    EXPECT_EQ(png.height, 2u);
    for (uint32_t y = 0; y < png.height; ++y) {
        for (uint32_t x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.rgba[(y * png.width + x) * 4];
            EXPECT_EQ(p[1], x);
            EXPECT_EQ(p[2], y);
            EXPECT_EQ(p[3], 255);
            reds.push_back(p[0]);
        }
    }
    return reds;
}

std::vector<std::string> frame_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Host, SessionWritesFramesAudioAndState) {
    struct Case {
        const char* name;
        std::string env;
        std::string options;
        int frames;
        std::vector<std::string> more_args;
        int ticks;  // the engine may end earlier
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"lent frames", "", "{}", 40, {}, 40, {"frame_00030.png", "frame_00040.png"}},
        {"copied frames", "FAKE_PLUGIN_COPY_ONLY=1", "{}", 31, {}, 31, {"frame_00030.png", "frame_00031.png"}},
        {"engine ends early", "", R"({"end_after":10})", 40, {}, 10, {"frame_00010.png"}},
        {"every 20th frame", "", "{}", 45, {"--frame-every", "20"}, 45,
         {"frame_00020.png", "frame_00040.png", "frame_00045.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel::testing::TempDir tmp("host-session");
        const fs::path out = tmp.path() / "out";
        std::vector<std::string> args{"run", "--plugin", OSTREL_FAKE_PLUGIN_PATH, "--game", "g", "--save", "s",
                                      "--frames", std::to_string(c.frames), "--out", out.string(), "--options",
                                      c.options};
        args.insert(args.end(), c.more_args.begin(), c.more_args.end());
        const Outcome o = run_host(args, c.env);
        ASSERT_EQ(o.exit_code, 0) << o.output;
        EXPECT_NE(o.output.find("qvostrel_version: fake 1.0\n"), std::string::npos) << o.output;
        const bool ended = c.ticks < c.frames;
        EXPECT_EQ(o.output.find("event: request_exit {}\n") != std::string::npos, ended) << o.output;
        EXPECT_EQ(o.output.find("engine ended after " + std::to_string(c.ticks) + " frames\n") != std::string::npos,
                  ended)
            << o.output;

        ASSERT_EQ(frame_files(out / "frames"), c.files);
        for (const std::string& file : c.files) {
            const int tick = std::stoi(file.substr(6, 5));
            EXPECT_EQ(frame_reds(out / "frames" / file), std::vector<int>(8, tick)) << file;
        }

        const Wav wav = read_wav(out / "audio.wav");
        EXPECT_EQ(wav.channels, 2u);
        EXPECT_EQ(wav.sample_rate, 48000u);
        ASSERT_EQ(wav.samples.size(), static_cast<size_t>(c.ticks) * 800 * 2);
        // 800 stereo frames pulled after each tick.
        EXPECT_EQ(wav.samples.front(), 1);
        EXPECT_EQ(wav.samples[1600], 2);
        EXPECT_EQ(wav.samples.back(), c.ticks);

        EXPECT_EQ(read_json(out / "state.json"), (nlohmann::json{{"fake", true}, {"ticks", c.ticks}}));
    }
}

}  // namespace
