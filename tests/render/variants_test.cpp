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
// the 24 layer-blend operations of a switch set; the layer-blend operations with their
// rule, as fills and with no alpha (a program each); the text programs, plain and edged,
// beside the batch and the backdrop. The switch sets' programs differ in their switches, so together the groups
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
    {"layer blend", 72},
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

// Two targets' pictures, each pair within one step of each other, and the share of
// their pixels that differ at all, which must stay small.
struct DifferingPixels {
    size_t differing = 0, compared = 0;

    void compare(Renderer& r, const char* name, uint32_t w, uint32_t h, const RenderTarget& got_target,
                 const RenderTarget& want_target) {
        const std::vector<uint8_t> got = ostrel::testing::read_texture(r.device(), got_target.texture->texture);
        const std::vector<uint8_t> want = ostrel::testing::read_texture(r.device(), want_target.texture->texture);
        EXPECT_EQ(ostrel::testing::compare_images(name, w, h, got, want, 1), "");
        for (size_t i = 0; i + 4 <= got.size() && i + 4 <= want.size(); i += 4)
            differing += std::memcmp(&got[i], &want[i], 4) != 0 ? 1 : 0;
        compared += got.size() / 4;
    }
    void expect_few() const { EXPECT_LE(differing * 1000, compared) << differing << " of " << compared << " pixels differ"; }
};

// Runs `check` on a layer-blend record over all of `source` in each operation, at a
// random opacity an operation, with the specialised programs and with the general one.
template <class Unit, class Check>
void each_layer_blend(Renderer& r, const RenderTarget& source, uint32_t w, uint32_t h, int round, Unit& unit,
                      Check&& check) {
    for (int op = 1; op <= 24; ++op) {
        DrawItem over = rect_item(source.texture, 0, 0, float(w), float(h), ps_blend(static_cast<PsBlendOp>(op)));
        over.color = {1, 1, 1, 0.2f + 0.8f * unit()};
        for (bool specialised : {true, false}) {
            SCOPED_TRACE(fmt::format("round {} op {} specialised {}", round, op, specialised));
            r.specialised_programs = specialised;
            check(over);
        }
    }
}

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
    DifferingPixels pixels;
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
        each_layer_blend(*r, source, kW, kH, round, unit, [&](const DrawItem& over) {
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
            pixels.compare(*r, "colour_map", kW, kH, mapped, plain);
        });
    }
    pixels.expect_few();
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

