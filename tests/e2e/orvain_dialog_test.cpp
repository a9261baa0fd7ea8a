// The second title's quick save and quick-load question through the loaded library: the
// start key writes the quick slot, select asks over the game, the answer loads the slot
// or leaves the story where it is.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "savedata/layout.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_ui_parts.hpp"
#include "tests/e2e/plugin_session.hpp"

namespace orvain_dialog_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::savedata::kSecondTitleLayout;
using ostrel::testing::e2e::OrvainPluginSession;
using Rgba = std::array<uint8_t, 4>;

// The dialog's box: 960 x 400 texels drawn at their size from (480, 337) of the canvas;
// a point left of its message, buttons and the slot's picture.
constexpr const char* kBoxPart = "orvain_dialog_box";
constexpr std::array<int, 2> kBoxProbe{520, 370};
constexpr int32_t kKeyStart = 12, kKeySelect = 24, kKeyEnter = 40, kKeyEscape = 41, kKeyDown = 81;

class OrvainDialogSession : public OrvainPluginSession {
protected:
    // A session of the second title's sample at the click wait of numbered scene 5.
    void start_at_scene_5() {
        ASSERT_NO_FATAL_FAILURE(start(json{{"start_scene", "5"}}));
        ticks(2);
        ASSERT_EQ(summary()["execution"]["phase"], "waiting");
    }
    void step() override {
        ASSERT_NO_FATAL_FAILURE(OrvainPluginSession::step());
        // The second title's boxes are not the first title's pop-up.
        ASSERT_FALSE(ui().value("popupActive", true));
    }
    uint64_t pc() { return summary()["pc"]; }
    // The frame's pixel at (x, y) of the 1920 x 1080 canvas, and a part's texel as the
    // sRGB frame shows it.
    static Rgba pixel(const Picture& p, int x, int y) {
        const size_t px = size_t(int64_t(x) * p.width / 1920), py = size_t(int64_t(y) * p.height / 1080);
        const uint8_t* at = p.rgba.data() + (py * size_t(p.width) + px) * 4;
        return {at[0], at[1], at[2], at[3]};
    }
    static Rgba part(std::string_view name, uint32_t x, uint32_t y) {
        Rgba c = ostrel::testing::sample_part_texel(2, "ja", name, x, y);
        for (size_t i = 0; i < 3; ++i) c[i] = ostrel::testing::srgb_byte(c[i] / 255.0);
        return c;
    }
    static bool near(const Rgba& a, const Rgba& b) {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(int(a[i]) - int(b[i])) > 3) return false;
        return true;
    }
    static std::string text(const Rgba& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    }
    // Select opens the question over the game screen.
    void ask_quick_load() {
        key(kKeySelect);
        ASSERT_TRUE(tick_until([&] { return ui()["screen"] == "orvain_ui"; }, 30)) << ui().dump();
        EXPECT_EQ(ui()["stack"], json::array({"game"}));
    }
};

TEST_F(OrvainDialogSession, TheStartKeySavesAndSelectAsksToLoadTheQuickSlot) {
    start_at_scene_5();
    const uint64_t saved_pc = pc();
    const json saved_scene = summary()["engineSpecific"]["sceneIndex"];
    key(kKeyStart);
    ASSERT_EQ(d->flush_save(h), 0) << error();
    const std::vector<uint8_t> bytes = ostrel::testing::read_file(fs::path(save) / "savedata000");
    const uint64_t record = kSecondTitleLayout.slot_offset(kSecondTitleLayout.quick_slot);
    ASSERT_GT(bytes.size(), record + 1);
    EXPECT_EQ(int16_t(bytes[record] | (bytes[record + 1] << 8)), ostrel::savedata::kFamilyTagSecondTitle);

    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return pc() != saved_pc; }));

    ask_quick_load();
    ticks(60);  // the box fades in
    const Picture p = copy_picture();
    ASSERT_FALSE(p.rgba.empty());
    // The box's own colour, left of its message, buttons and the slot's picture.
    EXPECT_TRUE(near(pixel(p, kBoxProbe[0], kBoxProbe[1]), part(kBoxPart, 4, 4)))
        << text(pixel(p, kBoxProbe[0], kBoxProbe[1]));

    key(kKeyDown);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return ui()["screen"] == "game"; }, 60)) << ui().dump();
    // The loaded position runs its message command again and waits where it was saved.
    EXPECT_TRUE(tick_until([&] { return pc() == saved_pc; }, 30)) << pc();
    EXPECT_EQ(summary()["engineSpecific"]["sceneIndex"], saved_scene);
}

TEST_F(OrvainDialogSession, EscapeDeclinesAndTheStoryStaysWhereItIs) {
    run_headless();  // reads no pixels
    start_at_scene_5();
    const uint64_t saved_pc = pc();
    key(kKeyStart);
    key(kKeyEnter);
    ASSERT_TRUE(tick_until([&] { return pc() != saved_pc; }));
    const uint64_t moved_pc = pc();

    ask_quick_load();
    ticks(30);
    key(kKeyEscape);
    ASSERT_TRUE(tick_until([&] { return ui()["screen"] == "game"; }, 60)) << ui().dump();
    EXPECT_EQ(pc(), moved_pc);
    EXPECT_EQ(ui()["stack"], json::array());
}

}  // namespace
}  // namespace orvain_dialog_test
