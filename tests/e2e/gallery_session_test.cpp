// The gallery through the loaded library: a save with the whole gallery open, the
// extras reached from the title by keys, and a one-image group tapped open in the CG viewer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace {

using json = nlohmann::json;
using ostrel::testing::e2e::PluginSession;

class FlowchartGallerySession : public PluginSession {
protected:
    // A save whose first flag set has bit 485 (the prologue played) and whose second has
    // bits 1 and 557 (the whole gallery open). G000 lies at byte 108, a G word is two
    // bytes, low byte first.
    void write_progress_save() {
        h = create();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
        ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        ASSERT_EQ(d->flush_save(h), 0) << error();
        d->destroy(h);
        h = nullptr;
        const auto file = std::filesystem::path(save) / "savedata000";
        std::vector<uint8_t> bytes = ostrel::testing::read_file(file);
        const auto set_bit = [&](size_t g, unsigned bit) {
            bytes.at(108 + 2 * g + bit / 8) |= uint8_t(1u << (bit % 8));
        };
        set_bit(140, 5);   // bit 485 of the first set
        set_bit(300, 1);   // bit 1 of the second set
        set_bit(334, 13);  // bit 557 of the second set
        ostrel::testing::write_file(file, bytes);
    }
    void key(int32_t usage) {
        for (const int32_t pressed : {1, 0}) {
            HostInputEvent e{QVOSTREL_INPUT_KEY, usage, pressed, 0, 0, 0, 0};
            d->input_event(h, &e);
            ASSERT_EQ(d->tick(h, 1.0 / 60.0), 1);
        }
    }
    std::string screen() { return summary()["engineSpecific"]["ui"].value("screen", ""); }
    // Ticks until the screen shows, then two seconds for its fade-in (the title's takes
    // 84 frames), so input reaches it.
    bool reach(const std::string& name) {
        if (!tick_until([&] { return screen() == name; }, 240)) return false;
        for (int i = 0; i < 120; ++i)
            if (d->tick(h, 1.0 / 60.0) < 0) return false;
        return screen() == name;
    }

    static constexpr int32_t kEnter = 0x28, kDown = 0x51;
};

TEST_F(FlowchartGallerySession, TheGalleryTabReachesTheGalleryAndItsFirstGroupTheViewer) {
    write_progress_save();
    h = create(json{{"skip_intro", true}}.dump().c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    ASSERT_TRUE(reach("title"));
    // No slot is used: new game (focused), load, configuration, extras. The extras open
    // on the gallery.
    for (int i = 0; i < 3; ++i) key(kDown);
    key(kEnter);
    ASSERT_TRUE(reach("gallery")) << screen();
    // A tap on its first group (row 0: one image), the list's first cell.
    tap(392 + 115, 109 + 65);
    EXPECT_TRUE(reach("cg_view")) << screen();
}

}  // namespace
