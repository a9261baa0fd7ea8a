// The shader programs on the GLES backend, pixel by pixel, against the CPU model of
// their formulas (within one step per channel).

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>

#include "base/log.hpp"
#include "fixture.hpp"

namespace render_test {
namespace {

using ostrel::testing::read_drawn_texture;
using ostrel::testing::Rgba;
using ostrel::testing::srgb_byte;
using ostrel::testing::srgb_sample;
using ostrel::testing::unorm_byte;

Renderer* gles() {
    static std::string why;
    static std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    if (!r) ADD_FAILURE() << "no GLES renderer: " << why;
    return r.get();
}

SharedTexture rgba_texture(Renderer& r, uint32_t w, uint32_t h, const std::vector<uint8_t>& px) {
    return r.create_texture(w, h, {PixelKind::Rgba8, px}, "img");
}

// Draws the items into a fresh w x h target (logical = physical) cleared to `clear`
// and returns its stored bytes.
std::vector<uint8_t> render(Renderer& r, uint32_t w, uint32_t h, Color clear, const std::vector<DrawItem>& items) {
    RenderTarget t = r.create_target_texture(w, h, "pixels");
    FrameEncoder f = r.begin_frame();
    std::optional<Color> c = clear;
    r.draw_items(f, t, c, items);
    r.device().queue().submit(f.commands().finish());
    return ostrel::testing::read_texture(r.device(), t.texture->texture);
}

// The bytes an sRGB target stores for a (premultiplied, linear) program output.
std::array<int, 4> stored(const Rgba& v) {
    return {srgb_byte(v[0]), srgb_byte(v[1]), srgb_byte(v[2]), unorm_byte(v[3])};
}
// The value a cleared sRGB target holds for a clear colour.
Rgba cleared(const Color& c) {
    return {srgb_sample(srgb_byte(c[0])), srgb_sample(srgb_byte(c[1])), srgb_sample(srgb_byte(c[2])),
            unorm_byte(c[3]) / 255.0};
}

void expect_pixel(const std::vector<uint8_t>& bytes, size_t index, const std::array<int, 4>& want,
                  const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(int(bytes.at(index * 4 + c)), want[c], 1)
            << what << " channel " << c << " got " << int(bytes[index * 4]) << " " << int(bytes[index * 4 + 1]) << " "
            << int(bytes[index * 4 + 2]) << " " << int(bytes[index * 4 + 3]) << " want " << want[0] << " " << want[1]
            << " " << want[2] << " " << want[3];
}

constexpr std::array<uint8_t, 4> kTexel = {200, 100, 50, 160};
Rgba texel() { return {kTexel[0] / 255.0, kTexel[1] / 255.0, kTexel[2] / 255.0, kTexel[3] / 255.0}; }

TEST(Shaders, SpriteProgramsWithOpaqueOutput) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    SharedTexture tex = rgba_texture(*r, 1, 1, {kTexel.begin(), kTexel.end()});
    const Rgba T = texel();
    const Color C = {0.5f, 1.0f, 0.75f, 0.8f};
    struct Case {
        const char* name;
        ShaderKind kind;
        float premultiply;
        Rgba want;
    };
    auto a = T[3] * C[3];
    auto l = 0.299 * T[0] + 0.587 * T[1] + 0.114 * T[2];
    const Case cases[] = {
        {"sprite", ShaderKind::Sprite, 0, {T[0] * C[0] * a, T[1] * C[1] * a, T[2] * C[2] * a, a}},
        // With the premultiply flag the sample's colour is first multiplied by its alpha.
        {"sprite premultiplied", ShaderKind::Sprite, 1,
         {T[0] * T[3] * C[0] * a, T[1] * T[3] * C[1] * a, T[2] * T[3] * C[2] * a, a}},
        {"fill", ShaderKind::Fill, 0, {C[0] * a, C[1] * a, C[2] * a, a}},
        {"fill shaped", ShaderKind::Fill, 1, {C[0] * T[3] * a, C[1] * T[3] * a, C[2] * T[3] * a, a}},
        {"mono", ShaderKind::Mono, 0, {l * C[0] * a, l * C[1] * a, l * C[2] * a, a}},
        {"nega", ShaderKind::Nega, 0, {(1 - T[0]) * C[0] * a, (1 - T[1]) * C[1] * a, (1 - T[2]) * C[2] * a, a}},
        {"noalpha", ShaderKind::NoAlpha, 0, {T[0] * C[0], T[1] * C[1], T[2] * C[2], 1}},
        {"forcealpha", ShaderKind::ForceAlpha, 0, {T[0] * C[0] * C[3], T[1] * C[1] * C[3], T[2] * C[2] * C[3], C[3]}},
    };
    for (const Case& c : cases) {
        DrawItem d = rect_item(tex, 0, 0, 2, 2, BlendMode::Opaque, c.kind);
        d.color = C;
        d.hx[3] = c.premultiply;
        std::vector<uint8_t> px = render(*r, 2, 2, {0, 0, 0, 0}, {d});
        for (size_t i = 0; i < 4; ++i) expect_pixel(px, i, stored(c.want), c.name);
    }
}

TEST(Shaders, TextEdgeValues) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    const Color C = {1.0f, 0.5f, 0.25f, 0.9f};
    const uint32_t edge = 0x3366CC;
    struct Case {
        uint8_t coverage;  // 138/255 >= 0.54, 128/255 just above 0.5, 64/255 near 0.25
        bool edged;
    } cases[] = {{138, true}, {128, true}, {64, true}, {0, true}, {255, true}, {128, false}, {255, false}, {0, false}};
    for (const Case& c : cases) {
        SharedTexture glyph = r->create_dynamic_texture(1, 1, true, "glyph cache");
        r->write_dynamic_texture(*glyph, {0, 0, 1, 1}, 1, std::vector<uint8_t>{c.coverage});
        DrawItem d = rect_item(glyph, 0, 0, 2, 1, BlendMode::Opaque, ShaderKind::Text);
        d.color = C;
        d.hx[0] = static_cast<float>(edge);
        d.hy[2] = c.edged ? 1.0f : 0.0f;
        std::vector<uint8_t> px = render(*r, 2, 1, {0, 0, 0, 0}, {d});
        Rgba want = ostrel::testing::model_text(c.coverage / 255.0, {C[0], C[1], C[2], C[3]}, c.edged, edge);
        expect_pixel(px, 0, stored(want), fmt::format("text {} {}", c.coverage, c.edged));
    }
    // At coverage 0.54 the glyph shows 92 percent edge colour; the model agrees.
    Rgba at = ostrel::testing::model_text(0.54, {1, 1, 1, 1}, true, 0);
    EXPECT_NEAR(at[0], 0.08, 1e-9);
    EXPECT_EQ(at[3], 1.0);
}

