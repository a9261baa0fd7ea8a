// The specialised fragment programs on the GLES backend: every variant a record selects
// draws the same bytes as the general program of its kind.

#include <cctype>
#include <random>
#include <set>

#include "fixture.hpp"

namespace render_test {
namespace {

// A patterned 8x8 image with every alpha from clear to opaque.
std::vector<uint8_t> pattern(int seed) {
    std::vector<uint8_t> px(8 * 8 * 4);
    for (size_t i = 0; i < 64; ++i) {
        px[i * 4] = static_cast<uint8_t>(i * 29 + seed);
        px[i * 4 + 1] = static_cast<uint8_t>(i * 53 + seed * 3);
        px[i * 4 + 2] = static_cast<uint8_t>(255 - i * 11);
        px[i * 4 + 3] = static_cast<uint8_t>(i * 4);
    }
    return px;
}

struct Case {
    std::string group;  // the switch set, "layer blend" or "text"
    std::string name;
    std::vector<DrawItem> items;
};

// Records over a 24x16 target that exercise each switch alone and together, in each
// program and each blend family; a patterned opaque backdrop comes first.
std::vector<Case> cases(Renderer& r, std::vector<SharedTexture>& keep) {
    keep.push_back(r.create_texture(8, 8, {PixelKind::Rgba8, pattern(0)}, "backdrop"));
    keep.push_back(r.create_texture(8, 8, {PixelKind::Rgba8, pattern(7)}, "image"));
    // Single-channel images take the first 64 bytes of a pattern.
    const std::vector<uint8_t> rule_px = pattern(3), glyph_px = pattern(5);
    keep.push_back(r.create_texture(8, 8, {PixelKind::R8, std::span(rule_px).first(64)}, "rule"));
    keep.push_back(r.create_dynamic_texture(8, 8, true, "glyph cache"));
    r.write_dynamic_texture(*keep.back(), {0, 0, 8, 8}, 1, std::span(glyph_px).first(64));
    const SharedTexture &back = keep[0], &img = keep[1], &rule = keep[2], &glyphs = keep[3];

    DrawItem base = rect_item(img, 2, 1, 22, 15);
    base.color = {0.9f, 0.6f, 0.8f, 0.85f};
    struct Switch {
        const char* name;
        void (*apply)(DrawItem&);
    };
    const Switch switches[] = {
        {"haze",
         [](DrawItem& d) {
             d.hx = {0.03f, 2.5f, 0.25f, d.hx[3]};
             d.hy = {0.02f, 1.5f, 0.6f, d.hy[3]};
         }},
        {"soft mask", [](DrawItem& d) { d.mask = SoftMask{{-4, -3, 4, 3}, {12, 8}, 0.4f, 5, 0, 16, 0.75f}; }},
        {"premultiplied", [](DrawItem& d) { d.hx[3] = 1; }},
    };
    // Every subset of the switches, and a mask whose radius turns it off.
    std::vector<std::pair<std::string, DrawItem>> variants;
    for (unsigned set = 0; set < 8; ++set) {
        DrawItem d = base;
        std::string name;
        for (unsigned k = 0; k < 3; ++k)
            if (set & (1u << k)) {
                switches[k].apply(d);
                name += std::string(name.empty() ? "" : "+") + switches[k].name;
            }
        variants.emplace_back(name.empty() ? "plain" : name, d);
    }
    DrawItem masked_off = base;
    masked_off.mask = SoftMask{{-4, -3, 4, 3}, {12, 8}, 0, 0, 0, 16, 0.5f};
    variants.emplace_back("mask of radius 0", masked_off);

    std::vector<Case> out;
    std::string group;
    auto add = [&](std::string name, std::vector<DrawItem> items) {
        items.insert(items.begin(), rect_item(back, 0, 0, 24, 16, BlendMode::Opaque));
        out.push_back({group, std::move(name), std::move(items)});
    };
    const ShaderKind kinds[] = {ShaderKind::Sprite, ShaderKind::Fill,    ShaderKind::Mono,
                                ShaderKind::Nega,   ShaderKind::NoAlpha, ShaderKind::ForceAlpha};
    const BlendMode blends[] = {BlendMode::Alpha, BlendMode::Add,  BlendMode::Sub,           BlendMode::Multiply,
                                BlendMode::Screen, BlendMode::Opaque, BlendMode::Over, BlendMode::FootprintMask,
                                BlendMode::MaskAlpha};
    for (const auto& [vname, v] : variants) {
        group = vname;
        for (ShaderKind kind : kinds) {
            DrawItem d = v;
            d.kind = kind;
            add(fmt::format("{} kind {}", vname, static_cast<int>(kind)), {d});
        }
        for (BlendMode b : blends) {
            DrawItem d = v;
            d.blend = b;
            add(fmt::format("{} {}", vname, b), {d});
        }
        DrawItem ruled = v;
        ruled.rule = RuleMask{rule, 0.4f, 40, 1, false};
        add(vname + " rule", {ruled});
        for (int op = 1; op <= 24; ++op) {
            DrawItem d = v;
            d.blend = ps_blend(static_cast<PsBlendOp>(op));
            add(fmt::format("{} {}", vname, d.blend), {d});
        }
    }
    // The layer-blend program's own switches: a rule (also one before its start), fill, no alpha.
    group = "layer blend";
    for (int op = 1; op <= 24; ++op) {
        DrawItem d = base;
        d.blend = ps_blend(static_cast<PsBlendOp>(op));
        d.rule = RuleMask{rule, 0.5f, 30, 2, true};
        add(fmt::format("{} rule", d.blend), {d});
        d.rule->progress = -0.5f;
        d.kind = ShaderKind::Fill;
        add(fmt::format("{} rule not started, fill", d.blend), {d});
        d.rule.reset();
        d.kind = ShaderKind::NoAlpha;
        add(fmt::format("{} no alpha", d.blend), {d});
    }
    // Text, plain and edged.
    group = "text";
    for (bool edged : {false, true}) {
        DrawItem d = rect_item(glyphs, 1, 1, 23, 15, BlendMode::Alpha, ShaderKind::Text);
        d.color = {1, 0.5f, 0.25f, 0.9f};
        d.hx[0] = static_cast<float>(0x3366CC);
        d.hy[2] = edged ? 1.0f : 0.0f;
        add(edged ? "text edged" : "text", {d});
    }
    // A batch whose records use different switches draws in the union of their variants.
    DrawItem left = variants[1].second, right = variants[4].second;  // haze; premultiplied
    left.corners = {{{0, 0}, {12, 0}, {12, 16}, {0, 16}}};
    right.corners = {{{12, 0}, {24, 0}, {24, 16}, {12, 16}}};
    add("batch of haze and premultiplied", {left, right});
    return out;
}

std::vector<uint8_t> render(Renderer& r, const std::vector<DrawItem>& items) {
    RenderTarget t = r.create_target_texture(24, 16, "pixels");
    FrameEncoder f = r.begin_frame();
    std::optional<Color> clear = Color{0.2f, 0.3f, 0.4f, 1};
    r.draw_items(f, t, clear, items);
    r.device().queue().submit(f.commands().finish());
    return ostrel::testing::read_texture(r.device(), t.texture->texture);
}

// The groups of cases, one test each so they run side by side, with the fewest programs
// each group's specialised draws build: the six sprite programs, the rule program and
// the 24 layer-blend operations of a switch set; the layer-blend operations with and
// without their rule; the text programs, plain and edged, beside the batch and the
// backdrop. The switch sets' programs differ in their switches, so together the groups
// build more than 250 variants.
struct Group {
    const char* name;
    size_t least_programs;
};
const Group kGroups[] = {
    {"plain", 31},
    {"haze", 31},
    {"soft mask", 31},
    {"haze+soft mask", 31},
    {"premultiplied", 31},
    {"haze+premultiplied", 31},
    {"soft mask+premultiplied", 31},
    {"haze+soft mask+premultiplied", 31},
    {"mask of radius 0", 31},
    {"layer blend", 48},
    {"text", 4},
};

class ProgramVariants : public ::testing::TestWithParam<Group> {};

TEST_P(ProgramVariants, EverySpecialisedProgramDrawsWhatTheGeneralOneDraws) {
    const Group& group = GetParam();
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::vector<uint8_t> ramp(257);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(std::min<size_t>(i * 16, 255));
    r->upload_soft_lut(std::vector<std::vector<uint8_t>>{ramp});
    std::vector<SharedTexture> keep;
    std::set<std::string> programs;  // every variant the specialised draws built
    int index = 0, drawn = 0;
    for (const Case& c : cases(*r, keep)) {
        ++index;
        if (c.group != group.name) continue;
        ++drawn;
        r->specialised_programs = false;
        std::vector<uint8_t> general = render(*r, c.items);
        r->specialised_programs = true;
        r->device().set_trace(true);
        std::vector<uint8_t> specialised = render(*r, c.items);
        r->device().set_trace(false);
        for (const gpu::Command& command : trace_commands(*r))
            if (const auto* pass = std::get_if<gpu::RenderPassCommand>(&command))
                for (const gpu::DrawCommand& d : pass->draws)
                    programs.insert(d.pipeline->desc.fragment_entry + "\n" + d.pipeline->desc.defines);
        EXPECT_EQ(ostrel::testing::compare_images(fmt::format("variant_{}", index - 1), 24, 16, specialised, general,
                                                  0),
                  "")
            << c.name;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GE(programs.size(), group.least_programs);
}

INSTANTIATE_TEST_SUITE_P(Group, ProgramVariants, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<Group>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A layer-blend record that reads its opaque source through the colour map of a tinted
// draw draws what it draws from that draw's picture, on random sources, backdrops and
// tints (tints of one colour channel each among them), in each operation, specialised and
// general: within one step, and bit for bit in all but a few pixels (the picture is read
// through the filter, which can leave a trace of a neighbouring texel in a pixel's
// value; the map is read at whole 8-bit values).
TEST(ColourMap, LayerBlendThroughTheMapDrawsWhatItDrawsFromTheTintedPicture) {
    constexpr uint32_t kW = 24, kH = 16;
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::mt19937 rng(5);
    size_t differing = 0, compared = 0;
    const auto target_of = [&](bool opaque, const char* label) {
        RenderTarget t = r->create_target_texture(kW, kH, label);
        std::vector<uint8_t> px(kW * kH * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = (opaque && i % 4 == 3) ? 255 : uint8_t(rng());
        r->device().queue().write_texture(t.texture->texture, 0, 0, kW, kH, kW * 4, px);
        return t;
    };
    const auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
    for (int round = 0; round < 12; ++round) {
        const RenderTarget source = target_of(true, "source"), under = target_of(false, "under");
        Color tint{unit(), unit(), unit(), 1};
        if (round % 2 == 0) tint = {round % 4 == 0 ? 0.937f : 1.0f, 0.5f * unit(), unit(), 1};
        for (int op = 1; op <= 24; ++op) {
            DrawItem over = rect_item(source.texture, 0, 0, kW, kH, ps_blend(static_cast<PsBlendOp>(op)));
            over.color = {1, 1, 1, 0.2f + 0.8f * unit()};
            for (bool specialised : {true, false}) {
                SCOPED_TRACE(fmt::format("round {} op {} specialised {}", round, op, specialised));
                r->specialised_programs = specialised;
                // The plain form: the tinted draw's picture, then the record over it.
                const RenderTarget picture = r->create_target_texture(kW, kH, "picture");
                const RenderTarget plain = r->create_target_texture(kW, kH, "plain");
                const RenderTarget mapped = r->create_target_texture(kW, kH, "mapped");
                FrameEncoder f = r->begin_frame();
                DrawItem tinted = rect_item(source.texture, 0, 0, kW, kH, BlendMode::Opaque);
                tinted.color = tint;
                std::optional<Color> clear;
                r->draw_items(f, picture, clear, std::span(&tinted, 1));
                DrawItem from_picture = over;
                from_picture.texture = picture.texture;
                r->draw_items(f, plain, clear, std::span(&from_picture, 1), under.texture.get());
                const GpuTexture& map = r->tint_map(f, tint);
                r->draw_items(f, mapped, clear, std::span(&over, 1), under.texture.get(), &map);
                r->device().queue().submit(f.commands().finish());
                const std::vector<uint8_t> got = ostrel::testing::read_texture(r->device(), mapped.texture->texture);
                const std::vector<uint8_t> want = ostrel::testing::read_texture(r->device(), plain.texture->texture);
                EXPECT_EQ(ostrel::testing::compare_images("colour_map", kW, kH, got, want, 1), "");
                for (size_t i = 0; i < got.size(); i += 4)
                    differing += std::memcmp(&got[i], &want[i], 4) != 0 ? 1 : 0;
                compared += got.size() / 4;
            }
        }
    }
    EXPECT_LE(differing * 1000, compared) << differing << " of " << compared << " pixels differ";
    FrameEncoder f = r->begin_frame();
    std::optional<Color> clear;
    const RenderTarget t = r->create_target_texture(kW, kH, "t");
    const GpuTexture& map = r->tint_map(f, {1, 1, 1, 1});
    DrawItem ruled = rect_item(t.texture, 0, 0, kW, kH, ps_blend(PsBlendOp::Overlay));
    ruled.rule = RuleMask{t.texture, 0.5f, 1, 0, false};
    EXPECT_THROW(r->draw_items(f, t, clear, std::span(&ruled, 1), nullptr, &map), ostrel::InternalError);
    const DrawItem sprite = rect_item(t.texture, 0, 0, kW, kH);
    EXPECT_THROW(r->draw_items(f, t, clear, std::span(&sprite, 1), nullptr, &map), ostrel::InternalError);
}

}  // namespace
}  // namespace render_test
