/*
 * Tests two parts of the asset store that need no complete game: the cache of parsed scenes and
 * the lookup of loose data files. The stores are built directly from folders and a scene table,
 * without the opening step.
 */
#include "assets/asset_store.hpp"

#include <gtest/gtest.h>

#include "testing/fixtures.hpp"

namespace ostrel::assets {
namespace {

std::vector<uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }

TEST(AssetStore, ParsedSceneCache) {
    format::SceneTable table;
    table.names = {"S01", "S02"};
    table.scenes = {b("_ZLABEL(L1);_WAIT(1);"), b("")};
    // The folder does not exist, which shows that parsing works from the bytes in the table alone.
    AssetStore store("/nonexistent", std::nullopt, table);

    const auto first = store.parsed_scene(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->commands.size(), 2u);
    EXPECT_EQ(first->label_index("L1"), 0u);
    EXPECT_EQ(store.parsed_scene(0), first);  // the same shared scene, not a new parse
    // Changing the stored bytes after the first parse changes nothing: it is cached.
    store.scene_table.scenes[0] = b("_WAIT(2);");
    EXPECT_EQ(store.parsed_scene(0)->commands.size(), 2u);

    const auto empty = store.parsed_scene(1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->commands.empty());
    EXPECT_FALSE(store.parsed_scene(2));
    // Scenes 0 and 1 are cached, the empty one included, while the failed request for index 2
    // leaves no entry.
    EXPECT_EQ(store.parsed_scenes.size(), 2u);
}

TEST(AssetStore, ResolveDataPath) {
    testing::TempDir game, mod;
    testing::write_file(game.path() / "Voice" / "v001.opus", std::string("g"));
    testing::write_file(mod.path() / "voice" / "V001.OPUS", std::string("m"));
    AssetStore store(game.path(), mod.path(), {});
    // The modification folder wins, and the result has the spelling found on disk, not the one
    // asked for.
    EXPECT_EQ(*store.resolve_data_path("voice/v001.opus"), mod.path() / "voice" / "V001.OPUS");
    EXPECT_EQ(*AssetStore::resolve_data_path(game.path(), std::nullopt, "voice/v001.opus"),
              game.path() / "Voice" / "v001.opus");
    EXPECT_EQ(store.resolve_data_path("/etc/passwd").error().chain(), "refused absolute path /etc/passwd");
}

}  // namespace
}  // namespace ostrel::assets