// Hardware blending of one source over one backdrop per mode, on decoded values.
TEST(Shaders, HardwareBlendModes) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    SharedTexture tex = rgba_texture(*r, 1, 1, {kTexel.begin(), kTexel.end()});
    const Color backdrop = {0.2f, 0.6f, 0.9f, 0.25f};
    const Rgba T = texel();
    const Rgba src = {T[0] * T[3], T[1] * T[3], T[2] * T[3], T[3]};  // fs_sprite output, colour 1
    for (BlendMode m : {BlendMode::Alpha, BlendMode::Add, BlendMode::Sub, BlendMode::Multiply, BlendMode::Screen,
                        BlendMode::Opaque, BlendMode::Over, BlendMode::FootprintMask, BlendMode::MaskAlpha}) {
        std::vector<uint8_t> px = render(*r, 1, 1, backdrop, {rect_item(tex, 0, 0, 1, 1, m)});
        Rgba want = ostrel::testing::model_hw_blend(m, src, cleared(backdrop));
        expect_pixel(px, 0, stored(want), blend_mode_name(m));
    }
    // Alpha keeps the target's alpha, Over adds the source's, MaskAlpha by alpha 0 clears it.
    SharedTexture half = rgba_texture(*r, 1, 1, {255, 255, 255, 128});
    EXPECT_NEAR(render(*r, 1, 1, backdrop, {rect_item(half, 0, 0, 1, 1, BlendMode::Alpha)})[3], 64, 1);
    EXPECT_NEAR(render(*r, 1, 1, backdrop, {rect_item(half, 0, 0, 1, 1, BlendMode::Over)})[3], 64 + 128, 1);
    SharedTexture clear = rgba_texture(*r, 1, 1, {255, 255, 255, 0});
    std::vector<uint8_t> masked = render(*r, 1, 1, backdrop, {rect_item(clear, 0, 0, 1, 1, BlendMode::MaskAlpha)});
    EXPECT_EQ(masked[3], 0);
    EXPECT_EQ(masked[0], srgb_byte(0.2));
}