// A layer-blend record that reads its opaque source with each colour channel moved by
// whole pixels, through the map of two tinted draws, draws what it draws from the picture
// of those draws: the first of the three moved copies of the source (each unmoved where
// its move leaves the source), each tinted by the tint and the first replacing, the others
// added, the second of that picture tinted again. On random sources, backdrops, moves
// (none, beyond the source, either way) and tints of one colour channel each, in each
// operation, specialised and general: within one step, and bit for bit in all but a few
// pixels (the record over the channels reads them through the filter, which can leave a
// trace of a neighbouring texel in a pixel's value; the moved channels are read whole).
TEST(ColourMap, MovedChannelsThroughTheMapOfTwoDrawsDrawWhatTheirPicturesDraw) {
    constexpr uint32_t kW = 24, kH = 16;
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::mt19937 rng(11);
    DifferingPixels pixels;
    const auto upload = [&](const std::vector<uint8_t>& px, const char* label) {
        RenderTarget t = r->create_target_texture(kW, kH, label);
        r->device().queue().write_texture(t.texture->texture, 0, 0, kW, kH, kW * 4, px);
        return t;
    };
    const auto random_pixels = [&](bool opaque) {
        std::vector<uint8_t> px(kW * kH * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = (opaque && i % 4 == 3) ? 255 : uint8_t(rng());
        return px;
    };
    // Texel p - shift of the source, or p where that lies outside it, in every channel.
    const auto moved = [&](const std::vector<uint8_t>& px, std::array<int32_t, 2> shift) {
        std::vector<uint8_t> out(px.size());
        for (int32_t y = 0; y < int32_t(kH); ++y)
            for (int32_t x = 0; x < int32_t(kW); ++x) {
                const int32_t sx = x - shift[0], sy = y - shift[1];
                const bool inside = sx >= 0 && sx < int32_t(kW) && sy >= 0 && sy < int32_t(kH);
                const size_t from = inside ? size_t(sy) * kW + size_t(sx) : size_t(y) * kW + size_t(x);
                std::copy_n(px.begin() + from * 4, 4, out.begin() + (size_t(y) * kW + size_t(x)) * 4);
            }
        return out;
    };
    const auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
    const auto shift = [&] { return int32_t(rng() % 61) - 30; };
    for (int round = 0; round < 8; ++round) {
        const std::vector<uint8_t> source_px = random_pixels(true);
        const RenderTarget source = upload(source_px, "source"), under = upload(random_pixels(false), "under");
        ChannelShifts shifts{};
        if (round > 0)
            for (auto& s : shifts) s = {shift(), round % 3 == 0 ? 0 : shift()};
        const std::array<Color, 3> tints{Color{0.3f + 0.7f * unit(), 0, 0, 1}, Color{0, 0.3f + 0.7f * unit(), 0, 1},
                                         Color{0, 0, round % 2 == 0 ? 1.0f : unit(), 1}};
        const Color map_tint{tints[0][0], tints[1][1], tints[2][2], 1};
        std::array<RenderTarget, 3> copies;
        for (size_t ch = 0; ch < 3; ++ch) copies[ch] = upload(moved(source_px, shifts[ch]), "moved copy");
        each_layer_blend(*r, source, kW, kH, round, unit, [&](const DrawItem& over) {
            const RenderTarget picture = r->create_target_texture(kW, kH, "picture");
            const RenderTarget channels = r->create_target_texture(kW, kH, "channels");
            const RenderTarget plain = r->create_target_texture(kW, kH, "plain");
            const RenderTarget folded = r->create_target_texture(kW, kH, "folded");
            FrameEncoder f = r->begin_frame();
            std::optional<Color> clear;
            std::array<DrawItem, 3> pictures;
            for (size_t ch = 0; ch < 3; ++ch) {
                pictures[ch] = rect_item(copies[ch].texture, 0, 0, kW, kH, ch == 0 ? BlendMode::Opaque : BlendMode::Add);
                pictures[ch].color = tints[ch];
            }
            r->draw_items(f, picture, clear, pictures);
            DrawItem tinted = rect_item(picture.texture, 0, 0, kW, kH, BlendMode::Opaque);
            tinted.color = map_tint;
            r->draw_items(f, channels, clear, std::span(&tinted, 1));
            DrawItem from_channels = over;
            from_channels.texture = channels.texture;
            r->draw_items(f, plain, clear, std::span(&from_channels, 1), under.texture.get());
            const GpuTexture& map = r->tint_map(f, map_tint, 2);
            r->draw_items(f, folded, clear, std::span(&over, 1), under.texture.get(), &map, &shifts);
            r->device().queue().submit(f.commands().finish());
            pixels.compare(*r, "moved_channels", kW, kH, folded, plain);
        });
    }
    pixels.expect_few();
    FrameEncoder f = r->begin_frame();
    std::optional<Color> clear;
    const RenderTarget t = r->create_target_texture(kW, kH, "t");
    const GpuTexture& map = r->tint_map(f, {1, 1, 1, 1});
    const ChannelShifts none{};
    DrawItem over = rect_item(t.texture, 0, 0, kW, kH, ps_blend(PsBlendOp::Overlay));
    EXPECT_THROW(r->draw_items(f, t, clear, std::span(&over, 1), nullptr, nullptr, &none), ostrel::InternalError);
    const RenderTarget small = r->create_target_texture(kW / 2, kH, "small");
    over.texture = small.texture;
    EXPECT_THROW(r->draw_items(f, t, clear, std::span(&over, 1), nullptr, &map, &none), ostrel::InternalError);
}

// A layer-blend record that starts a list cleared to a colour of components 0 and 1 reads
// that colour in place of a copy of the target, and is drawn in the clearing pass: the
// same pixels as the clear drawn first and the list after it, which copies the target for
// the record, on random records in each operation, specialised and general. Other clear
// colours are read from a copy.
TEST(ClearBackdrop, LayerBlendRecordAfterTheClearReadsItsColour) {
    constexpr uint32_t kW = 24, kH = 16;
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::mt19937 rng(3);
    std::vector<uint8_t> px(kW * kH * 4);
    for (uint8_t& b : px) b = uint8_t(rng());
    const RenderTarget source = r->create_target_texture(kW, kH, "source");
    r->device().queue().write_texture(source.texture->texture, 0, 0, kW, kH, kW * 4, px);
    const auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
    const Color colours[] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 1, 0, 0}, {0.5f, 0, 0, 1}};
    r->device().set_trace(true);
    for (const Color& colour : colours)
        for (int op = 1; op <= 24; ++op)
            for (bool specialised : {true, false}) {
                SCOPED_TRACE(fmt::format("clear {} {} {} {} op {} specialised {}", colour[0], colour[1], colour[2],
                                         colour[3], op, specialised));
                r->specialised_programs = specialised;
                std::vector<DrawItem> items{rect_item(source.texture, 2, 1, 20, 14, ps_blend(static_cast<PsBlendOp>(op))),
                                            rect_item(source.texture, 6, 4, 24, 16, BlendMode::Add)};
                items[0].color = {unit(), unit(), unit(), 0.2f + 0.8f * unit()};
                const RenderTarget merged = r->create_target_texture(kW, kH, "merged");
                const RenderTarget plain = r->create_target_texture(kW, kH, "plain");
                FrameEncoder f = r->begin_frame();
                std::optional<Color> clear = colour;
                r->draw_items(f, plain, clear, {});
                r->draw_items(f, plain, clear, items);
                r->device().take_trace();
                clear = colour;
                r->draw_items(f, merged, clear, items);
                r->device().queue().submit(f.commands().finish());
                size_t passes = 0, copies = 0;
                for (const gpu::Command& c : ostrel::testing::trace_commands(*r)) {
                    const auto* p = std::get_if<gpu::RenderPassCommand>(&c);
                    const auto* cp = std::get_if<gpu::CopyTextureToTexture>(&c);
                    passes += p && p->target == merged.texture->texture ? 1 : 0;
                    copies += cp && cp->src == merged.texture->texture ? 1 : 0;
                }
                const bool exact = colour[0] != 0.5f;
                EXPECT_EQ(passes, exact ? 1u : 2u);
                EXPECT_EQ(copies, exact ? 0u : 1u);
                const std::vector<uint8_t> got = ostrel::testing::read_texture(r->device(), merged.texture->texture);
                const std::vector<uint8_t> want = ostrel::testing::read_texture(r->device(), plain.texture->texture);
                EXPECT_EQ(ostrel::testing::compare_images("clear_backdrop", kW, kH, got, want, 0), "");
            }
}

