// The second title's CG gallery through the loaded library, on the orvain sample after
// its unlock scene: the title's extras open the gallery as "orvain_ui" with nothing
// under it; the red picture of cell 2 fills the frame once opened; Escape leaves the
// picture and then the gallery for the title.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/gpu_model.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_cg_session_test {
namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::OrvainPluginSession;
using Rgba = std::array<uint8_t, 4>;

constexpr int32_t kKeyEnter = 40, kKeyEscape = 41, kKeyRight = 79, kKeyDown = 81, kKeyUp = 82;
// The title's main menu sheet in its part set.
constexpr uint32_t kMainMenuSheet = 2;

class OrvainCgSession : public OrvainPluginSession {
protected:
    // The frame's pixels within 3 per channel of a colour as the sRGB frame shows it, in
    // the middle third of the frame.
    size_t central_pixels_of(const Rgba& linear) {
        Rgba c = linear;
        for (size_t i = 0; i < 3; ++i) c[i] = ostrel::testing::srgb_byte(c[i] / 255.0);
        const Picture p = copy_picture();
        size_t n = 0;
        for (int32_t y = p.height / 3; y < 2 * p.height / 3; ++y)
            for (int32_t x = p.width / 3; x < 2 * p.width / 3; ++x) {
                const size_t i = (size_t(y) * size_t(p.width) + size_t(x)) * 4;
                bool near = true;
                for (size_t k = 0; k < 3; ++k) near = near && std::abs(int(p.rgba[i + k]) - int(c[k])) <= 3;
                n += near;
            }
        return n;
    }
};

TEST_F(OrvainCgSession, TheExtrasOpenTheGalleryWhosePictureFillsTheFrameAndEscapeLeavesTwice) {
    // The unlock scene sets every unlock flag; the flags outlive the session.
    start(json{{"start_scene", "UNLK"}});
    ASSERT_TRUE(tick_until([&] { return summary()["execution"]["phase"] != "running"; }, 120));
    ASSERT_EQ(d->flush_save(h), 0) << error();

    start(json{{"skip_intro", true}});
    const Rgba sheet = ostrel::testing::orvain_title_part_colour(kMainMenuSheet);
    ASSERT_TRUE(tick_until([&] { return central_pixels_of(sheet) > 0 || screen() != "title"; }, 300)) << ui().dump();
    ticks(100);  // the menu takes input once the title has faded in
    // Up wraps to the extras; their second row is the gallery.
    key(kKeyUp);
    key(kKeyEnter);
    ticks(90);
    key(kKeyDown);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return screen() == "orvain_ui"; }, 300)) << ui().dump();
    EXPECT_TRUE(ui()["stack"].empty()) << ui().dump();
    ticks(70);  // the page fades in

    const auto& red = ostrel::testing::kOrvainCgSamplePictures[0];
    ASSERT_EQ(red.cell, 2u);
    EXPECT_EQ(central_pixels_of(red.colour), 0u);
    key(kKeyRight);
    key(kKeyRight);
    key(kKeyEnter);
    ticks(60);  // the picture fades in
    // The whole middle third is the picture's colour.
    const Picture p = copy_picture();
    ASSERT_GT(p.width, 0);
    const size_t middle = size_t(2 * p.width / 3 - p.width / 3) * size_t(2 * p.height / 3 - p.height / 3);
    EXPECT_EQ(central_pixels_of(red.colour), middle);

    key(kKeyEscape);
    ticks(60);
    EXPECT_EQ(screen(), "orvain_ui");
    EXPECT_EQ(central_pixels_of(red.colour), 0u);
    key(kKeyEscape);
    ASSERT_TRUE(tick_until([&] { return screen() == "title"; }, 120)) << ui().dump();
}

}  // namespace
}  // namespace orvain_cg_session_test