// Every layer-blend operation on a fixed source and backdrop.
TEST(Shaders, LayerBlendOperations) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    SharedTexture tex = rgba_texture(*r, 1, 1, {kTexel.begin(), kTexel.end()});
    SharedTexture clear_tex = rgba_texture(*r, 1, 1, {90, 180, 30, 0});
    const Color backdrop = {0.3f, 0.7f, 0.05f, 0.5f};
    const Color C = {0.9f, 0.8f, 1.0f, 0.85f};
    const Rgba d4 = cleared(backdrop);
    struct Case {
        int op;
        ShaderKind kind;
        bool transparent;
    };
    std::vector<Case> cases;
    for (int op = 1; op <= 24; ++op) cases.push_back({op, ShaderKind::Sprite, false});
    for (int op : {1, 9, 16, 17, 18, 19, 21, 22, 24}) cases.push_back({op, ShaderKind::Sprite, true});
    for (int op : {3, 13, 19}) cases.push_back({op, ShaderKind::Fill, false});
    for (int op : {1, 19}) cases.push_back({op, ShaderKind::NoAlpha, true});
    for (const Case& c : cases) {
        DrawItem d = rect_item(c.transparent ? clear_tex : tex, 0, 0, 2, 1,
                               ps_blend(static_cast<PsBlendOp>(c.op)), c.kind);
        d.color = C;
        std::vector<uint8_t> px = render(*r, 2, 1, backdrop, {d});
        Rgba t = c.transparent ? Rgba{90 / 255.0, 180 / 255.0, 30 / 255.0, 0} : texel();
        Rgba want = ostrel::testing::model_ps(c.op, d4, t, {C[0], C[1], C[2], C[3]}, c.kind == ShaderKind::Fill,
                                              c.kind == ShaderKind::NoAlpha);
        std::string name = fmt::format("{} kind {}{}", blend_mode_name(ps_blend(static_cast<PsBlendOp>(c.op))),
                                       int(c.kind), c.transparent ? " transparent" : "");
        expect_pixel(px, 0, stored(want), name);
        expect_pixel(px, 1, stored(want), name);
    }
}

// Rule masks: nothing at progress 0, everything at progress 1, the smooth edge between.
TEST(Shaders, RuleMask) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    SharedTexture white = r->white();
    struct Case {
        uint8_t rule;
        float progress, vague;
        bool invert;
    } cases[] = {{0, 0, 1, false},     {255, 0, 255, false}, {128, 0, 40, true},  {0, 1, 1, false},
                 {255, 1, 255, false}, {128, 1, 40, true},   {100, 0.5f, 64, false}, {100, 0.4f, 64, true},
                 {200, 0.6f, 128, false}};
    for (const Case& c : cases) {
        SharedTexture rule = r->create_texture(1, 1, {PixelKind::R8, std::vector<uint8_t>{c.rule}}, "rule");
        DrawItem d = rect_item(white, 0, 0, 2, 2, BlendMode::Opaque);
        d.rule = RuleMask{rule, c.progress, c.vague, 0, c.invert};
        std::vector<uint8_t> px = render(*r, 2, 2, {0, 0, 0, 0}, {d});
        uint32_t flags = (c.invert ? 4u : 0u) + 8u * uint32_t(c.vague);
        double rv = c.invert ? 1 - c.rule / 255.0 : c.rule / 255.0;
        double m = ostrel::testing::model_rule_mask(rv, c.progress, flags);
        if (c.progress == 0) {
            EXPECT_EQ(m, 0.0);
        }
        if (c.progress == 1) {
            EXPECT_EQ(m, 1.0);
        }
        for (size_t i = 0; i < 4; ++i)
            expect_pixel(px, i, stored({m, m, m, m}), fmt::format("rule {} at {}", c.rule, c.progress));
    }
}

// The soft mask along one row: inside the rectangle the inner level, outside the
// lookup curve by distance, nothing at all without a radius.
TEST(Shaders, SoftMask) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    std::vector<std::vector<uint8_t>> rows(2);
    rows[1] = {10, 64, 128, 192, 250, 255};
    r->upload_soft_lut(rows);
    auto mask_at = [&](double px_x, double radius, double n, double inner) {
        // The formula, on the centre of pixel px_x, for the rectangle x <= 2 around (0, 0.5).
        double dx = std::max(px_x - 2.0, 0.0);
        if (dx <= 0) return inner;
        double t = std::clamp((1 - dx / radius) * n - 0.5, 0.0, n);
        double k = std::floor(t);
        double a = rows[1][size_t(k)] / 255.0, b = rows[1][std::min(size_t(k) + 1, size_t(n))] / 255.0;
        return a + (b - a) * (t - k);
    };
    struct Case {
        float radius, inner;
        uint32_t steps;
    } cases[] = {{4, 0.25f, 4}, {3, 1.0f, 5}, {0, 0.25f, 4}};
    for (const Case& c : cases) {
        DrawItem d = rect_item(r->white(), 0, 0, 8, 1, BlendMode::Opaque);
        d.mask = SoftMask{{-100, -100, 2, 100}, {0, 0.5f}, 0, c.radius, 1, c.steps, c.inner};
        std::vector<uint8_t> px = render(*r, 8, 1, {0, 0, 0, 0}, {d});
        for (size_t x = 0; x < 8; ++x) {
            double m = c.radius > 0 ? mask_at(x + 0.5, c.radius, c.steps, c.inner) : 1.0;
            expect_pixel(px, x, stored({m, m, m, m}), fmt::format("soft mask radius {} x {}", c.radius, x));
        }
    }
}

