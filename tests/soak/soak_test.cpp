// A long session of each sample game, played by random but valid input: keys, touches,
// the wheel and a gamepad, from a fixed seed, the frame read and the audio pulled at every
// tick as a host does. It must not crash, log no warning or error the input did not
// provoke, keep its size (nothing grows per line read, per save, per screen opened), give
// back what it held once destroyed, and leave a save file that parses and starts a new
// session.
//
// The length is OSTREL_SOAK_FRAMES ticks (by default 3,000, or 600 under the sanitizers,
// the length `make test` runs; `make soak` runs 60,000 in the dev build). The
// resident-size bounds hold only in a build without the address sanitizer: its
// quarantine keeps freed memory resident on purpose, so under it the run checks the
// crash, the log and the save alone. The size's growth is checked in runs longer than
// the frame it is compared with.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"
#include "testing/fixtures.hpp"

namespace soak_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::kPullFrames;
using ostrel::testing::e2e::PluginSession;

// A frame costs 15-20 ms of the processor, four fifths of it in the software GPU's
// drawing, which the sanitizers do not slow: 600 frames of the three sample games cost
// `make test` about a minute of processor time, and still meet the title, the game and
// the screens the input opens.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentBounds = false;
constexpr int kDefaultFrames = 600;
#else
constexpr bool kResidentBounds = true;
constexpr int kDefaultFrames = 3000;
#endif
// The resident size is compared with the one at this frame, when the screens, fonts,
// pictures, music and shaders of the sample games have been met once: a session keeps
// what it has met, up to its caches' bounds, and the random player meets the last of the
// sample's scenes (the second title's street) between frames 5,000 and 7,500. From here
// on nothing new is met, and what grows grows per line read, per save, per screen opened.
// The size at the first thousand frames is printed beside it.
constexpr int kFirstFrames = 1000;
constexpr int kSettledFrame = 10000;
// The sizes printed while a long run goes on, every this many frames.
constexpr int kReportEvery = 10000;
constexpr double kGrowthAllowed = 1.10;
// What a destroyed session may leave in the process beyond what it held before the first
// create: the software GPU's per-process state (20-24 MiB measured), made at the first
// create and kept with its display, which stays initialised for the next session.
constexpr uint64_t kLeftAfterDestroy = uint64_t(32) << 20;

int soak_frames() {
    const char* text = std::getenv("OSTREL_SOAK_FRAMES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultFrames;
}

// The process's anonymous resident memory (its heaps, stacks and the driver's storage).
// The file-backed rest is the libraries' code, the software GPU's compiler the most of
// it: shared with other processes and dropped by the kernel when memory runs short, so
// it comes and goes with the machine's load and says nothing of what the session holds.
uint64_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    uint64_t kib = 0;
    while (status >> word)
        if (word == "RssAnon:") {
            status >> kib;
            break;
        }
    return kib << 10;
}
double mib(uint64_t bytes) { return double(bytes) / double(1 << 20); }

// The warnings and errors the session logged, the lines themselves kept up to a bound (a
// long run that logs a line per frame must not grow the test's own memory).
struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    uint64_t count = 0;
};
void on_soak_log(void* user, int32_t level, const char*, const char* line) {
    if (level < QVOSTREL_LOG_WARN) return;
    auto* log = static_cast<LogLines*>(user);
    std::lock_guard guard(log->lock);
    ++log->count;
    if (log->lines.size() < 64) log->lines.push_back(fmt::format("{} {}", level == QVOSTREL_LOG_WARN ? "WARN" : "ERROR", line));
}

// The lines random input provokes by itself: skip mode held at a wait it does not pass
// (a choice, the end of a scene), which the engine reports once per stall.
bool provoked_by_input(const std::string& line) { return line.find("stuck at scene") != std::string::npos; }
// The lines of what the test games lack on purpose or have not got yet: they carry no
// bubble font, no system font file, no title movie, no choice parts and no English
// tea-time parts, and the first title's archive holds wave sounds where the title's
// music (id 2) is looked for.
bool lacked_by_the_sample(const std::string& line) {
    static constexpr std::array<std::string_view, 8> kLacks = {
        "no bubble font", "nintendo_udsg-r_std_003.bfttf: No such file", "bubble game font fallback: no usable font",
        "no font in ", "title movie: opening ", "SELECT_PARTS_JA not in allui", "TEATIME_PARTS_EN not in allui",
        "MPLY 2: sound 1 is not a stream sound"};
    return std::ranges::any_of(kLacks, [&](std::string_view lack) { return line.find(lack) != std::string::npos; });
}

