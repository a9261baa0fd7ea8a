// The second title's part registry, part drawing and UI objects: which atlas a set loads
// from and when, where a part lands on the canvas, which object a point hits, and how
// focus, press and cross-fade states move step by step.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/archive.hpp"
#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/fixtures.hpp"
#include "tests/game/game_fixture.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/model/orvain_mode_calls.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/objs.hpp"
#include "ui/orvain/part_registry.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {
namespace {

constexpr uint64_t kJapanese = 0, kEnglish = 1;

// An atlas of `count` solid textures, each `size` texels square, so a bound texture's
// width tells which atlas it came from.
std::vector<uint8_t> atlas(const std::string& stem, size_t count, uint32_t size) {
    std::vector<testing::BntxWriterTexture> textures;
    for (size_t i = 0; i < count; ++i)
        textures.push_back({stem + std::to_string(i), format::BntxFormat::Rgba8, size, size, 1,
                            std::vector<uint8_t>(size_t(size) * size * 4, 0xFF), false});
    return testing::write_bntx(textures);
}

// A registry on the orvain sample's game whose UI archive the test writes itself.
struct RegistryFixture {
    RegistryFixture() : capture(log::Level::Warn) {}

    void use_archive(const std::string& base, const std::vector<testing::ArchiveWriterEntry>& entries) {
        testing::write_archive_files(dir.path(), base, testing::write_archive(entries));
        auto opened = assets::Archive::open(dir.path(), std::nullopt, base);
        ASSERT_TRUE(opened) << opened.error().chain();
        env.game->assets->allui = *opened;
    }
    void register_parts(std::span<const PartRef> refs) { registry.register_parts(*env.game, *env.renderer, refs); }
    // The bound texture's width, 0 when the id is unbound.
    uint32_t width_of(uint32_t id) const {
        const auto* t = registry.texture_by_id(id);
        return t ? (*t)->width : 0;
    }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& r : capture.capture().records())
            if (r.level == log::Level::Warn && r.target == "ostrel::ui::orvain") out.push_back(r.message);
        return out;
    }

    game::test::GameFixture env{2};
    testing::TempDir dir{"orvain-parts"};
    log::ScopedCapture capture;
    OrvainPartRegistry registry;
};

TEST(OrvainObjects, ASetRegisteredTwiceLoadsOnceAndOnlyRebinds) {
    RegistryFixture f;
    f.env.game->assets->language = kJapanese;
    f.use_archive("ui_a", {{"MENU_PARTS_JA.bntx", atlas("menu", 7, 8)}});
    f.register_parts(menu_part_refs());
    std::vector<const render::GpuTexture*> first;
    for (uint32_t id = 395; id <= 401; ++id) {
        ASSERT_NE(f.registry.texture_by_id(id), nullptr) << id;
        first.push_back(f.registry.texture_by_id(id)->get());
    }
    // A second load would fail now: the set must come from what the first call kept.
    f.use_archive("ui_b", {{"OTHER_PARTS.bntx", atlas("other", 1, 8)}});
    f.register_parts(menu_part_refs());
    for (uint32_t id = 395; id <= 401; ++id) EXPECT_EQ(f.registry.texture_by_id(id)->get(), first[id - 395]) << id;
    EXPECT_TRUE(f.warnings().empty());
    EXPECT_EQ(f.registry.texture_by_id(394), nullptr);  // never registered
}

TEST(OrvainObjects, TheLanguageVariantWinsWhenTheArchiveHasIt) {
    RegistryFixture f;
    f.env.game->assets->language = kEnglish;
    f.use_archive("ui", {{"DISP_PARTS.bntx", atlas("plain", 3, 8)},
                         {"DISP_PARTS_EN.bntx", atlas("en", 3, 16)},
                         {"EXTRA_PARTS.bntx", atlas("extra", 14, 4)}});
    f.register_parts(disp_part_refs());
    f.register_parts(extra_part_refs());
    EXPECT_EQ(f.width_of(51), 16u);    // DISP_PARTS_EN, index 1
    EXPECT_EQ(f.width_of(52), 16u);    // index 2, the last of the three
    EXPECT_EQ(f.width_of(53), 0u);     // index 3 is beyond the set
    EXPECT_EQ(f.width_of(3624), 4u);   // no EXTRA_PARTS_EN: the plain set
    EXPECT_EQ(f.width_of(3637), 4u);
    EXPECT_TRUE(f.warnings().empty());
}