TEST(Shaders, TransitionAndBlur) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    SharedTexture a = rgba_texture(*r, 1, 1, {255, 0, 40, 255}), b = rgba_texture(*r, 1, 1, {0, 255, 200, 255});
    RenderTarget dst = r->create_target_texture(2, 2, "dst");
    const Rgba from{1, 0, 40 / 255.0, 1}, to{0, 1, 200 / 255.0, 1};
    {
        FrameEncoder f = r->begin_frame();
        r->transition_pass(f, dst, *a, *b, nullptr, 0.25f, 1);
        r->device().queue().submit(f.commands().finish());
        std::vector<uint8_t> px = ostrel::testing::read_texture(r->device(), dst.texture->texture);
        const Rgba want = ostrel::testing::model_transition(from, to, 0.25);
        for (size_t i = 0; i < 4; ++i) expect_pixel(px, i, stored(want), "transition");
    }
    {
        SharedTexture rule = r->create_texture(1, 1, {PixelKind::R8, std::vector<uint8_t>{90}}, "rule");
        FrameEncoder f = r->begin_frame();
        r->transition_pass(f, dst, *a, *b, rule.get(), 0.5f, 100);
        r->device().queue().submit(f.commands().finish());
        std::vector<uint8_t> px = ostrel::testing::read_texture(r->device(), dst.texture->texture);
        double t = ostrel::testing::model_rule_mask(90 / 255.0, 0.5, 800);
        expect_pixel(px, 3, stored(ostrel::testing::model_transition(from, to, t)), "rule transition");
    }
    // Blurs of a uniform row: mode 0 sums every tap; modes 1 and 2 skip the taps left of
    // the image near its left edge.
    std::vector<uint8_t> src_px;
    for (int i = 0; i < 8; ++i) src_px.insert(src_px.end(), {160, 80, 40, 128});
    RenderTarget src = r->create_target_texture(8, 1, "src");
    r->device().queue().write_texture(src.texture->texture, 0, 0, 8, 1, 32, src_px);
    const double sigma = 1.0, v0 = srgb_sample(160), v1 = srgb_sample(80), v2 = srgb_sample(40), al = 128 / 255.0;
    for (int mode : {0, 1, 2}) {
        RenderTarget out = r->create_target_texture(8, 1, "out");
        FrameEncoder f = r->begin_frame();
        r->blur_pass(f, *src.texture, out, 1, 0, float(sigma), int8_t(mode));
        r->device().queue().submit(f.commands().finish());
        std::vector<uint8_t> px = ostrel::testing::read_texture(r->device(), out.texture->texture);
        for (size_t x : {size_t(0), size_t(4)}) {
            const double sum = ostrel::testing::model_blur_tap_sum(uint32_t(x), 8, sigma, mode);
            Rgba want = mode == 0   ? Rgba{v0 * sum, v1 * sum, v2 * sum, 1}
                        : mode == 1 ? Rgba{v0 * al * sum, v1 * al * sum, v2 * al * sum, al * sum}
                                    : Rgba{v0 * sum, v0 * sum, v0 * sum, v0 * sum};
            for (double& w : want) w = std::clamp(w, 0.0, 1.0);
            expect_pixel(px, x, stored(want), fmt::format("blur mode {} x {}", mode, x));
        }
    }
}

TEST(Shaders, UploadConversions) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    std::vector<uint8_t> img = {200, 100, 20, 255, 10, 60, 250, 128};
    SharedTexture altered = r->create_texture_altered(2, 1, {PixelKind::Rgba8, img}, false, std::nullopt, 1.0f, "a");
    SharedTexture copied = r->create_texture_alter_copy(2, 1, img, std::nullopt, 1.0f, "c");
    for (const auto& [tex, name] : {std::pair{altered, "alter"}, std::pair{copied, "alter copy"}}) {
        std::vector<uint8_t> px = render(*r, 2, 1, {0, 0, 0, 0}, {rect_item(tex, 0, 0, 2, 1, BlendMode::Opaque)});
        for (size_t x = 0; x < 2; ++x) {
            // alter: linear bytes raised to 1/2.2 (then stored as sRGB); alter copy: sRGB bytes kept.
            const std::array<uint8_t, 4> bytes{img[x * 4], img[x * 4 + 1], img[x * 4 + 2], img[x * 4 + 3]};
            Rgba t = ostrel::testing::CanvasModel::altered(bytes);
            if (name != std::string("alter"))
                t = {srgb_sample(bytes[0]), srgb_sample(bytes[1]), srgb_sample(bytes[2]), bytes[3] / 255.0};
            expect_pixel(px, x, stored({t[0] * t[3], t[1] * t[3], t[2] * t[3], t[3]}), name);
        }
    }
}

