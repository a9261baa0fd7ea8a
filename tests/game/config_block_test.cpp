// Options from the save file's options block reach the sound levels and voice gains.

#include <gtest/gtest.h>

#include "game_fixture.hpp"
#include "savedata/settings.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game::test {
namespace {

// The low byte goes first, and nothing checks bounds, so offset + 1 must lie inside the block.
void put_word(std::vector<uint8_t>& block, size_t offset, int16_t v) {
    block[offset] = uint8_t(uint16_t(v) & 0xFF);
    block[offset + 1] = uint8_t(uint16_t(v) >> 8);
}

TEST(ConfigBlock, SecondTitleDefaultBlockGivesTheTitleLevels) {
    GameFixture f(2);
    const std::vector<uint8_t> block = savedata::default_config_block_for(true);
    f.game->apply_config_block(block);
    const sound::SoundSystem& s = *f.game->sound;
    // Curve B of 127 is 102: under full ducking level 256, trunc(102 x 256 / 512) = 51,
    // 51 x 100 / 128 = 39.
    EXPECT_FLOAT_EQ(s.bgm_volume, 0.39f);
    EXPECT_FLOAT_EQ(s.se_volume_setting, 0.40f);
    EXPECT_FLOAT_EQ(s.voice_volume, 96.0f / 255.0f);
    // Stops the test when the override is empty, because the next line dereferences it.
    ASSERT_TRUE(s.movie_volume_override);
    EXPECT_FLOAT_EQ(*s.movie_volume_override, 0.40f);
    EXPECT_FALSE(s.bgm_mute);
    EXPECT_FALSE(s.se_mute);
    // The factor keeps the curve's 102, not the 51 that remains after the ducking level is
    // applied.
    EXPECT_EQ(f.game->duck_factor, 102);
    // The block's 15 voice volumes of 100 %, and 1.0 for the groups past them.
    ASSERT_EQ(s.group_gains.size(), 19u);
    for (float g : s.group_gains) EXPECT_FLOAT_EQ(g, 1.0f);
}

// Starts from the default block and changes just the music word and the ducking level, so a wrong
// gain points to one of those two.
TEST(ConfigBlock, MusicGainFollowsTheDuckingLevelAndTheMusicWord) {
    struct Case {
        const char* name;
        int16_t music_word;
        int32_t duck_level;
        float expected;
    };
    const Case cases[] = {
        {"ducked voice", 127, 128, 0.19f},  // trunc(102 x 128 / 512) = 25, 25 x 100 / 128 = 19
        {"full level", 255, 256, 0.99f},     // 255 x 256 / 512 = 127, 127 x 100 / 128 = 99
        {"silent", 0, 256, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture f(2);
        std::vector<uint8_t> block = savedata::default_config_block_for(true);
        put_word(block, 20, c.music_word);
        // The level must be set before the block is applied, since the gain is read right after
        // that call with no step in between.
        f.game->duck_level = c.duck_level;
        f.game->apply_config_block(block);
        EXPECT_FLOAT_EQ(f.game->sound->bgm_volume, c.expected);
    }
}

// Bit i of mute_bits silences group i and overrides its volume: 0b10 turns the 0.25 of group 1
// into 0, while groups 0 and 2 keep theirs. Groups past the three channel volumes, such as 3 and
// 18, get 1.0.
TEST(ConfigBlock, VolumeSettingsMuteGroupsAndSoundOffSilencesAll) {
    GameFixture f(0);
    f.game->settings.flag8 = true;
    f.game->settings.channel_volumes = {0.5f, 0.25f, 0.75f};
    f.game->settings.mute_bits = 0b10;
    f.game->apply_volume_settings();
    const std::vector<float> expected{0.5f, 0.0f, 0.75f, 1.0f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(f.game->sound->group_gains[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(f.game->sound->group_gains[18], 1.0f);

    // With flag8 off, every group goes to zero, including those past the channel volumes that were
    // at 1.0 a moment ago.
    f.game->settings.flag8 = false;
    f.game->apply_volume_settings();
    ASSERT_EQ(f.game->sound->group_gains.size(), 19u);
    for (float g : f.game->sound->group_gains) EXPECT_EQ(g, 0.0f);
}

}  // namespace
}  // namespace ostrel::game::test