// The tint maps: the map of two draws holds the map of one read through itself, and a map
// drawn by a presented frame is not drawn again for the same tint and draws; another tint,
// another count or a frame that was not presented in between draws it anew.
TEST(TintMap, TwoDrawsReadTheOneDrawMapTwiceAndAPresentedMapIsKept) {
    std::string why;
    std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    RenderTarget canvas = r->create_render_target(16, 9, "canvas");
    r->device().set_trace(true);
    // Draws the map of `tint` and `draws` in a frame, presented or dropped unsubmitted;
    // the passes into the maps that the GPU ran.
    const auto frame = [&](const Color& tint, uint32_t draws, bool presented, std::vector<uint8_t>* texels) {
        r->device().take_trace();
        FrameEncoder f = r->begin_frame();
        const GpuTexture& map = r->tint_map(f, tint, draws);
        if (presented) r->present(std::move(f), canvas);
        size_t passes = 0;
        for (const gpu::Command& c : ostrel::testing::trace_commands(*r))
            if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c))
                passes += p->target->desc.label.starts_with("tint map") ? 1 : 0;
        if (texels) *texels = ostrel::testing::read_texture(r->device(), map.texture);
        return passes;
    };
    const Color a{0.7f, 0.45f, 0.9f, 1}, b{0.2f, 1, 0.6f, 1};
    std::vector<uint8_t> once, twice, again;
    EXPECT_EQ(frame(a, 1, true, &once), 1u);
    EXPECT_EQ(frame(a, 2, true, &twice), 2u);
    for (size_t i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(twice[i * 4 + c], once[size_t(once[i * 4 + c]) * 4 + c]) << i;
    EXPECT_EQ(frame(a, 2, true, &again), 0u);
    EXPECT_EQ(again, twice);
    EXPECT_EQ(frame(b, 2, false, nullptr), 0u);  // recorded, never drawn
    EXPECT_EQ(frame(a, 2, true, &again), 2u);
    EXPECT_EQ(again, twice);
    EXPECT_EQ(frame(b, 2, false, nullptr), 0u);
    EXPECT_EQ(frame(b, 2, true, nullptr), 2u);
    EXPECT_EQ(frame(a, 1, true, &again), 1u);
    EXPECT_EQ(again, once);
    EXPECT_THROW(frame(a, 3, true, nullptr), ostrel::InternalError);
}

}  // namespace
}  // namespace render_test