// Reading textures back: a texture that cannot be copied from (or is invalid) fails the
// read loudly instead of reading as zeros, and the drawn read meant for such textures
// gives every byte of every channel as a copy of it does.
TEST(Shaders, TextureReadbacksReadTheStoredBytesOrFail) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    std::mt19937 rng(3);
    constexpr uint32_t w = 256, h = 3;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    // Row 0 holds every byte in each channel, colour under alpha 0 included; rows 1 and 2 random.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i < w * 4 ? uint8_t(i / 4 + (i % 4) * 85) : uint8_t(rng());
    RenderTarget target = r->create_target_texture(w, h, "bytes");
    r->device().queue().write_texture(target.texture->texture, 0, 0, w, h, w * 4, px);
    EXPECT_EQ(ostrel::testing::read_texture(r->device(), target.texture->texture), px);
    EXPECT_EQ(read_drawn_texture(*r, *target.texture), px);

    const auto failure = [](const std::function<void()>& read) -> std::string {
        try {
            read();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    const SharedTexture uploaded = r->create_texture_alter_copy(w, h, px, std::nullopt, 1.0f, "uploaded");
    const gpu::Texture invalid = r->device().create_texture(
        {"empty", 0, 0, gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureUsageCopySrc});
    const SharedTexture plain = rgba_texture(*r, w, h, px);
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* reason;
    } cases[] = {
        {"uploaded", [&] { ostrel::testing::read_texture(r->device(), uploaded->texture); }, "missing copy usage"},
        {"invalid", [&] { ostrel::testing::read_texture(r->device(), invalid); }, "invalid"},
        {"drawn, not sRGB", [&] { read_drawn_texture(*r, *plain); }, "not an RGBA8 sRGB texture"},
    };
    for (const Case& c : cases) {
        const std::string what = failure(c.read);
        EXPECT_NE(what.find(c.reason), std::string::npos) << c.name << ": " << what;
    }
}

// The bytes the alter programs store for a picture uploaded as `kind` (0: altered, 1:
// altered from sRGB, 2: alter copy): the power 1/2.2 of each texel's sample (an sRGB
// source decoded), alpha kept; the copy keeps every byte.
std::vector<uint8_t> model_alter_upload(int kind, const std::vector<uint8_t>& img) {
    std::vector<uint8_t> out(img);
    if (kind == 2) return out;
    for (size_t i = 0; i < img.size(); ++i)
        if (i % 4 != 3) out[i] = srgb_byte(std::pow(kind == 1 ? srgb_sample(img[i]) : img[i] / 255.0, 1 / 2.2));
    return out;
}

// An upload at scale 1 without a crop goes through the alter pass's table instead of a
// pass of its own: the stored bytes are the pass's, for random pictures and for
// neighbours as far apart as bytes go, at sizes small and wide, and each texel's are
// what the programs' formulas give for that texel alone (an alter copy's exactly).
TEST(Shaders, DirectUploadsStoreWhatTheAlterPassStores) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    std::mt19937 rng(42);
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {7, 3}, {256, 1}, {641, 37}, {1920, 104}, {37, 1080}};
    for (const auto& [w, h] : sizes) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            std::vector<uint8_t> img(size_t(w) * h * 4);
            for (size_t i = 0; i < img.size(); ++i)
                img[i] = pattern == 0 ? uint8_t(rng()) : ((i / 4 + i / 4 / w) % 2 ? 255 : 0);
            for (int kind = 0; kind < 3; ++kind) {
                auto upload = [&] {
                    if (kind == 2) return r->create_texture_alter_copy(w, h, img, std::nullopt, 1.0f, "c");
                    return r->create_texture_altered(w, h, {PixelKind::Rgba8, img}, kind == 1, std::nullopt, 1.0f,
                                                     "a");
                };
                const SharedTexture direct = upload();
                r->direct_uploads = false;
                const SharedTexture passed = upload();
                r->direct_uploads = true;
                const std::vector<uint8_t> bytes = read_drawn_texture(*r, *direct);
                EXPECT_EQ(bytes, read_drawn_texture(*r, *passed))
                    << w << "x" << h << " pattern " << pattern << " kind " << kind;
                const std::string name = fmt::format("alter_upload_{}x{}_{}_{}", w, h, pattern, kind);
                EXPECT_EQ(ostrel::testing::compare_images(name, w, h, bytes, model_alter_upload(kind, img),
                                                          kind == 2 ? 0 : 1),
                          "");
            }
        }
    }
}

