// Placing pictures and clocks: STCH, SCH2, STCG, CKDP and CKTT on a game over the
// stage pictures of the sample game.

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "game/staging/image_seen.hpp"
#include "game/model/text_helpers.hpp"
#include "testing/stage_fixture.hpp"

namespace ostrel::game {
namespace image_placement_test {
namespace {

using testing::StageFixture;
using Args = std::vector<std::string>;

// Arguments up to index `n` with the given ones set and the rest left empty.
Args args_with(std::initializer_list<std::pair<size_t, std::string>> set) {
    Args out;
    for (const auto& [i, v] : set) {
        if (out.size() <= i) out.resize(i + 1);
        out[i] = v;
    }
    return out;
}

long holders(const StageFixture& f, size_t slot) { return f.image(slot)->texture.use_count(); }

TEST(ImagePlacement, Sch2OverTheSameShownPictureKeepsItsRecordGradeAndTint) {
    StageFixture f(0);
    f.run_image("STCH", {"3", "BG10"});
    f.game->layers.commit_pending();  // shown
    auto& shown = *f.game->layers.records[3];
    shown.tint = stage::LayerColour{0.5f, 0.25f, 0};
    shown.grade_request = {5, 1.5f, 1, false};
    const stage::StageImage* before = f.image(3);
    const long count = holders(f, 3);

    f.run_image("SCH2", {"3", "bg10", "100", "50"});
    const stage::LayerRecord& r = *f.layer(3);
    EXPECT_EQ(r.x.base, 100);
    EXPECT_EQ(r.y.base, 50);
    EXPECT_TRUE(r.content_shared);
    EXPECT_EQ(f.image(3), before);
    EXPECT_EQ(r.tint, (stage::LayerColour{0.5f, 0.25f, 0}));
    EXPECT_EQ(r.grade_request, (grade::GradeRequest{5, 1.5f, 1, false}));
    EXPECT_EQ(holders(f, 3), count);  // the texture fetched for the command was let go
    EXPECT_TRUE(r.pending_show);
    EXPECT_TRUE(f.game->reload_layers);

    // While the first placement waits for its commit, the picture is placed anew.
    f.run_image("STCH", {"4", "BG10"});
    f.run_image("SCH2", {"4", "BG10", "10"});
    EXPECT_FALSE(f.layer(4)->content_shared);
}

TEST(ImagePlacement, StchResetsAlphaAndPrioritySch2KeepsThem) {
    StageFixture f(0);
    const auto place = [&](const std::string& code, const Args& args) {
        f.run_image("STCH", args_with({{0, "3"}, {1, "BG10"}, {5, "128"}, {6, "70"}}));
        f.run_image(code, args);
        return *f.layer(3);
    };
    const stage::LayerRecord stch = place("STCH", {"3", "BG10"});
    EXPECT_EQ(stch.alpha.base, 1.0f);
    EXPECT_EQ(stch.priority, 30);  // slot x 10
    EXPECT_EQ(stch.fade_from, 255);
    const stage::LayerRecord sch2 = place("SCH2", {"3", "BG10"});
    EXPECT_EQ(sch2.alpha.base, 128.0f / 255.0f);
    EXPECT_EQ(sch2.priority, 70);
    EXPECT_EQ(sch2.fade_from, 128);
    // A pending priority of the slot wins over its priority.
    f.game->layers.records[3]->pending_priority = 55;
    f.run_image("SCH2", {"3", "BG10"});
    EXPECT_EQ(f.layer(3)->priority, 55);
}

TEST(ImagePlacement, NumberedVariantsAndFlatColours) {
    struct Case {
        const char* name;
        const char* a9;
        const char* a10;
        const char* shown;  // the picture whose anchor the layer shows; null for a colour
    } cases[] = {
        {"BG10", "3", "12", "BG10_03_12"},
        {"BG10", "0", "0", "BG10"},    // both 0: no variant
        {"BG10", "1", "0", "BG10"},    // BG10_01_00 is not in the table
        {"X", "5", "3", "X_05_03"},
        {"X", "5", "", "X"},           // one number alone: no variant
        {"white", "", "", nullptr},
    };
    for (const Case& c : cases) {
        StageFixture f(0);
        f.run_image("STCH", args_with({{0, "2"}, {1, c.name}, {9, c.a9}, {10, c.a10}}));
        ASSERT_TRUE(f.layer(2)) << c.name << " " << c.a9 << " " << c.a10;
        EXPECT_EQ(f.layer(2)->name, ascii::upper(c.name));
        if (c.shown) {
            ASSERT_TRUE(f.image(2));
            EXPECT_EQ(f.image(2)->anchor, StageFixture::picture(c.shown).anchor) << c.name << " " << c.a9;
        } else {
            EXPECT_EQ(std::get<stage::LayerColour>(f.layer(2)->content), (stage::LayerColour{1, 1, 1}));
        }
    }
}

TEST(ImagePlacement, AMissingPictureOrNameChangesNothing) {
    StageFixture f(0);
    f.run_image("STCH", {"2", "BG10"});
    f.game->reload_layers = false;
    const auto before = f.layer(2)->name;
    f.run_image("STCH", {"2", "NO_SUCH_PICTURE"});
    f.run_image("STCH", {"2"});
    EXPECT_EQ(f.layer(2)->name, before);
    EXPECT_FALSE(f.game->reload_layers);
    // Slots -1 and 40 build the record, drop it, and still ask for a reload.
    f.run_image("STCH", {"40", "BG10"});
    f.run_image("STCH", {"-1", "BG10"});
    EXPECT_TRUE(f.game->reload_layers);
    EXPECT_FALSE(f.layer(0));
}

TEST(ImagePlacement, ClipAnglesWrapIntoHalfATurn) {
    const std::pair<const char*, int16_t> cases[] = {
        {"27000", -9000}, {"45000", 9000}, {"-20000", 16000}, {"18000", 18000}, {"-18000", -18000}};
    for (const auto& [arg, angle] : cases) {
        StageFixture f(0);
        f.run_image("STCH", args_with({{0, "1"}, {1, "BG10"}, {19, arg}}));
        EXPECT_EQ(f.layer(1)->clip_angle, angle) << arg;
    }
}

TEST(ImagePlacement, AGroupsClipOverridesTheGivenClip) {
    StageFixture f(0);
    f.run_image("STCH", args_with({{0, "0"}, {1, "BG10"}, {12, "10"}, {13, "20"}, {14, "30"}, {15, "40"}, {16, "5"}}));
    f.run_image("STCH", args_with({{0, "1"}, {1, "STAGE_RED"}, {12, "1"}, {13, "2"}, {14, "3"}, {15, "4"}}));
    ASSERT_TRUE(f.layer(1)->clip);
    EXPECT_EQ(f.layer(1)->clip->rect, (std::array<float, 4>{1, 2, 3, 4}));
    f.run_image("STCH", args_with({{0, "1"}, {1, "STAGE_RED"}, {11, "0"}, {12, "1"}, {13, "2"}, {14, "3"}, {15, "4"}}));
    const stage::LayerRecord& r = *f.layer(1);
    EXPECT_EQ(r.group_parent, 0u);
    ASSERT_TRUE(r.clip);
    EXPECT_EQ(r.clip->rect, (std::array<float, 4>{10, 20, 30, 40}));
    EXPECT_EQ(r.clip_soft_width, 5);
    // A group slot that is empty leaves no clip.
    f.run_image("STCH", args_with({{0, "1"}, {1, "STAGE_RED"}, {11, "7"}, {12, "1"}}));
    EXPECT_FALSE(f.layer(1)->clip);
    // Only an existing clip component is kept; the others start at 0.
    f.run_image("STCH", args_with({{0, "2"}, {1, "STAGE_RED"}, {14, "300"}}));
    EXPECT_EQ(f.layer(2)->clip->rect, (std::array<float, 4>{0, 0, 300, 0}));
}

TEST(ImagePlacement, DefaultBlendOfNewPictures) {
    const struct {
        int32_t f982;
        int32_t number;
        uint8_t blend;
    } cases[] = {
        {0, -1, stage::kBlendAlpha},
        {3, 3, script_blend_mode(3, false)},
        {200, -56, stage::kBlendAlpha},  // the low byte as a signed byte
        {256 + 4, 4, script_blend_mode(4, false)},
    };
    for (const auto& c : cases) {
        StageFixture f(0);
        f.game->set_var("F982", c.f982);
        f.run_image("STCH", {"1", "BG10"});
        EXPECT_EQ(f.layer(1)->blend_number, c.number) << c.f982;
        EXPECT_EQ(f.layer(1)->blend, c.blend) << c.f982;
    }
}

TEST(ImagePlacement, ATemplateCarriesItsGroupShakesGradeAndSizeOver) {
    StageFixture f(0);
    f.run_image("STCH", {"5", "BG10", "100", "60", "500"});
    auto& t = *f.game->layers.records[5];
    t.group_parent = 2;
    t.quake[0].kind = 2;
    t.sway.start_amp_x = 7;
    t.sway.count = 99;
    t.grade_request = {4, 1.0f, 1.0f, false};
    t.pending_size_override = std::array<float, 2>{300, 200};
    f.run_image("STCH", {"6", "STAGE_RED"});
    f.game->layers.records[6]->sway.count = 12;
    f.run_image("STCH", args_with({{0, "6"}, {1, "BG10_03_12"}, {18, "5"}}));
    const stage::LayerRecord& r = *f.layer(6);
    EXPECT_EQ(r.x.base, 100);
    EXPECT_EQ(r.scale_x.base, 0.5f);
    EXPECT_EQ(r.group_parent, 2u);
    EXPECT_EQ(r.quake[0].kind, 2);
    EXPECT_EQ(r.sway.start_amp_x, 7);
    EXPECT_EQ(r.sway.count, 12);  // the slot's running count stays
    EXPECT_EQ(r.grade_request.preset, 4);
    EXPECT_TRUE(r.regrade_pending);
    // The template's size change moves to the new picture: anchor (330, 190) + (300, 200) - (320, 181).
    ASSERT_TRUE(r.pending_size_override);
    EXPECT_EQ(*r.pending_size_override, (std::array<float, 2>{310, 209}));
    EXPECT_EQ(*r.origin, (std::array<float, 2>{-310, -209}));
    // Without a template the slot's sway stops.
    f.run_image("STCH", {"6", "BG10"});
    EXPECT_EQ(f.layer(6)->sway.count, 0);
    EXPECT_EQ(f.layer(6)->sway.start_amp_x, 0);
}

TEST(ImagePlacement, SeenMarks) {
    // STCG on the first title: the image index itself, below 2701 only.
    {
        StageFixture f(0);
        const uint64_t character = f.image_index(testing::character_pictures()[0]);
        ASSERT_EQ(character, testing::kCharacterPictureIndex);
        f.run_image("STCG", {testing::character_pictures()[0]});
        EXPECT_TRUE(f.game->seen_bits.empty());
        f.run_image("STCG", {"bg10"});
        EXPECT_TRUE(bitset_test(f.game->seen_bits, f.image_index("BG10")));
        // A placed character picture marks the id of the image-name map.
        f.run_image("STCH", {"7", testing::character_pictures()[2]});
        EXPECT_TRUE(bitset_test(f.game->seen_bits, testing::kCharacterPictureSeenId));
        EXPECT_FALSE(bitset_test(f.game->seen_bits, character + 2));
    }
    // On the second title the bit is the seen id: a numbered variant marks its base.
    {
        StageFixture f(2);
        f.run_image("STCG", {"BG10_03_12"});
        EXPECT_TRUE(bitset_test(f.game->seen_bits, f.image_index("BG10")));
        EXPECT_FALSE(bitset_test(f.game->seen_bits, f.image_index("BG10_03_12")));
        f.run_image("STCG", {"NOT_AN_IMAGE"});
        EXPECT_EQ(f.game->seen_bits.size(), 1u);
    }
}

TEST(ImagePlacement, SeenIdsOfNames) {
    StageFixture first(0);
    const auto id = [&](const StageFixture& f, const char* name) { return PersistentRecords::image_seen_id(*f.game, name); };
    EXPECT_EQ(id(first, "bg10_03_12"), first.image_index("BG10"));  // upper-cased and cut
    EXPECT_EQ(id(first, "BG10_0A_12"), std::nullopt);                // not a number suffix: not in the table
    EXPECT_EQ(id(first, "krs_m_01_02_a01"), testing::kCharacterPictureSeenId);
    EXPECT_EQ(id(first, "nothing"), std::nullopt);
    StageFixture second(2);
    EXPECT_EQ(id(second, "BG10_02_05"), second.image_index("BG10"));
    EXPECT_EQ(id(second, "X"), second.image_index("X"));
    // The second title has no image-name map: a character picture is its own index.
    EXPECT_EQ(id(second, "KRS_A_01_02_A01"), testing::kCharacterPictureIndex);
}

// The clock: five parts from slot n.
TEST(Clock, PlacesFiveLayersFromItsFirstSlot) {
    StageFixture f(0);
    f.run_image("CKDP", {"35", "3", "0"});
    for (size_t s = 30; s < stage::kLayerSlots; ++s) EXPECT_FALSE(f.layer(s)) << s;
    f.run_image("CKDP", {"34", "3", "30"});
    const char* names[] = {"img1242", "img1244", "img1244_02_02", "img1246", "img1246_02_02"};
    const int32_t priorities[] = {100, 103, 101, 104, 102};
    for (size_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(f.layer(34 + k)) << k;
        EXPECT_EQ(f.layer(34 + k)->name, names[k]);
        EXPECT_EQ(f.layer(34 + k)->priority, priorities[k]);
    }
    // 3:30: the hour hand at 105 degrees, the minute hand at -180.
    EXPECT_EQ(f.layer(35)->pending_rotation, 105.0f);
    EXPECT_EQ(f.layer(36)->pending_rotation, 105.0f);
    EXPECT_EQ(f.layer(37)->pending_rotation, -180.0f);
    EXPECT_EQ(f.layer(34)->pending_rotation, 0.0f);
    // The face turns about its middle; the shadows are black at alpha 64.
    const auto& face = StageFixture::picture("img1242");
    EXPECT_EQ(f.layer(34)->pending_size_override, (std::array<float, 2>{face.size[0] / 2, face.size[1] / 2}));
    EXPECT_EQ(f.layer(36)->colour_mode, 1);
    EXPECT_EQ(f.layer(36)->colour_mul, (stage::LayerColour{0, 0, 0}));
    EXPECT_EQ(f.layer(36)->alpha.base, 64.0f / 255.0f);
    EXPECT_EQ(f.layer(35)->colour_mul, (stage::LayerColour{1, 1, 1}));
    EXPECT_TRUE(f.game->reload_layers);
}

TEST(Clock, ScaleMovesTheShadows) {
    StageFixture f(0);
    f.run_image("CKDP", {"0", "3", "0", "0", "0", "2000"});
    const stage::LayerRecord& hand = *f.layer(1);
    const stage::LayerRecord& shadow = *f.layer(2);
    EXPECT_EQ(hand.scale_x.base, 2.0f);
    EXPECT_EQ(hand.scale_y.base, 2.0f);
    // Centre (410, 423.33334); the hour hand at offset (0, -92), its shadow at
    // (dx, -93 + dy) with (dx, dy) = (4.2187390, 8.1851854).
    const float cx = 820.0f * 640.0f / 1280.0f, cy = 635.0f * 480.0f / 720.0f;
    EXPECT_EQ(hand.x.base, cx * 2);
    EXPECT_EQ(hand.y.base, (cy - 92) * 1.5f);
    EXPECT_NEAR(shadow.x.base / 2 - cx, 4.2187390f, 2e-5f);
    EXPECT_NEAR(shadow.y.base / 1.5f - cy + 93, 8.1851854f, 2e-5f);
    // Minute hand shadow: the same offset.
    EXPECT_NEAR(f.layer(4)->x.base / 2 - cx, 4.2187390f, 2e-5f);
}

TEST(Clock, AMissingPartShowsBgErrorAndAShownPartIsKept) {
    StageFixture f(0);
    f.run_image("CKDP", {"0", "1", "0"});
    f.game->layers.commit_pending();
    const stage::StageImage* face = f.image(0);
    f.run_image("CKDP", {"0", "2", "0"});
    EXPECT_TRUE(f.layer(0)->content_shared);
    EXPECT_EQ(f.image(0), face);
    EXPECT_EQ(f.layer(1)->pending_rotation, 60.0f);
}

TEST(Clock, CkttTurnsTheHandsIn19Ticks) {
    StageFixture f(0);
    f.run_image("CKDP", {"10", "3", "0"});
    f.run_image("CKTT", {"10", "4", "0"});
    for (size_t slot : {11u, 12u}) {
        const stage::LayerRecord& r = *f.layer(slot);
        EXPECT_FALSE(r.pending_rotation);
        EXPECT_EQ(r.rotation, (stage::Tween{120, -30, 70, 4096, -227})) << slot;
    }
    EXPECT_EQ(f.layer(13)->rotation, (stage::Tween{0, 0, 70, 4096, -227}));
    stage::Tween hour = f.layer(11)->rotation;
    EXPECT_NEAR(hour.sample_eased(), 90.0f, 1e-3f);
    for (int tick = 1; tick <= 19; ++tick) {
        hour.tick();
        if (tick < 19) {
            EXPECT_LT(hour.sample_eased(), 120.0f) << tick;
        }
    }
    EXPECT_EQ(hour.sample_eased(), 120.0f);
    // Out of range, nothing turns.
    f.run_image("CKTT", {"35", "9", "0"});
    f.run_image("CKTT", {"-1", "9", "0"});
    EXPECT_EQ(f.layer(11)->rotation.base, 120.0f);
}

}  // namespace
}  // namespace image_placement_test
}  // namespace ostrel::game
