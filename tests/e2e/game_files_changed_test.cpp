// A game folder whose files change under a running session: the session goes on or
// faults with a text that names the damage; the host's process is never taken down, and
// a host that reads no log learns the damage from the state document.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

class GameFilesChanged : public HeadlessSession<PluginSession> {};

// Both titles: the first at its stage scene, the second at its story's first scene;
// after 120 frames the menu (key M) opens over the game and loads its parts.
TEST_F(GameFilesChanged, ArchivesCutShortWhileTheGameRunsFailTheirReadsOnly) {
    struct Title {
        int variant;
        const char* folder;
        const char* start_scene;
    };
    for (const Title& title : {Title{0, "game", "STAGE"}, Title{2, "orvain", "5"}}) {
        SCOPED_TRACE(title.folder);
        game = (tmp.path() / title.folder).string();
        facts = ostrel::testing::place_sample_game(game, title.variant);
        events = {};
        start_small({{"start_scene", title.start_scene}});
        // Every data file of every archive, and the sound archive, cut to one sector under
        // the open session: the stage's later pictures, the screens' parts and their
        // sounds lie past the new ends.
        size_t cut = 0;
        for (const auto& entry : fs::recursive_directory_iterator(game))
            if ((entry.path().extension() == ".mrg" || entry.path().extension() == ".bfsar") && entry.file_size() > 2048) {
                fs::resize_file(entry.path(), 2048);
                ++cut;
            }
        ASSERT_GT(cut, 0u);
        int faulted_at = -1;
        for (int i = 0; i < 240 && faulted_at < 0; ++i) {
            if (i == 120) key(16);
            if (d->tick(h, 1.0 / 60.0) < 0) faulted_at = i;
        }
        const std::string damage = "is damaged or was changed while the game ran";
        if (faulted_at >= 0) {
            EXPECT_NE(error().find(damage), std::string::npos) << error();
        }
        // The reads past the new ends were made, each logged once, naming the damaged
        // file; the state document names them among its warnings.
        size_t logged = 0;
        std::map<std::string, int> per_line;
        for (const auto& [level, line] : events.logs)
            if (line.find(damage) != std::string::npos) ++logged, ++per_line[line];
        EXPECT_TRUE(logged > 0 || faulted_at >= 0);
        for (const auto& [line, count] : per_line) EXPECT_EQ(count, 1) << line;
        const json s = summary();
        ASSERT_TRUE(s.is_object());
        if (faulted_at < 0) {
            bool named = false;
            for (const json& line : s["engineSpecific"]["warningLines"])
                named = named || (line.get<std::string>().find(damage) != std::string::npos &&
                                  line.get<std::string>().find(".mrg") != std::string::npos);
            EXPECT_TRUE(named) << s["engineSpecific"].dump();
            EXPECT_GE(s["engineSpecific"]["warnings"].get<uint64_t>(), logged);
        }
        // The session still answers its commands and is destroyed.
        if (faulted_at < 0) {
            EXPECT_EQ(d->command(h, QVOSTREL_COMMAND_CANCEL, 0), 0) << error();
        }
        d->destroy(h);
        h = nullptr;
    }
}

}  // namespace