// Uploads made before their alter table is read wait for it: nothing is submitted for
// them until a submission uses one, and then each holds what an upload through the table
// made at once stores, and what the alter pass stores, for random pictures of each kind at
// sizes small and wide.
TEST(Shaders, UploadsBeforeTheirAlterTableWaitForItAndStoreWhatItStores) {
    std::string why;
    const std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    std::mt19937 rng(7);
    struct Upload {
        uint32_t w, h;
        int kind;  // 0: altered, 1: altered from sRGB, 2: alter copy
        std::vector<uint8_t> img;
        SharedTexture texture;
    };
    auto upload = [&r](const Upload& u) {
        if (u.kind == 2) return r->create_texture_alter_copy(u.w, u.h, u.img, std::nullopt, 1.0f, "c");
        return r->create_texture_altered(u.w, u.h, {PixelKind::Rgba8, u.img}, u.kind == 1, std::nullopt, 1.0f, "a");
    };
    std::vector<Upload> uploads;
    r->device().set_trace(true);
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{5u, 3u}, std::pair{300u, 7u}})
        for (int kind : {0, 1, 2, 0}) {
            Upload& u = uploads.emplace_back(Upload{w, h, kind, std::vector<uint8_t>(size_t(w) * h * 4), nullptr});
            for (uint8_t& b : u.img) b = uint8_t(rng());
            u.texture = upload(u);
        }
    EXPECT_TRUE(r->device().take_trace().empty()) << "a submission before any use";
    r->direct_uploads = false;
    std::vector<SharedTexture> passed;
    for (const Upload& u : uploads) passed.push_back(upload(u));
    r->direct_uploads = true;
    for (const Upload& u : uploads) EXPECT_TRUE(u.texture->texture->contents_deferred) << "written by the passes";
    for (size_t i = 0; i < uploads.size(); ++i) {
        const Upload& u = uploads[i];
        const std::vector<uint8_t> got = read_drawn_texture(*r, *u.texture);
        EXPECT_EQ(got, read_drawn_texture(*r, *passed[i])) << u.w << "x" << u.h << " kind " << u.kind;
        EXPECT_NE(std::count(got.begin(), got.end(), 0), std::ptrdiff_t(got.size())) << "nothing written";
        for (const Upload& v : uploads) EXPECT_FALSE(v.texture->texture->contents_deferred) << "all at once";
    }
    for (Upload& u : uploads) {
        const SharedTexture later = upload(u);
        EXPECT_FALSE(later->texture->contents_deferred);
        EXPECT_EQ(read_drawn_texture(*r, *later), read_drawn_texture(*r, *u.texture))
            << "later " << u.w << "x" << u.h << " kind " << u.kind;
    }
    r->device().set_trace(false);
}

// Textures made from a pixel source are made when a submission first uses them: a
// submission that uses one writes it alone (the others keep waiting, their sources not
// asked), each source is asked once and released after its batch, and each texture then
// holds what create_texture_altered stores of the same pixels, before its table is read
// and after; a source that gives the wrong size leaves its texture transparent.
TEST(Shaders, TexturesFromASourceAreWrittenWhenFirstUsedAndStoreWhatAnUploadStores) {
    std::string why;
    const std::unique_ptr<Renderer> r = ostrel::testing::gles_renderer(16, 9, &why);
    ASSERT_TRUE(r) << why;
    struct Counting final : ostrel::render::PixelSource {
        std::vector<uint8_t> img;
        int asked = 0, released = 0;
        std::vector<uint8_t> pixels() override { return ++asked, img; }
        void release() override { ++released; }
    };
    std::mt19937 rng(11);
    struct Made {
        uint32_t w, h;
        bool srgb;
        std::shared_ptr<Counting> source;
        SharedTexture texture;
    };
    std::vector<Made> made;
    for (const auto& [w, h, srgb] : {std::tuple{3u, 2u, false}, std::tuple{300u, 7u, true}, std::tuple{5u, 5u, false}}) {
        auto source = std::make_shared<Counting>();
        source->img.resize(size_t(w) * h * 4);
        for (uint8_t& b : source->img) b = uint8_t(rng());
        made.push_back({w, h, srgb, source, r->create_texture_on_use(w, h, srgb, source, "on use")});
    }
    for (const Made& m : made) EXPECT_TRUE(m.texture->texture->contents_deferred);
    for (size_t i = 0; i < made.size(); ++i) {
        const std::vector<uint8_t> got = read_drawn_texture(*r, *made[i].texture);
        r->direct_uploads = false;
        const SharedTexture passed = r->create_texture_altered(made[i].w, made[i].h, {PixelKind::Rgba8, made[i].source->img},
                                                               made[i].srgb, std::nullopt, 1.0f, "passed");
        r->direct_uploads = true;
        EXPECT_EQ(got, read_drawn_texture(*r, *passed)) << made[i].w << "x" << made[i].h;
        for (size_t j = 0; j < made.size(); ++j) {
            EXPECT_EQ(made[j].texture->texture->contents_deferred, j > i) << "texture " << j << " after " << i;
            EXPECT_EQ(made[j].source->asked, j <= i ? 1 : 0) << "texture " << j << " after " << i;
            EXPECT_EQ(made[j].source->released, j <= i ? 1 : 0) << "texture " << j << " after " << i;
        }
    }
    auto wrong = std::make_shared<Counting>();
    wrong->img.assign(4 * 4 * 4 - 1, 200);
    const SharedTexture blank = r->create_texture_on_use(4, 4, false, wrong, "wrong size");
    const std::vector<uint8_t> got = read_drawn_texture(*r, *blank);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), std::ptrdiff_t(got.size()));
}