// Random input of a player who presses anything: each kind held for a few frames and let
// go, at most one of each kind at a time.
class RandomPlayer {
public:
    explicit RandomPlayer(uint32_t seed) : rng_(seed) {}

    void step(const PluginDescriptor& d, PluginHandle* h) {
        // Keys of the keyboard map: arrows, confirm, cancel, the menu, the backlog, skip, auto
        // and the screens' letter keys.
        static constexpr std::array<int32_t, 24> kKeys = {82, 81, 80, 79, 40, 44, 41, 42, 5,  16, 11, 13,
                                                          23, 28, 18, 19, 26, 22, 4,  7,  24, 12, 14, 224};
        // Android key codes of the pad: the d-pad, A, B, X, Y, the shoulders and triggers,
        // the sticks' buttons, start and select.
        static constexpr std::array<int32_t, 16> kPadButtons = {19, 20, 21, 22, 96, 97, 99, 100,
                                                                102, 103, 104, 105, 106, 107, 108, 109};
        if (key_ && --key_left_ == 0) send(d, h, {QVOSTREL_INPUT_KEY, key_, 0, 0, 0, 0, 0}), key_ = 0;
        if (pad_ && --pad_left_ == 0) send(d, h, {QVOSTREL_INPUT_GAMEPAD_BUTTON, pad_, 0, 0, 0, 0, kPad}), pad_ = 0;
        if (axis_ >= 0 && --axis_left_ == 0)
            send(d, h, {QVOSTREL_INPUT_GAMEPAD_AXIS, axis_, 0, 0, 0, 0.0f, kPad}), axis_ = -1;
        if (touch_left_ > 0) {
            if (--touch_left_ == 0) {
                send(d, h, {QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_UP, x_, y_, 0, touch_id_});
            } else if (chance(4)) {
                x_ = std::clamp(x_ + float(between(-40, 40)), 0.0f, 1919.0f);
                y_ = std::clamp(y_ + float(between(-40, 40)), 0.0f, 1079.0f);
                send(d, h, {QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_MOVE, x_, y_, 0, touch_id_});
            }
        }
        if (!chance(6)) return;
        switch (between(0, 9)) {
            case 0: case 1: case 2: case 3:
                if (key_) break;
                key_ = kKeys[size_t(between(0, int(kKeys.size()) - 1))];
                key_left_ = between(1, 12);
                send(d, h, {QVOSTREL_INPUT_KEY, key_, 1, 0, 0, 0, 0});
                break;
            case 4: case 5:
                if (touch_left_ > 0) break;
                x_ = float(between(0, 1919));
                y_ = float(between(0, 1079));
                touch_left_ = between(1, 24);
                send(d, h, {QVOSTREL_INPUT_TOUCH, 0, QVOSTREL_TOUCH_DOWN, x_, y_, 0, ++touch_id_});
                break;
            case 6:
                send(d, h, {QVOSTREL_INPUT_SCROLL, 0, 0, 960, 540, chance(2) ? 1.0f : -1.0f, 0});
                break;
            case 7: case 8:
                if (pad_) break;
                pad_ = kPadButtons[size_t(between(0, int(kPadButtons.size()) - 1))];
                pad_left_ = between(1, 10);
                send(d, h, {QVOSTREL_INPUT_GAMEPAD_BUTTON, pad_, 1, 0, 0, 0, kPad});
                break;
            default:
                if (axis_ >= 0) break;
                axis_ = between(0, 5);
                axis_left_ = between(2, 30);
                send(d, h, {QVOSTREL_INPUT_GAMEPAD_AXIS, axis_, 0, 0, 0, float(between(-100, 100)) / 100.0f, kPad});
                break;
        }
    }

private:
    static constexpr int64_t kPad = 7;
    static void send(const PluginDescriptor& d, PluginHandle* h, const HostInputEvent& e) { d.input_event(h, &e); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int one_in) { return between(1, one_in) == 1; }

    std::mt19937 rng_;
    int32_t key_ = 0, pad_ = 0, axis_ = -1;
    int key_left_ = 0, pad_left_ = 0, axis_left_ = 0, touch_left_ = 0;
    int64_t touch_id_ = 0;
    float x_ = 0, y_ = 0;
};

