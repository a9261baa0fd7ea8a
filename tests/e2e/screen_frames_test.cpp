// The screens in the frames a host takes: the sample games' parts give every part and
// cell a colour of its own, so a pixel tells which part and which cell the screens drew
// there. The title after its fade-in, the in-game menu opened by its key, and the
// quick-load question with the quick slot's picture.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/frame_probe.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace screen_frames_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::sample_part_texel;
using ostrel::testing::e2e::PluginSession;
using ostrel::testing::e2e::Rgba;

constexpr int32_t kKeyM = 16;

class ScreenFrames : public PluginSession {
protected:
    std::string screen() { return summary()["engineSpecific"]["ui"].value("screen", ""); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
    }
    Rgba pixel(const Picture& p, int x, int y) { return ostrel::testing::e2e::frame_pixel(p, x, y); }
    static Rgba part(std::string_view name, uint32_t x, uint32_t y) {
        return ostrel::testing::e2e::shown_part_texel(name, x, y);
    }
    static bool near(const Rgba& a, const Rgba& b) { return ostrel::testing::e2e::near_colour(a, b); }
    // Writes a save with the prologue played (G140 bit 5: node 485), so that a start
    // with skip_intro shows the title.
    void write_prologue_save() {
        h = create(small_frames(json::object()).c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        ticks(1);
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
        const auto file = std::filesystem::path(save) / "savedata000";
        std::vector<uint8_t> bytes = ostrel::testing::read_file(file);
        bytes.at(108 + 2 * 140) |= uint8_t(1u << 5);
        ostrel::testing::write_file(file, bytes);
    }
    static std::string text(const Rgba& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    }
};

TEST_F(ScreenFrames, TheTitleShowsItsBackgroundLogoAndFocusedItem) {
    // A save with the prologue played: skip_intro starts on the title.
    ASSERT_NO_FATAL_FAILURE(write_prologue_save());
    h = create(small_frames(json{{"skip_intro", true}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 240));
    ticks(150);  // the title's fade-in
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());

    // G002 is 0: the first background, in a corner nothing else covers.
    EXPECT_TRUE(near(pixel(p, 1800, 1000), part("title_bg1", 4, 4))) << text(pixel(p, 1800, 1000));
    // The logo's first band, (680, 72) 560 x 285 from its first 285 rows.
    EXPECT_TRUE(near(pixel(p, 960, 200), part("title_titlelog", 280, 128))) << text(pixel(p, 960, 200));
    // No slot is used: four items from y 753, 56 apart; the first focused (its cell 312
    // to the right), which its glow copies can only brighten; the second plain.
    const Rgba focused = part("titlemenu", 24 + 312 + 148, 24 + 36);
    const Rgba shown = pixel(p, 816 + 148, 753 + 36);
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(int(shown[i]) + 3, int(focused[i])) << text(shown) << " " << text(focused);
    EXPECT_FALSE(near(shown, part("titlemenu", 24 + 148, 24 + 36))) << "the focused item shows its focused cell";
    const int second_y = int((23.22963f + 312.35553f) * 2.4107144f) + 36;
    EXPECT_TRUE(near(pixel(p, 816 + 148, second_y), part("titlemenu", 24 + 148, 112 + 36)))
        << text(pixel(p, 816 + 148, second_y));
}

TEST_F(ScreenFrames, TheMenuKeyOpensTheMenuPageOverTheGame) {
    h = create(small_frames(json{{"start_scene", "5"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ticks(2);
    for (const int32_t pressed : {1, 0}) {
        HostInputEvent e{QVOSTREL_INPUT_KEY, kKeyM, pressed, 0, 0, 0, 0};
        d->input_event(h, &e);
        ticks(1);
    }
    ASSERT_TRUE(tick_until([&] { return screen() == "menu"; }, 120)) << screen();
    ticks(90);  // the menu's fade
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    EXPECT_TRUE(near(pixel(p, 200, 900), part("menu_window", 4, 900))) << text(pixel(p, 200, 900));
    // Button 4 (return to the title) at (80, 405), 224 x 88, in its plain cell.
    EXPECT_TRUE(near(pixel(p, 192, 449), part("menu_btn_ja", 24 + 112, 24 + 104 * 4 + 44)))
        << text(pixel(p, 192, 449));
}

TEST_F(ScreenFrames, TheQuickLoadQuestionShowsItsBoxButtonsAndTheSlotsPicture) {
    h = create(small_frames(json{{"start_scene", "5"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ticks(2);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_SAVE, 0), 0) << error();
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_QUICK_LOAD, 0), 0) << error();
    ASSERT_TRUE(tick_until([&] { return screen() == "confirm"; }, 60)) << screen();
    ticks(60);  // the box opens
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    EXPECT_TRUE(near(pixel(p, 600, 700), part("dialog_win", 4, 4))) << text(pixel(p, 600, 700));
    // Yes at x 990 (sprite row 0), No at x 756 (row 67), both from y 630.3: each shows
    // its plain or its focused cell.
    const struct {
        int x;
        uint32_t row;
    } buttons[] = {{990, 0}, {756, 67}};
    for (const auto& b : buttons) {
        const Rgba at = pixel(p, b.x + 108, 658);
        const bool plain = near(at, part("dialog_btn_ja", 224 + 108, b.row + 28));
        const bool focused = near(at, part("dialog_btn_ja", 108, b.row + 135 + 28));
        EXPECT_TRUE(plain || focused) << b.x << ": " << text(at);
    }
    // The quick slot's picture sits in a black frame.
    EXPECT_TRUE(near(pixel(p, 854, 484), Rgba{0, 0, 0, 255})) << text(pixel(p, 854, 484));
}

TEST_F(ScreenFrames, TheSaveScreenShowsTheFirstTilesDateDigits) {
    h = create(small_frames(json{{"start_scene", "5"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ticks(2);
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_SAVE_SLOT, 0), 0) << error();
    ticks(2);
    // The menu by its key, then its first item (save) by confirm.
    constexpr int32_t kKeyEnter = 40;
    for (const int32_t usage : {kKeyM, kKeyEnter}) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ticks(1);
        }
        if (usage == kKeyM) {
            ASSERT_TRUE(tick_until([&] { return screen() == "menu"; }, 120)) << screen();
        }
    }
    ASSERT_TRUE(tick_until([&] { return screen() == "save"; }, 120)) << screen();
    ticks(60);  // the screen's fade-in
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    // Saving lists the free slot first, then slot 0: its tile is the second row, from
    // y 315.0008. The year's first digit (2 in this millennium) sits at x 401.00104 +
    // 3 x 118 and y + 60, in the digit's own cell (24 x 32 from 16 + 32 d).
    const int x = int(401.00104f + 3 * 118.0f) + 12, y = int(89.00116f + 225.99965f + 60.0f) + 16;
    const Rgba two = part("savedate_number", 16 + 32 * 2 + 12, 32);
    EXPECT_TRUE(near(pixel(p, x, y), two)) << text(pixel(p, x, y));
    EXPECT_FALSE(near(pixel(p, x, y - 226), two)) << text(pixel(p, x, y - 226));
}

TEST_F(ScreenFrames, TheConfigurationOpenedFromTheMenuShowsItsValueDigits) {
    constexpr int32_t kKeyDown = 81, kKeyEnter = 40;
    h = create(small_frames(json{{"start_scene", "5"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ticks(2);
    const auto key = [&](int32_t usage) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ticks(1);
        }
    };
    key(kKeyM);
    ASSERT_TRUE(tick_until([&] { return screen() == "menu"; }, 120)) << screen();
    ticks(60);  // the menu's fade
    key(kKeyDown);  // the menu's third button: the configuration
    key(kKeyDown);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "config"; }, 120)) << screen();
    ticks(60);  // the screen and its first page fade in
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    // The first page's first value, its right digit at x 1350 on row 131.5 of 448: one of
    // the ten digit cells, whatever the value.
    const Rgba at = pixel(p, 1350 + 12, int(131.5f * 1080.0f / 448.0f) + 16);
    bool digit = false;
    for (uint32_t n = 0; n < 10; ++n) digit = digit || near(at, part("config_number_ja", 2 + 32 * n + 12, 16));
    EXPECT_TRUE(digit) << text(at);
}

TEST_F(ScreenFrames, TheTitlesExtrasItemOpensTheGalleryUnderItsTitle) {
    // A save with the prologue played starts on the title; with no slot used its fourth
    // item, the extras, opens the gallery.
    ASSERT_NO_FATAL_FAILURE(write_prologue_save());
    h = create(small_frames(json{{"skip_intro", true}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 240));
    ticks(150);  // the title's menu fades in
    constexpr int32_t kKeyEnter = 40, kKeyDown = 81;
    for (const int32_t usage : {kKeyDown, kKeyDown, kKeyDown, kKeyEnter})
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ticks(1);
        }
    ASSERT_TRUE(tick_until([&] { return screen() == "gallery"; }, 240)) << screen();
    ticks(90);  // the gallery's fade-in
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    // "cg_title" at (64, 0), at its own size.
    EXPECT_TRUE(near(pixel(p, 68, 4), part("cg_title", 4, 4))) << text(pixel(p, 68, 4));
}

// From the title's extras, the music room's background and then the endings screen's
// first icon, unseen on a fresh save.
TEST_F(ScreenFrames, TheMusicRoomAndTheEndingsShowTheirParts) {
    constexpr int32_t kEnter = 0x28, kDown = 0x51;
    const auto key = [&](int32_t usage) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ticks(1);
        }
    };
    const auto reach = [&](const std::string& name) {
        if (!tick_until([&] { return screen() == name; }, 240)) return false;
        ticks(120);  // its fade-in
        return screen() == name;
    };
    // A save with the prologue played (G140 bit 5) starts on the title.
    ASSERT_NO_FATAL_FAILURE(write_prologue_save());
    h = create(small_frames(json{{"skip_intro", true}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(reach("title"));
    // New game, load, configuration, extras; the extras open on the gallery with the
    // tab column focused; the music room is the next tab, the endings three further.
    for (int i = 0; i < 3; ++i) key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("gallery")) << screen();
    key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("music")) << screen();
    Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    // The background at (392, 106), left of the rows' lines and titles.
    EXPECT_TRUE(near(pixel(p, 400, 140), part("music_soundbg", 8, 34))) << text(pixel(p, 400, 140));

    for (int i = 0; i < 3; ++i) key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("endings")) << screen();
    p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    EXPECT_TRUE(near(pixel(p, 440, 150), part("ending_icon_non", 24, 30))) << text(pixel(p, 440, 150));
}

}  // namespace
}  // namespace screen_frames_test