// A canvas that holds black, cleared or copied whole from a cleared target, at any alpha,
// is presented by the present pass's clear alone, and the frame is the one the drawn
// present gives a canvas drawn black; a canvas of another colour is drawn.
TEST(Shaders, ABlackCanvasPresentsWhatItsDrawnPresentWould) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    RenderTarget canvas = r->create_target_texture(16, 9, "canvas");
    RenderTarget scene = r->create_target_texture(16, 9, "scene");
    // Presents what `record` leaves in the canvas; the frame and the present pass's draws.
    auto present = [&](const std::function<void(FrameEncoder&)>& record) {
        r->device().set_trace(true);
        FrameEncoder f = r->begin_frame();
        record(f);
        r->present(std::move(f), canvas);
        std::vector<uint8_t> frame;
        Result<std::optional<ReadbackInfo>> info = r->read_back_frame(frame);
        EXPECT_TRUE(info.has_value() && info->has_value());
        size_t draws = 99;
        for (const gpu::CommandBuffer& b : r->device().take_trace())
            for (const gpu::Command& c : b.commands)
                if (const auto* p = std::get_if<gpu::RenderPassCommand>(&c); p && p->label == "present-offscreen")
                    draws = p->draws.size();
        r->device().set_trace(false);
        return std::pair{frame, draws};
    };
    auto clear = [](RenderTarget& t, gpu::ColorF c) {
        return [&t, c](FrameEncoder& f) { f.commands().begin_render_pass("clear", t.texture->texture, c).end(); };
    };
    for (bool nearest : {false, true}) {
        r->present_nearest = nearest;
        const auto drawn = present([&](FrameEncoder& f) {
            DrawItem black = rect_item(r->white(), 0, 0, 16, 9, BlendMode::Opaque);
            black.color = {0, 0, 0, 1};
            std::optional<Color> white = Color{1, 1, 1, 1};
            r->draw_items(f, canvas, white, {&black, 1});
        });
        EXPECT_EQ(drawn.second, 1u);
        EXPECT_EQ(drawn.first.size(), 16u * 9 * 4);
        for (const gpu::ColorF black : {gpu::ColorF{0, 0, 0, 1}, gpu::ColorF{0, 0, 0, 0}}) {
            const auto cleared = present(clear(canvas, black));
            const auto copied = present([&](FrameEncoder& f) {
                clear(scene, black)(f);
                r->copy_target(f, scene, canvas);
            });
            for (const auto& [form, result] : {std::pair{"cleared", cleared}, std::pair{"copied", copied}}) {
                EXPECT_EQ(result.second, 0u) << form << " nearest " << nearest << " alpha " << black.a;
                EXPECT_EQ(result.first, drawn.first) << form << " nearest " << nearest << " alpha " << black.a;
            }
        }
        for (const gpu::ColorF other : {gpu::ColorF{0.5, 0.5, 0.5, 1}, gpu::ColorF{0, 0, 0.01, 1}})
            EXPECT_EQ(present(clear(canvas, other)).second, 1u) << other.b;
    }
    r->present_nearest = false;
}

// A target sampled before anything drew into it (its storage is made at that use) reads
// as zeros, transparent black included.
TEST(Shaders, ATargetSampledBeforeItsFirstDrawIsZero) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    RenderTarget untouched = r->create_target_texture(4, 2, "untouched");
    const std::vector<uint8_t> px =
        render(*r, 4, 2, {1, 1, 1, 1}, {rect_item(untouched.texture, 0, 0, 4, 2, BlendMode::Opaque)});
    EXPECT_EQ(px, std::vector<uint8_t>(4 * 2 * 4, 0));
}

TEST(Shaders, PresentEncodesForTheLinearOffscreenImage) {
    EXPECT_EQ(ostrel::testing::model_present(0.5), 128);
    EXPECT_EQ(ostrel::testing::model_present(0.1), 19);
    Renderer* r = gles();
    ASSERT_TRUE(r);
    // A 16x9 canvas of four bands presented into the 16x9 offscreen image.
    RenderTarget canvas = r->create_target_texture(16, 9, "canvas");
    std::vector<uint8_t> px;
    const uint8_t bands[4] = {188, 89, 20, 255};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) px.insert(px.end(), {bands[x / 4], bands[(x / 4 + 1) % 4], 0, 255});
    r->device().queue().write_texture(canvas.texture->texture, 0, 0, 16, 9, 64, px);
    for (bool nearest : {false, true}) {
        r->present_nearest = nearest;
        r->present(r->begin_frame(), canvas);
        std::vector<uint8_t> frame;
        Result<std::optional<ReadbackInfo>> info = r->read_back_frame(frame);
        ASSERT_TRUE(info.has_value() && info->has_value());
        for (size_t i = 0; i < 16 * 9; ++i) {
            size_t x = i % 16;
            std::array<int, 4> want = {ostrel::testing::model_present(srgb_sample(bands[x / 4])),
                                       ostrel::testing::model_present(srgb_sample(bands[(x / 4 + 1) % 4])), 0, 255};
            expect_pixel(frame, i, want, fmt::format("present nearest {} pixel {}", nearest, i));
        }
    }
    r->present_nearest = false;
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// Block-compressed images stay compressed on the GPU and sample as their blocks decode.
TEST(Shaders, BlockCompressedUploads) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    if (!r->bc_supported()) GTEST_SKIP() << "the driver offers no BC formats";
    ostrel::log::ScopedCapture log;
    // One 4x4 block: colour 0 = pure red (RGB565 0xF800), every index 0. BC3 adds an
    // alpha block of constant 128 (alpha 0 = 128, every index 0).
    const std::vector<uint8_t> bc1 = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    std::vector<uint8_t> bc3 = {128, 0, 0, 0, 0, 0, 0, 0};
    bc3.insert(bc3.end(), bc1.begin(), bc1.end());
    struct Case {
        PixelKind kind;
        const std::vector<uint8_t>& data;
        double alpha;
    } cases[] = {{PixelKind::Bc1, bc1, 1.0}, {PixelKind::Bc3, bc3, 128 / 255.0}};
    for (const Case& c : cases) {
        SharedTexture t = r->create_texture(3, 3, {c.kind, c.data}, "bc");
        EXPECT_EQ(t->texture->desc.width, 4u);
        std::vector<uint8_t> px = render(*r, 2, 2, {0, 0, 0, 0}, {rect_item(t, 0, 0, 2, 2, BlendMode::Opaque)});
        for (size_t i = 0; i < 4; ++i) expect_pixel(px, i, stored({c.alpha, 0, 0, c.alpha}), "bc");
    }
    for (const auto& rec : log.capture().records()) EXPECT_NE(rec.level, ostrel::log::Level::Error) << rec.message;
}