TEST(OrvainObjects, AMissingSetWarnsOnceAndOnlyReloadAllTriesItAgain) {
    RegistryFixture f;
    f.env.game->assets->language = kEnglish;
    f.use_archive("ui_a", {{"DISP_PARTS.bntx", atlas("plain", 3, 8)}, {"DISP_PARTS_EN.bntx", atlas("en", 3, 16)}});
    f.register_parts(disp_part_refs());
    f.register_parts(sound_part_refs());
    f.register_parts(sound_part_refs());
    ASSERT_EQ(f.warnings().size(), 1u);
    EXPECT_TRUE(f.warnings()[0].starts_with("ui textures SOUND_PARTS: ")) << f.warnings()[0];
    EXPECT_NE(f.warnings()[0].find("not in allui"), std::string::npos) << f.warnings()[0];  // the error's chain
    EXPECT_EQ(f.width_of(3639), 0u);

    // The set appears, but only in the archive: registering again still does not look.
    f.use_archive("ui_b", {{"DISP_PARTS.bntx", atlas("plain", 3, 8)},
                           {"DISP_PARTS_EN.bntx", atlas("en", 3, 16)},
                           {"SOUND_PARTS_JA.bntx", atlas("sound", 17, 32)}});
    f.register_parts(sound_part_refs());
    EXPECT_EQ(f.width_of(3639), 0u);

    // After a change to Japanese every set loads again under its Japanese name.
    f.env.game->assets->language = kJapanese;
    f.registry.reload_all(*f.env.game, *f.env.renderer);
    EXPECT_EQ(f.width_of(3639), 32u);
    EXPECT_EQ(f.width_of(3655), 32u);
    EXPECT_EQ(f.width_of(51), 8u);  // no DISP_PARTS_JA: the plain set replaces the English one
    EXPECT_EQ(f.warnings().size(), 1u);
}

