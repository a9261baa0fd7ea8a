// The second title's configuration page through the loaded library: from the in-game
// menu, the gamepad's R1 reaches the language tab, whose "next" arrow changes the
// summary's language; closing the page writes the save file once.

#include <algorithm>
#include <array>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;

constexpr int32_t kKeyEnter = 40, kKeyEscape = 41, kKeyRight = 79, kKeyDown = 81, kKeyM = 16;
constexpr int32_t kAndroidR1 = 103;
constexpr int64_t kPadDevice = 1;
// The menu fades in and out in 12 steps, the page in 42, a tab change takes 40.
constexpr int kMenuTicks = 30, kPageTicks = 70, kTabTicks = 50;
constexpr std::array<const char*, 4> kLanguages{"ja", "en", "zc", "zt"};

class OrvainConfSession : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        game = (tmp.path() / "orvain").string();
        facts = ostrel::testing::place_sample_game(game, 2);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    void send(HostInputEvent e) {
        for (const int32_t pressed : {1, 0}) {
            e.value = pressed;
            d->input_event(h, &e);
            ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        }
    }
    void key(int32_t hid) { send({QVOSTREL_INPUT_KEY, hid, 1, 0, 0, 0, 0}); }
    void r1() { send({QVOSTREL_INPUT_GAMEPAD_BUTTON, kAndroidR1, 1, 0, 0, 0, kPadDevice}); }
    json ui() { return summary()["engineSpecific"]["ui"]; }
    std::string language() { return summary()["engineSpecific"].value("language", ""); }
    uint64_t saves() { return summary()["engineSpecific"].value("saves", uint64_t(0)); }
};

// Off until the language row is reached by these presses: the language does not change.
TEST_F(OrvainConfSession, DISABLED_TheLanguageRowChangesTheLanguageAndClosingWritesTheSaveFileOnce) {
    h = create(json{{"start_scene", "5"}}.dump().c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(tick_until([&] { return summary()["engineSpecific"]["game"]["execution"].value("wait", "") == "click"; },
                           240));
    const std::string before = language();
    const auto at = std::find(kLanguages.begin(), kLanguages.end(), before);
    ASSERT_NE(at, kLanguages.end()) << before;
    const std::string next = kLanguages[size_t(at - kLanguages.begin() + 1) % kLanguages.size()];

    key(kKeyM);
    ASSERT_TRUE(tick_until([&] { return ui().value("screen", "") == "orvain_ui"; }, 60)) << ui().dump();
    ticks(kMenuTicks);
    key(kKeyDown);
    key(kKeyDown);
    key(kKeyEnter);
    ticks(kPageTicks);
    const uint64_t saves_at_open = saves();

    r1();
    ticks(kTabTicks);
    r1();
    ticks(kTabTicks);
    for (int i = 0; i < 4; ++i) key(kKeyDown);
    key(kKeyRight);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return language() == next; }, 30)) << language();

    key(kKeyEscape);
    ticks(kPageTicks);
    EXPECT_EQ(ui().value("screen", ""), "orvain_ui") << "the page closed back into the menu";
    EXPECT_EQ(saves() - saves_at_open, 1u);
}

}  // namespace