// A block-compressed image altered at scale 1 runs the alter pass over its block-rounded
// texture and stores what the alter upload of its decoded picture stores, black texels
// next to white ones included, from linear and from sRGB blocks.
TEST(Shaders, BlockCompressedAlterUploadsStoreWhatTheirPicturesDo) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    if (!r->bc_supported()) GTEST_SKIP() << "the driver offers no BC formats";
    std::mt19937 rng(11);
    // 6x5 texels in 2x2 BC1 blocks of colour 0 white (RGB565 0xFFFF) and colour 1 black:
    // index 0 picks white, index 1 black, both exact in every decoder.
    constexpr uint32_t w = 6, h = 5;
    std::vector<uint8_t> blocks, picture(size_t(w) * h * 4);
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 2; ++bx) {
            blocks.insert(blocks.end(), {0xFF, 0xFF, 0x00, 0x00});
            for (uint32_t y = 0; y < 4; ++y) {
                uint8_t row = 0;
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t index = rng() % 2, px = bx * 4 + x, py = by * 4 + y;
                    row = uint8_t(row | index << (2 * x));
                    if (px < w && py < h)
                        std::fill_n(picture.begin() + (size_t(py) * w + px) * 4, 3, index == 0 ? 255 : 0);
                }
                blocks.push_back(row);
            }
        }
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    for (bool srgb : {false, true}) {
        const SharedTexture bc = r->create_texture_altered(w, h, {PixelKind::Bc1, blocks}, srgb, std::nullopt, 1.0f,
                                                           "bc");
        const SharedTexture plain = r->create_texture_altered(w, h, {PixelKind::Rgba8, picture}, srgb, std::nullopt,
                                                              1.0f, "plain");
        EXPECT_EQ(read_drawn_texture(*r, *bc), read_drawn_texture(*r, *plain)) << "sRGB " << srgb;
    }
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// The haze distortion shifts the sampled coordinate by amplitude x sin(2 pi phase).
TEST(Shaders, HazeShiftsTheSample) {
    Renderer* r = gles();
    ASSERT_TRUE(r);
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 256; ++i) ramp.insert(ramp.end(), {uint8_t(i), 0, 0, 255});
    SharedTexture tex = r->create_texture(256, 1, {PixelKind::Rgba8, ramp}, "ramp");
    struct Case {
        float amplitude, phase;
    } cases[] = {{0, 0}, {0.125f, 0.25f}, {0.0625f, 0.75f}, {0.125f, 1.5f}};
    for (const Case& c : cases) {
        DrawItem d = rect_item(tex, 0, 0, 8, 1, BlendMode::Opaque);
        d.hx = {c.amplitude, 3, c.phase, 0};
        std::vector<uint8_t> px = render(*r, 8, 1, {0, 0, 0, 0}, {d});
        for (int x = 1; x < 7; ++x) {
            // At the row's centre v = 0.5, so three waves add half a turn.
            double turns = std::fmod(0.5 * 3, 1.0) + (c.phase - std::floor(c.phase));
            double u = (x + 0.5) / 8 + std::sin(6.2831853 * turns) * c.amplitude;
            double texel = std::clamp(u * 256 - 0.5, 0.0, 255.0);  // linear filtering of a ramp
            expect_pixel(px, x, stored({texel / 255, 0, 0, 1}), fmt::format("haze {} {} x {}", c.amplitude, c.phase, x));
        }
    }
}

}  // namespace
}  // namespace render_test