// The mode panel binds its parts on its first frame and not on every frame after, even
// when one of its sets is missing from the archive.
TEST(OrvainObjects, TheModePartsRegisterOnceEvenWithASetMissing) {
    test::UiFixture f(2);
    testing::TempDir dir{"orvain-mode-parts"};
    testing::write_archive_files(dir.path(), "ui", testing::write_archive({{"DISP_PARTS.bntx", atlas("disp", 50, 2)},
                                                                         {"OTHER_PARTS.bntx", atlas("other", 1, 4)}}));
    auto opened = assets::Archive::open(dir.path(), std::nullopt, "ui");
    ASSERT_TRUE(opened) << opened.error().chain();
    f.env.game->assets->allui = *opened;
    OrvainPartRegistry& registry = f.ui->orvain->registry;
    registry = OrvainPartRegistry{};  // nothing bound from the sample's archive
    const auto width_of = [&registry](uint32_t id) {
        const auto* t = registry.texture_by_id(id);
        return t ? (*t)->width : 0u;
    };

    orvain_register_mode_parts(*f.ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(width_of(526), 0u);  // MODEPNL_PARTS is not in the archive
    EXPECT_EQ(width_of(82), 2u);
    // Bound elsewhere since: a second registration would bind the status part back.
    const PartRef other[] = {{"OTHER_PARTS", 82, 0}};
    registry.register_parts(*f.env.game, *f.env.renderer, other);
    orvain_register_mode_parts(*f.ui, *f.env.game, *f.env.renderer);
    EXPECT_EQ(width_of(82), 4u);
}

render::SharedTexture texture(uint32_t w, uint32_t h) {
    auto t = std::make_shared<render::GpuTexture>();
    t->width = w, t->height = h;
    return t;
}

void expect_point(const render::Point& got, float x, float y, const std::string& what) {
    EXPECT_NEAR(got[0], x, 1e-3) << what;
    EXPECT_NEAR(got[1], y, 1e-3) << what;
}

TEST(OrvainObjects, APartLandsByItsAnchorAndScale) {
    // A 30 x 20 texel cell at layout (100, 100): 90 x 48.214287 canvas units unscaled.
    struct Case {
        uint32_t flags;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {0x0, 300, 241.07143f, 390, 289.28571f},
        {0x4, 255, 216.96429f, 345, 265.17857f},
        {0x8, 210, 192.85714f, 300, 241.07143f},
        {0xC, 300, 241.07143f, 390, 289.28571f},  // anchors 9..15 draw like 0
        {0x10, 300, 241.07143f, 329.9997f, 261.07104f},
    };
    const auto tex = texture(60, 40);
    for (const Case& c : cases) {
        std::vector<render::DrawItem> items;
        orvain_draw_part(OrvainDrawContext{}, items, tex, c.flags, OrvainSource{30, 20, 60, 40}, 100, 100);
        ASSERT_EQ(items.size(), 1u) << c.flags;
        const std::string what = "flags " + std::to_string(c.flags);
        expect_point(items[0].corners[0], c.left, c.top, what);
        expect_point(items[0].corners[1], c.right, c.top, what);
        expect_point(items[0].corners[2], c.right, c.bottom, what);
        expect_point(items[0].corners[3], c.left, c.bottom, what);
        expect_point(items[0].uvs[0], 0.5f, 0.5f, what);
        expect_point(items[0].uvs[2], 1, 1, what);
        EXPECT_EQ(items[0].texture, tex);
        EXPECT_EQ(items[0].blend, render::BlendMode::Alpha);
        EXPECT_FALSE(items[0].mask || items[0].rule || items[0].clip);
    }

    // Bottom-right anchored and scaled at the layout's far corner: the part ends exactly
    // in the canvas corner at its native texel size.
    std::vector<render::DrawItem> items;
    orvain_draw_part(OrvainDrawContext{}, items, texture(100, 50), 0x18, std::nullopt, 640, 448);
    ASSERT_EQ(items.size(), 1u);
    expect_point(items[0].corners[2], 1920, 1080, "corner");
    EXPECT_NEAR(items[0].corners[2][0] - items[0].corners[0][0], 100, 0.01);
    EXPECT_NEAR(items[0].corners[2][1] - items[0].corners[0][1], 50, 0.01);
}

TEST(OrvainObjects, AnInvisibleTintAppendsNothing) {
    for (float alpha : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        OrvainDrawContext ctx;
        ctx.tint = {1, 1, 1, alpha};
        std::vector<render::DrawItem> items;
        orvain_draw_part(ctx, items, texture(8, 8), 0, std::nullopt, 10, 10);
        orvain_draw_surface(ctx, items, texture(8, 8), 10, 10, 20, 20);
        EXPECT_TRUE(items.empty()) << alpha;
    }
}

TEST(OrvainObjects, ASurfaceCoversItsRectangleWithTheWholeTexture) {
    OrvainDrawContext ctx;
    ctx.origin = {5, 7};
    ctx.tint = {0.5f, 1, 1, 0.25f};
    std::vector<render::DrawItem> items;
    orvain_draw_surface(ctx, items, texture(8, 8), 10, 20, 64, 32);
    ASSERT_EQ(items.size(), 1u);
    expect_point(items[0].corners[0], 35, 55.214287f, "top-left");
    expect_point(items[0].corners[2], 227, 132.35715f, "bottom-right");
    expect_point(items[0].uvs[0], 0, 0, "uv");
    expect_point(items[0].uvs[2], 1, 1, "uv");
    EXPECT_EQ(items[0].color, ctx.tint);
}

// One sprite in every state of an object, anchored as given.
struct AnchoredSprites {
    explicit AnchoredSprites(uint32_t anchor) : sprite{{0, 0}, {0, 0, 8, 8}, 51, anchor, 0, 0xFFFFFFFF} {
        for (auto& s : sprites.states) s = std::span(&sprite, 1);
    }
    OrvainSprite sprite;
    OrvainStateSprites sprites;
};

OrvainUiObject object_at(const OrvainStateSprites& sprites, float x, float y, std::array<int16_t, 4> rect,
                         uint32_t flags = kObjActive) {
    OrvainUiObject o;
    o.sprites = &sprites;
    o.pos = {x, y};
    o.hit_rect = rect;
    o.flags = flags;
    o.alpha = 1;
    return o;
}

TEST(OrvainObjects, HitTestFollowsTheFirstSpritesAnchorAndTakesTheEdges) {
    // A 40 x 20 rectangle at (100, 100).
    struct Case {
        uint32_t anchor, flags;
        std::vector<std::array<float, 2>> hits, misses;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, kObjActive, {{100, 100}, {140, 120}, {140.9f, 120.9f}}, {{141, 120}, {140, 121}, {99, 110}, {nan, 110}}},
        {4, kObjActive, {{80, 90}, {120, 110}}, {{79, 100}, {121, 100}, {100, 111}}},
        {8, kObjActive, {{60, 80}, {100, 100}}, {{59, 90}, {101, 90}, {80, 101}}},
        {12, kObjActive, {{60, 80}, {100, 100}}, {{101, 90}, {80, 101}}},  // hits like 8
        // Rows of 480 scaled to 448: top 93, bottom 112.
        {0, kObjActive | kObjRescale480, {{120, 93}, {120, 112}}, {{120, 92}, {120, 113}}},
        {0, 0, {}, {{120, 110}}},  // not active
    };
    for (const Case& c : cases) {
        AnchoredSprites sprites(c.anchor);
        OrvainObjList list;
        list.objects[3] = object_at(sprites.sprites, 100, 100, {0, 0, 40, 20}, c.flags);
        for (const auto& [x, y] : c.hits) EXPECT_EQ(list.hit_test(x, y), 3) << c.anchor << " at " << x << ", " << y;
        for (const auto& [x, y] : c.misses)
            EXPECT_EQ(list.hit_test(x, y), -1) << c.anchor << " at " << x << ", " << y;
    }
}