class Soak : public PluginSession, public ::testing::WithParamInterface<unsigned> {
protected:
    PluginHandle* create_logged() {
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        const std::string options = small_frames(json::object());
        p.options_json = options.c_str();
        p.sample_rate = 48000;
        p.text_scale = 1.0f;
        HostCallbacks cb{&log, on_soak_log, nullptr, {}};
        return d->create(&p, &cb);
    }
    // The lines of the log and of the state document's lists that input did not provoke.
    std::vector<std::string> unprovoked(const json& state) {
        std::vector<std::string> out;
        {
            std::lock_guard guard(log.lock);
            for (const std::string& line : log.lines)
                if (!provoked_by_input(line) && !lacked_by_the_sample(line)) out.push_back(line);
        }
        for (const char* list : {"warningLines", "errorLines"})
            for (const json& line : state["engineSpecific"].value(list, json::array()))
                if (line.is_string() && !provoked_by_input(line) && !lacked_by_the_sample(line))
                    out.push_back(std::string(list) + ": " + line.dump());
        return out;
    }
    LogLines log;
};

TEST_P(Soak, PlaysLongKeepsItsSizeAndLeavesASaveThatStarts) {
    const unsigned variant = GetParam();
    game = (tmp.path() / std::string(ostrel::testing::sample_game_folder_name(variant))).string();
    ostrel::testing::place_sample_game(game, variant);
    const int frames = soak_frames();
    const uint64_t before_create = resident_bytes();

    h = create_logged();
    ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    RandomPlayer player(0x50a4u + variant);
    std::vector<int16_t> audio(size_t(kPullFrames) * 2);
    uint64_t first = 0, settled = 0, most = 0, frames_seen = 0, picture = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        player.step(*d, h);
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << "frame " << frame << ": " << error();
        FrameView view{};
        if (d->acquire_frame(h, &view) == 1) {
            ++frames_seen;
            // A host reads the lent pixels: one row in 16 is touched.
            for (int32_t y = 0; y < view.height; y += 16) picture += view.pixels[size_t(y) * size_t(view.stride)];
        }
        d->audio_pull(h, audio.data(), nullptr, kPullFrames);
        if (frame == kFirstFrames) first = resident_bytes();
        if (frame == kSettledFrame) settled = resident_bytes();
        if (frame > kSettledFrame) most = std::max(most, resident_bytes());
        if (frame % kReportEvery == 0) {
            std::printf("frame %d: %.0f MiB anonymous resident\n", frame, mib(resident_bytes()));
            std::fflush(stdout);
        }
    }
    EXPECT_EQ(frames_seen, uint64_t(frames)) << "pixels summed " << picture;
    const json state = summary();
    EXPECT_EQ(unprovoked(state), std::vector<std::string>{}) << log.count << " warning and error lines in all";
    const uint64_t at_end = resident_bytes();
    ASSERT_EQ(d->flush_save(h), 0) << error();
    d->destroy(h);
    h = nullptr;
    const uint64_t after_destroy = resident_bytes();
    std::printf("anonymous resident: %.0f MiB before create, %.0f MiB at frame %d, %.0f MiB at frame %d, up to %.0f MiB "
                "after, %.0f MiB at frame %d, %.0f MiB after destroy\n",
                mib(before_create), mib(first), kFirstFrames, mib(settled), kSettledFrame, mib(most), mib(at_end), frames,
                mib(after_destroy));
    if (kResidentBounds && frames > kSettledFrame) {
        EXPECT_LE(double(most), double(settled) * kGrowthAllowed)
            << mib(settled) << " MiB at frame " << kSettledFrame << ", up to " << mib(most) << " MiB after";
    }
    if (kResidentBounds) {
        EXPECT_LE(after_destroy, before_create + kLeftAfterDestroy)
            << mib(before_create) << " MiB before create, " << mib(after_destroy) << " MiB after destroy";
    }

    // The save file parses, and a new session starts on it and runs.
    const std::vector<uint8_t> bytes = ostrel::testing::read_file(std::filesystem::path(save) / "savedata000");
    std::vector<char> out(1 << 20);
    const std::string options = json{{"game_root", game}}.dump();
    ASSERT_EQ(d->inspect_savedata(bytes.data(), bytes.size(), options.c_str(), out.data(), out.size()), 1)
        << d->last_error(nullptr);
    EXPECT_TRUE(json::parse(out.data(), nullptr, false).is_object());
    h = create_logged();
    ASSERT_NE(h, nullptr) << d->last_error(nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    for (int frame = 1; frame <= 60; ++frame) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1) << "frame " << frame << ": " << error();
    EXPECT_EQ(unprovoked(summary()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Title, Soak, ::testing::Values(0u, 1u, 2u), [](const ::testing::TestParamInfo<unsigned>& info) {
    return std::string(ostrel::testing::sample_game_folder_name(info.param));
});

}  // namespace
}  // namespace soak_test
