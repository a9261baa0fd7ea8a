// A game folder whose files change under a running session: the session goes on or
// faults with a text that names the damage; the host's process is never taken down.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace {

namespace fs = std::filesystem;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

class GameFilesChanged : public HeadlessSession<PluginSession> {};

TEST_F(GameFilesChanged, ArchivesCutShortWhileTheGameRunsFailTheirReadsOnly) {
    h = create(small_frames({{"start_scene", "STAGE"}}).c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(d->start(h), 0) << error();
    // Every data file of every archive, and the sound archive, cut to one sector under
    // the open session: the stage's later pictures, the screens' parts and their sounds
    // lie past the new ends.
    size_t cut = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game))
        if ((entry.path().extension() == ".mrg" || entry.path().extension() == ".bfsar") && entry.file_size() > 2048) {
            fs::resize_file(entry.path(), 2048);
            ++cut;
        }
    ASSERT_GT(cut, 0u);
    int faulted_at = -1;
    for (int i = 0; i < 240 && faulted_at < 0; ++i) {
        if (i == 120) {
            // The menu opens over the stage (key M) and loads its parts.
            HostInputEvent m{QVOSTREL_INPUT_KEY, 16, 1, 0, 0, 0, 0};
            d->input_event(h, &m);
            m.action = 0;
            d->input_event(h, &m);
        }
        if (d->tick(h, 1.0 / 60.0) < 0) faulted_at = i;
    }
    const std::string damage = "is damaged or was changed while the game ran";
    if (faulted_at >= 0) {
        EXPECT_NE(error().find(damage), std::string::npos) << error();
    }
    // The reads past the new ends were made, and each named the damaged file.
    bool logged = false;
    for (const auto& [level, line] : events.logs) logged = logged || line.find(damage) != std::string::npos;
    EXPECT_TRUE(logged || faulted_at >= 0);
    // The session still answers its host.
    EXPECT_TRUE(summary().is_object());
}

}  // namespace