TEST(OrvainObjects, HitTestClampsToTheLayoutAndKeepsToTheRange) {
    AnchoredSprites sprites(0);
    OrvainObjList list;
    // Rectangles reaching past the layout are cut at its edges.
    list.objects[0] = object_at(sprites.sprites, -20, -20, {0, 0, 30, 30});
    list.objects[1] = object_at(sprites.sprites, 630, 440, {0, 0, 30, 30});
    list.objects[2] = object_at(sprites.sprites, 200, 200, {0, 0, 10, 10});
    EXPECT_EQ(list.hit_test(0, 0), 0);
    EXPECT_EQ(list.hit_test(-1, 5), -1);
    EXPECT_EQ(list.hit_test(5, -1), -1);
    EXPECT_EQ(list.hit_test(640, 448), 1);
    EXPECT_EQ(list.hit_test(641, 445), -1);
    EXPECT_EQ(list.hit_test(635, 449), -1);

    struct Range {
        int32_t first, last;
        std::array<int32_t, 3> hit;  // the result at objects 0, 1 and 2
    };
    const Range ranges[] = {
        {-1, 373, {0, 1, 2}},
        {-1, -1, {0, 1, 2}},  // a negative first takes all, whatever the last
        {0, 1, {0, 1, -1}},
        {1, 2, {-1, 1, 2}},
        {0, -1, {-1, -1, -1}},
        {2, 5000, {-1, -1, 2}},
    };
    for (const Range& r : ranges) {
        list.range_first = r.first, list.range_last = r.last;
        EXPECT_EQ(list.hit_test(5, 5), r.hit[0]) << r.first << ".." << r.last;
        EXPECT_EQ(list.hit_test(635, 440), r.hit[1]) << r.first << ".." << r.last;
        EXPECT_EQ(list.hit_test(205, 205), r.hit[2]) << r.first << ".." << r.last;
    }
}

// Two crossfading items side by side, the pad's focus on the first.
struct FocusFixture {
    FocusFixture() {
        for (int i = 0; i < 2; ++i) {
            auto& o = list.objects[size_t(i)] = object_at(sprites.sprites, 100 + 100 * float(i), 100, {0, 0, 40, 20},
                                                           kObjActive | kObjCrossfade);
            o.fade_speed = 0.2f;
            o.tip = 10 + i;
        }
        list.focus = 0;
        touch.position = {300, 300};  // off both
    }
    void hover(float x, float y) {
        touch.position = {x, y};
        touch.active_this_step = 1;
    }
    int32_t step() { return list.update_focus(touch); }

    AnchoredSprites sprites{0};
    OrvainObjList list;
    TouchState touch;
};

TEST(OrvainObjects, AFocusChangeCrossFadesAtTheObjectsSpeed) {
    FocusFixture f;
    f.hover(210, 110);
    EXPECT_EQ(f.step(), 1);
    EXPECT_EQ(f.list.focus, 1);
    const auto& o = f.list.objects[1];
    EXPECT_EQ(o.state, Focused);
    EXPECT_EQ(o.prev_state, Normal);
    f.touch.active_this_step = 0;
    std::vector<float> weights{o.fade_weight};
    while (weights.size() < 6) f.step(), weights.push_back(o.fade_weight);
    const float expected[] = {0.8f, 0.6f, 0.4f, 0.2f, 0, 0};
    for (size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(weights[i], expected[i], 1e-6) << "step " << i;
    // Five steps of 0.2 leave a float residue; the step after it ends the fade exactly.
    EXPECT_EQ(weights[5], 0);
    EXPECT_EQ(o.prev_state, Focused);
    // The item the focus left fades the other way.
    EXPECT_EQ(f.list.objects[0].state, Normal);
    EXPECT_EQ(f.list.objects[0].prev_state, Normal);
}

TEST(OrvainObjects, APressedItemShowsPressedForItsStepsThenItsFocus) {
    FocusFixture f;
    f.list.objects[0].press_steps = 10;
    f.list.objects[0].flags |= kObjSelected;
    for (int s = 0; s < 10; ++s) {
        f.step();
        EXPECT_EQ(f.list.objects[0].state, Pressed) << "step " << s;
    }
    f.step();
    EXPECT_EQ(f.list.objects[0].state, SelectedFocused);
    EXPECT_EQ(f.list.objects[0].press_steps, 0);
}

TEST(OrvainObjects, HoverTakesTheFocusUnlessLocked) {
    struct Case {
        int32_t hover_lock;
        int32_t focus;
        int32_t tip;
    };
    const Case cases[] = {{0, 1, 11}, {1, 0, 10}, {2, 0, 0}};
    for (const Case& c : cases) {
        FocusFixture f;
        f.list.hover_lock = c.hover_lock;
        f.hover(210, 110);
        f.step();
        EXPECT_EQ(f.list.focus, c.focus) << "lock " << c.hover_lock;
        EXPECT_EQ(f.list.objects[size_t(c.focus)].state, Focused) << "lock " << c.hover_lock;
        EXPECT_EQ(f.list.tip_message, c.tip) << "lock " << c.hover_lock;
    }
}

TEST(OrvainObjects, ARestingMouseLeavesThePadsFocus) {
    FocusFixture f;
    f.hover(210, 110);
    f.step();
    ASSERT_EQ(f.list.focus, 1);
    // The pad moves the focus back; the mouse stays where it was, recently active.
    f.list.focus = 0;
    f.touch.active_this_step = 0;
    f.touch.activity_timer = 200;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(f.step(), 0);
    EXPECT_EQ(f.list.focus, 0);
    EXPECT_EQ(f.list.objects[1].state, Normal);
}

TEST(OrvainObjects, TipsFadeInOnTheCandidateAndFollowTheSetting) {
    FocusFixture f;
    f.step();
    EXPECT_EQ(f.list.tip_index, 0);
    EXPECT_EQ(f.list.tip_message, 10);
    EXPECT_FLOAT_EQ(f.list.tip_alpha, 0.05f);
    for (int s = 0; s < 30; ++s) f.step();
    EXPECT_EQ(f.list.tip_alpha, 1);

    // A tap's copies stay only while the pointer is on the focused item.
    f.touch.gestures = 0x2 | 0x1000 | 0x2000 | 0x4000;
    f.step();
    EXPECT_EQ(f.touch.gestures, 0x2u | 0x2000u);
    f.hover(110, 110);
    f.touch.gestures = 0x1000 | 0x4000;
    f.step();
    EXPECT_EQ(f.touch.gestures, 0x1000u | 0x4000u);

    f.list.set_tip(1, false);
    EXPECT_EQ(f.list.tip_message, 11);
    EXPECT_EQ(f.list.tip_alpha, 0);
    f.list.tip_alpha = 0.5f;
    f.list.set_tip(1, false);
    EXPECT_EQ(f.list.tip_alpha, 0.5f);
    f.list.set_tip(1, true);
    EXPECT_EQ(f.list.tip_alpha, 0);

    f.list.tips_enabled = false;
    f.list.set_tip(1, true);
    EXPECT_EQ(f.list.tip_index, -1);
    f.step();
    EXPECT_EQ(f.list.tip_message, 0);
}

TEST(OrvainObjects, AGroupDrawsLowerIndicesOnTopWithItsCrossFade) {
    test::UiFixture f(2);
    auto& registry = f.ui->orvain->registry;
    registry.register_parts(*f.env.game, *f.env.renderer, dialog_part_refs());
    ASSERT_NE(registry.texture_by_id(485), nullptr);
    const OrvainSprite normal[] = {{{0, 0}, {0, 0, 4, 4}, 485, 0, 0, 0x80FF0000}};
    const OrvainSprite focused[] = {{{2, 3}, {0, 0, 4, 4}, 485, 0, 0, 0xFFFFFFFF},
                                    {{0, 0}, {0, 0, 4, 4}, 999, 0, 0, 0xFFFFFFFF}};
    OrvainStateSprites sprites;
    sprites.states = {normal, focused, normal, focused, normal};

    OrvainObjList list;
    list.objects[0] = object_at(sprites, 10, 10, {0, 0, 4, 4});
    list.objects[0].state = Focused;
    list.objects[0].group = 1;
    list.objects[1] = object_at(sprites, 20, 10, {0, 0, 4, 4}, kObjActive | kObjCrossfade);
    list.objects[1].state = Focused;
    list.objects[1].prev_state = Normal;
    list.objects[1].fade_weight = 0.4f;
    list.objects[1].alpha = 0.5f;
    list.objects[1].group = 1;
    list.objects[2] = list.objects[0];
    list.objects[2].group = 2;
    list.objects[3] = list.objects[1];  // no cross-fade without the flag
    list.objects[3].flags = kObjActive;
    list.objects[3].pos = {30, 10};
    list.objects[4] = list.objects[0];
    list.objects[4].alpha = 0;

    std::vector<render::DrawItem> items;
    orvain_objects_draw_matching(list, OrvainDrawContext{}, 1, items, registry);
    ASSERT_EQ(items.size(), 4u);  // part 999 is unbound
    expect_point(items[0].corners[0], 96, 31.339285f, "object 3");
    expect_point(items[1].corners[0], 66, 31.339285f, "object 1");
    EXPECT_EQ(items[1].color, (render::Color{1, 1, 1, 0.5f}));
    expect_point(items[2].corners[0], 60, 24.107143f, "object 1 fading out");
    EXPECT_FLOAT_EQ(items[2].color[0], 1);
    EXPECT_FLOAT_EQ(items[2].color[1], 0);
    EXPECT_FLOAT_EQ(items[2].color[3], 128 * 0.2f / 255);
    expect_point(items[3].corners[0], 36, 31.339285f, "object 0");
}

TEST(OrvainObjects, AModePanelButtonDrawsItsStateInWhite) {
    test::UiFixture f(2);
    const OrvainSprite plain[] = {{{0, 0}, {0, 0, 4, 4}, 526, 0, 0, 0x80FF0000}};
    const OrvainSprite lit[] = {{{0, 0}, {0, 0, 4, 4}, 527, 0, 0, 0xFF00FF00}};
    OrvainStateSprites button;
    button.states = {plain, lit, plain, plain, plain};
    std::vector<render::DrawItem> items;
    orvain_draw_mode_panel_button(*f.ui, button, 1, items, 100, 100, 0.5f);
    EXPECT_TRUE(items.empty());  // nothing bound yet

    f.ui->orvain->registry.register_parts(*f.env.game, *f.env.renderer, modepnl_part_refs());
    orvain_draw_mode_panel_button(*f.ui, button, 1, items, 100, 100, 0.5f);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].texture, *f.ui->orvain->registry.texture_by_id(527));
    EXPECT_EQ(items[0].color, (render::Color{1, 1, 1, 0.5f}));
    expect_point(items[0].corners[0], 300, 241.07143f, "button");
}

}  // namespace
}  // namespace ostrel::ui
