// Draw records: clipping, triangles, pipelines, batching and the backdrop copies of the
// layer-blend operations.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/numeric.hpp"
#include "render/renderer.hpp"

namespace ostrel::render {

namespace {

constexpr gpu::TextureFormat kTargetFormat = gpu::TextureFormat::Rgba8UnormSrgb;

struct ClipVertex {
    float x, y, u, v;
};

// Clipping a quadrilateral by four half-planes adds at most one vertex per plane.
struct Polygon {
    std::array<ClipVertex, 12> v;
    size_t n = 0;
};

void clip_polygon(Polygon& poly, const Quad& c) {
    float shoelace = 0;
    for (int i = 0; i < 4; ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % 4];
        shoelace += a[0] * b[1] - b[0] * a[1];
    }
    float sign = (shoelace < 0 || std::isnan(shoelace)) ? -1.0f : 1.0f;
    Polygon out;
    for (int i = 0; i < 4 && poly.n > 0; ++i) {
        const Point& ci = c[i];
        const Point& cn = c[(i + 1) % 4];
        float ex = cn[0] - ci[0], ey = cn[1] - ci[1];
        auto side = [&](const ClipVertex& p) { return ((p.y - ci[1]) * ex - (p.x - ci[0]) * ey) * sign; };
        out.n = 0;
        for (size_t k = 0; k < poly.n; ++k) {
            const ClipVertex& p = poly.v[k];
            const ClipVertex& q = poly.v[(k + poly.n - 1) % poly.n];
            float dp = side(p), dq = side(q);
            bool pin = dp >= 0, qin = dq >= 0;
            // A vertex exactly on the edge is inside and is emitted as itself; its crossing
            // would only duplicate it (and add degenerate triangles).
            if (pin != qin && dp != 0 && dq != 0 && out.n < out.v.size()) {
                float t = dq / (dq - dp);
                out.v[out.n++] = {q.x + t * (p.x - q.x), q.y + t * (p.y - q.y), q.u + t * (p.u - q.u),
                                  q.v + t * (p.v - q.v)};
            }
            if (pin && out.n < out.v.size()) out.v[out.n++] = p;
        }
        poly = out;
    }
}

// The switches a record's fields use (see ProgramSwitch); each test is the one the
// general program makes per fragment, so a variant with these bits draws the same pixels.
uint32_t record_variant(const DrawItem& it, const Vertex& base) {
    uint32_t v = 0;
    if (!(it.hx[0] == 0 && it.hy[0] == 0)) v |= kSwitchHaze;
    if (!(base.s2[0] <= 0)) v |= kSwitchSoftMask;
    if (it.hx[3] > 0.5f) v |= kSwitchPremultiply;
    if (it.hy[2] > 0.5f) v |= kSwitchEdged;
    if (it.rule && it.rule->progress >= 0) v |= kSwitchRule;
    if (!(base.color[0] == 1 && base.color[1] == 1 && base.color[2] == 1 && base.color[3] == 1)) v |= kSwitchTint;
    if (is_ps(it.blend)) {
        v |= ps_op_variant(ps_op(it.blend));
        if (it.kind == ShaderKind::Fill) v |= kSwitchFillSource;
        if (it.kind == ShaderKind::NoAlpha) v |= kSwitchOpaqueSource;
    }
    return v;
}

// The pixels a polygon can cover: its bounding box in target pixels, whole pixels
// outward, within the target; the whole target when a coordinate is not finite.
TexelRect covered_pixels(const Polygon& poly, float kx, float ky, uint32_t pw, uint32_t ph) {
    if (poly.n == 0) return {0, 0, 0, 0};
    float x0 = poly.v[0].x, x1 = x0, y0 = poly.v[0].y, y1 = y0;
    for (size_t i = 1; i < poly.n; ++i) {
        x0 = std::fmin(x0, poly.v[i].x);
        x1 = std::fmax(x1, poly.v[i].x);
        y0 = std::fmin(y0, poly.v[i].y);
        y1 = std::fmax(y1, poly.v[i].y);
    }
    if (!std::isfinite(x0 * kx) || !std::isfinite(x1 * kx) || !std::isfinite(y0 * ky) || !std::isfinite(y1 * ky))
        return {0, 0, pw, ph};
    auto lo = [](float v, uint32_t limit) { return std::min(trunc_sat<uint32_t>(std::floor(v)), limit); };
    auto hi = [](float v, uint32_t limit) { return std::min(trunc_sat<uint32_t>(std::ceil(v)), limit); };
    uint32_t left = lo(x0 * kx, pw), top = lo(y0 * ky, ph);
    return {left, top, hi(x1 * kx, pw) - left, hi(y1 * ky, ph) - top};
}

// The linear value of an 8-bit sRGB value.
double srgb_decoded(uint32_t value) {
    const double c = double(value) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint32_t rule_flags(const RuleMask& r) {
    float vague = std::fmax(1.0f, std::fmin(r.vague, 255.0f));
    return (r.flip & 3u) + (r.invert ? 4u : 0u) + 8u * trunc_sat<uint32_t>(vague);
}

}  // namespace

DrawItem DrawItem::scaled(float s) const {
    DrawItem d = *this;
    for (Point& p : d.corners) p = {p[0] * s, p[1] * s};
    if (d.clip)
        for (Point& p : *d.clip) p = {p[0] * s, p[1] * s};
    if (d.mask) {
        for (float& v : d.mask->rect) v *= s;
        for (float& v : d.mask->center) v *= s;
        d.mask->radius *= s;
    }
    return d;
}

void DrawLists::push(bool to_second, DrawItem item) {
    if (order_ == Order::None) order_ = to_second ? Order::SecondLeads : Order::FirstLeads;
    (to_second ? second_ : first_).push_back(std::move(item));
}

void DrawLists::append_to(std::vector<DrawItem>& out) {
    std::vector<DrawItem>& lead = order_ == Order::SecondLeads ? second_ : first_;
    std::vector<DrawItem>& other = order_ == Order::SecondLeads ? first_ : second_;
    out.reserve(out.size() + lead.size() + other.size());
    for (DrawItem& d : lead) out.push_back(std::move(d));
    for (DrawItem& d : other) out.push_back(std::move(d));
    first_.clear();
    second_.clear();
    order_ = Order::None;
}

std::array<uint8_t, kTintMapTexels> tint_ramp_values() {
    std::array<uint8_t, kTintMapTexels> out;
    for (uint32_t i = 0; i < kTintMapEntries; ++i) out[i] = uint8_t(i);
    // Row 1 on: entry k holds the value whose linear value lies nearest k / (entries - 1).
    constexpr size_t kLinearEntries = kTintMapTexels - kTintMapEntries;
    uint32_t value = 0;
    for (size_t k = 0; k < kLinearEntries; ++k) {
        const double at = double(k) / double(kLinearEntries - 1);
        while (value < 255 && srgb_decoded(value + 1) - at < at - srgb_decoded(value)) ++value;
        out[kTintMapEntries + k] = uint8_t(value);
    }
    return out;
}

FrameEncoder Renderer::begin_frame() { return FrameEncoder(device_->create_command_encoder()); }

gpu::BindGroup Renderer::effect_bind_group(const gpu::Texture& a, const gpu::Texture& b, const gpu::Texture& c,
                                           const TransUniform& u) {
    std::array<float, 20> data;
    std::copy(u.params.begin(), u.params.end(), data.begin());
    std::copy(u.params2.begin(), u.params2.end(), data.begin() + 4);
    std::copy(u.params3.begin(), u.params3.end(), data.begin() + 8);
    std::copy(u.params4.begin(), u.params4.end(), data.begin() + 12);
    std::copy(u.params5.begin(), u.params5.end(), data.begin() + 16);
    const auto bytes = std::as_bytes(std::span(data));
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    constexpr uint32_t kUsage = gpu::BufferUsageUniform | gpu::BufferUsageCopyDst;
    if (effect_slots_used_ == kFrameSlots) {
        gpu::Buffer ub = device_->create_buffer_init({"effect params", raw.size(), kUsage}, raw);
        return device_->create_bind_group(
            {"effect", transition_layout_, {{0, a}, {1, linear_sampler_}, {2, b}, {3, c}, {4, ub}}});
    }
    if (effect_slots_used_ == effect_slots_.size())
        effect_slots_.push_back({device_->create_buffer_init({"effect params", raw.size(), kUsage}, raw), data, {}, {}});
    EffectSlot& slot = effect_slots_[effect_slots_used_++];
    // Compared as bytes: -0 and 0 differ to the program, and a not-a-number equals itself.
    if (!slot.data || std::memcmp(slot.data->data(), data.data(), sizeof data) != 0) {
        device_->queue().write_buffer(slot.uniform, 0, raw);
        slot.data = data;
    }
    if (!slot.group || slot.textures != std::array<gpu::Texture, 3>{a, b, c}) {
        slot.textures = {a, b, c};
        slot.group = device_->create_bind_group(
            {"effect", transition_layout_, {{0, a}, {1, linear_sampler_}, {2, b}, {3, c}, {4, slot.uniform}}});
    }
    return slot.group;
}

gpu::Buffer Renderer::frame_vertex_buffer(std::span<const Vertex> vertices) {
    const auto bytes = std::as_bytes(vertices);
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    constexpr uint32_t kUsage = gpu::BufferUsageVertex | gpu::BufferUsageCopyDst;
    if (vertex_slots_used_ == kFrameSlots) return device_->create_buffer_init({"quads", raw.size(), kUsage}, raw);
    if (vertex_slots_used_ == vertex_slots_.size()) vertex_slots_.emplace_back();
    VertexSlot& slot = vertex_slots_[vertex_slots_used_++];
    // The buffer holds exactly the call's vertices: a list of another length gets a new one.
    if (!slot.buffer || slot.buffer->desc.size != raw.size())
        slot.buffer = device_->create_buffer_init({"quads", raw.size(), kUsage}, raw);
    else if (!std::ranges::equal(slot.bytes, raw))
        device_->queue().write_buffer(slot.buffer, 0, raw);
    else
        return slot.buffer;
    slot.bytes.assign(raw.begin(), raw.end());
    return slot.buffer;
}

void Renderer::rewind_frame_slots() {
    vertex_slots_used_ = 0;
    // Slots the frame left unused let go of the textures their groups hold.
    for (size_t i = effect_slots_used_; i < effect_slots_.size(); ++i) {
        effect_slots_[i].group.reset();
        effect_slots_[i].textures = {};
    }
    effect_slots_used_ = 0;
}

const GpuTexture& Renderer::tint_map(FrameEncoder& encoder, const Color& tint, uint32_t draws) {
    OSTREL_CHECK(draws == 1 || draws == 2, "a tint map of {} draws", draws);
    if (!tint_ramp_.texture) {
        tint_ramp_ = create_target_texture(kTintMapEntries, kTintMapRows, "tint ramp");
        const std::array<uint8_t, kTintMapTexels> values = tint_ramp_values();
        std::vector<uint8_t> ramp(kTintMapTexels * 4, 255);
        for (size_t k = 0; k < kTintMapTexels; ++k) std::fill_n(ramp.begin() + ptrdiff_t(k * 4), 3, values[k]);
        device_->queue().write_texture(tint_ramp_.texture->texture, 0, 0, kTintMapEntries, kTintMapRows,
                                       kTintMapEntries * 4, ramp);
        tint_map_ = create_target_texture(kTintMapEntries, kTintMapRows, "tint map");
        tint_map_twice_ = create_target_texture(kTintMapEntries, kTintMapRows, "tint map twice");
    }
    const RenderTarget& map = draws == 2 ? tint_map_twice_ : tint_map_;
    // The maps stay as the last recorded draw left them; a frame presented since drew it.
    const TintMapKey key{tint, draws};
    if (tint_map_recorded_ == key && tint_map_drawn_ == key) return *map.texture;
    // The draws the map stands for, over the ramp: the same program, texel for pixel.
    DrawItem item;
    item.texture = tint_ramp_.texture;
    item.corners = {{{0, 0}, {float(kTintMapEntries), 0}, {float(kTintMapEntries), float(kTintMapRows)},
                     {0, float(kTintMapRows)}}};
    item.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    item.color = tint;
    item.blend = BlendMode::Opaque;
    std::optional<Color> clear;  // the draw replaces every texel
    draw_items(encoder, tint_map_, clear, std::span(&item, 1));
    if (draws == 2) {
        item.texture = tint_map_.texture;
        draw_items(encoder, tint_map_twice_, clear, std::span(&item, 1));
    }
    tint_map_recorded_ = key;
    encoder.draws_tint_map_ = true;
    return *map.texture;
}

void Renderer::draw_items(FrameEncoder& encoder, const RenderTarget& target, std::optional<Color>& clear,
                          std::span<const DrawItem> items, const GpuTexture* under, const GpuTexture* colour_map,
                          const ChannelShifts* shifts) {
    draw_list(encoder, target, clear, items, under, colour_map, shifts, nullptr);
}

void Renderer::draw_list(FrameEncoder& encoder, const RenderTarget& target, std::optional<Color>& clear,
                         std::span<const DrawItem> items, const GpuTexture* under, const GpuTexture* colour_map,
                         const ChannelShifts* shifts, const LeadDraw* lead) {
    OSTREL_CHECK(target.texture, "draw into a render target without a texture");
    OSTREL_CHECK(!lead || (!clear && !under), "a list started by a draw of the whole target with a clear or under");
    const float lw = target.logical_width, lh = target.logical_height;
    const uint32_t pw = target.texture->width, ph = target.texture->height;
    OSTREL_CHECK(!under || (!items.empty() && is_ps(items[0].blend)),
                 "a texture under the list without a layer-blend record to start it");
    OSTREL_CHECK(!under || (under->width == pw && under->height == ph), "a texture under the list of another size");
    OSTREL_CHECK(!colour_map || (!items.empty() && is_ps(items[0].blend) && !items[0].rule),
                 "a colour map without a layer-blend record without a rule to start the list");
    OSTREL_CHECK(!shifts || colour_map, "channel shifts without a colour map");
    OSTREL_CHECK(!colour_map || (items[0].texture && items[0].texture->width == pw && items[0].texture->height == ph),
                 "a colour map over a source of another size than the target");
    const float k = static_cast<float>(pw) / lw;
    const float ky = static_cast<float>(ph) / lh;

    // 1. Vertices, each record's program variant, and the pixels a layer-blend record covers.
    // The scratch lists keep their capacity from call to call.
    std::vector<Vertex>& vertices = vertex_scratch_;
    vertices.clear();
    vertices.reserve(items.size() * 6);
    std::vector<RecordSpan>& ranges = range_scratch_;
    ranges.clear();
    ranges.reserve(items.size());
    for (const DrawItem& it : items) {
        Polygon poly;
        poly.n = 4;
        for (int i = 0; i < 4; ++i) poly.v[i] = {it.corners[i][0], it.corners[i][1], it.uvs[i][0], it.uvs[i][1]};
        if (it.clip) clip_polygon(poly, *it.clip);
        Vertex base{};
        std::copy(it.color.begin(), it.color.end(), base.color);
        std::copy(it.hx.begin(), it.hx.end(), base.hx);
        std::copy(it.hy.begin(), it.hy.end(), base.hy);
        if (it.mask) {
            const SoftMask& m = *it.mask;
            for (int i = 0; i < 4; ++i) base.s0[i] = m.rect[i] * k;
            base.s1[0] = m.center[0] * k;
            base.s1[1] = m.center[1] * k;
            base.s1[2] = std::sin(m.angle);
            base.s1[3] = std::cos(m.angle);
            base.s2[0] = m.radius * k;
            base.s2[1] = static_cast<float>(m.lut_row);
            base.s2[2] = static_cast<float>(m.steps);
            base.s2[3] = 1.0f - m.inner;
        }
        uint32_t start = static_cast<uint32_t>(vertices.size());
        auto emit = [&](const ClipVertex& c) {
            Vertex v = base;
            v.pos[0] = 2.0f * c.x / lw - 1.0f;
            v.pos[1] = 1.0f - 2.0f * c.y / lh;
            v.uv[0] = c.u;
            v.uv[1] = c.v;
            vertices.push_back(v);
        };
        for (size_t j = 1; j + 1 < poly.n; ++j) {
            emit(poly.v[0]);
            emit(poly.v[j]);
            emit(poly.v[j + 1]);
        }
        uint32_t variant = specialised_programs ? record_variant(it, base) : kGeneralVariant;
        RecordSpan span{start, static_cast<uint32_t>(vertices.size()), variant, {}};
        if (is_ps(it.blend)) span.covered = covered_pixels(poly, k, ky, pw, ph);
        ranges.push_back(span);
    }

    if (colour_map && specialised_programs) ranges[0].variant |= kSwitchColourMap;

    // 2. Pipelines: a layer-blend or rule record draws alone in its own variant; a batch of
    // other records in the union of its records' variants.
    // A layer-blend record that starts a list cleared to a colour the target stores
    // exactly reads that colour (the program is given it) in place of a copy.
    const bool reads_clear = !under && !lead && clear && !items.empty() && is_ps(items[0].blend) &&
                             std::ranges::all_of(*clear, [](float c) { return c == 0.0f || c == 1.0f; });
    if (reads_clear && specialised_programs) ranges[0].variant |= kSwitchFlatBackdrop;
    // A layer-blend record without vertices draws nothing: it reads no copy, has no
    // program and does not split the passes.
    const auto drawn_ps = [&](size_t i) { return is_ps(items[i].blend) && ranges[i].end > ranges[i].first; };
    bool any_ps = false;  // a layer-blend record reads a copy of the target
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (is_ps(it.blend)) {
            if (!drawn_ps(i)) continue;
            any_ps = any_ps || i > 0 || !(under || reads_clear);
            pipeline_for(ShaderKind::Ps, it.blend, kTargetFormat, ranges[i].variant);
        } else if (it.rule) {
            pipeline_for(ShaderKind::Rule, it.blend, kTargetFormat, ranges[i].variant);
        }
    }

    // 3. Backdrop.
    const RenderTarget* backdrop = nullptr;
    if (any_ps) {
        auto key = std::pair{pw, ph};
        auto found = backdrops_.find(key);
        if (found == backdrops_.end()) found = backdrops_.emplace(key, create_target_texture(pw, ph, "backdrop")).first;
        backdrop = &found->second;
    }

    // 4. Effect bind groups.
    auto tex_of = [&](const SharedTexture& t) -> const gpu::Texture& { return (t ? t : white_)->texture; };
    std::vector<gpu::BindGroup>& effects = effect_scratch_;
    effects.assign(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (drawn_ps(i)) {
            TransUniform u;
            u.params = {static_cast<float>(static_cast<uint8_t>(it.blend)), it.kind == ShaderKind::Fill ? 1.0f : 0.0f,
                        static_cast<float>(pw), static_cast<float>(ph)};
            u.params2 = {it.rule ? it.rule->progress : -1.0f,
                         it.rule ? static_cast<float>(rule_flags(*it.rule)) : 0.0f,
                         it.kind == ShaderKind::NoAlpha ? 1.0f : 0.0f,
                         i == 0 && colour_map ? 1.0f : 0.0f};
            if (i == 0 && shifts) {
                const ChannelShifts& m = *shifts;
                u.params3 = {float(m[0][0]), float(m[0][1]), float(m[1][0]), float(m[1][1])};
                u.params4 = {float(m[2][0]), float(m[2][1]), 0, 0};
            }
            if (i == 0 && reads_clear) {
                u.params4[2] = 1.0f;
                u.params5 = *clear;
            }
            const gpu::Texture& read = i == 0 && under       ? under->texture
                                       : i == 0 && reads_clear ? white_->texture
                                                               : backdrop->texture->texture;
            const gpu::Texture& third =
                i == 0 && colour_map ? colour_map->texture : tex_of(it.rule ? it.rule->image : nullptr);
            effects[i] = effect_bind_group(tex_of(it.texture), read, third, u);
        } else if (it.rule && !is_ps(it.blend)) {
            TransUniform u;
            u.params = {it.rule->progress, static_cast<float>(rule_flags(*it.rule)), static_cast<float>(pw),
                        static_cast<float>(ph)};
            effects[i] = effect_bind_group(tex_of(it.texture), white_->texture, tex_of(it.rule->image), u);
        }
    }

    // 5. One vertex buffer for every record.
    gpu::Buffer quads;
    if (!vertices.empty()) quads = frame_vertex_buffer(vertices);

    // 6. Passes, split before each layer-blend record that draws by a copy of the target: a
    // pass draws the layer-blend record its copy was made for (none in the first pass),
    // then the other records up to the next one; a first record that reads `under` or the
    // clear colour needs no copy and is drawn in the first pass, which the lead draw
    // starts. A pass that would neither clear nor draw is left out.
    if (lead) pipeline_for(lead->kind, BlendMode::Opaque, kTargetFormat, lead->variant);
    gpu::CommandEncoder& enc = encoder.encoder_;
    const gpu::Texture& target_tex = target.texture->texture;
    auto draw_range = [](gpu::RenderPassEncoder& pass, uint32_t first, uint32_t end) {
        if (end > first) pass.draw(end - first, 1, first);
    };
    std::optional<gpu::ColorF> load;
    if (clear) load = gpu::ColorF{(*clear)[0], (*clear)[1], (*clear)[2], (*clear)[3]};
    clear.reset();
    size_t i = 0;
    for (bool first_pass = true;; first_pass = false) {
        size_t j = i;
        if (!first_pass || under || reads_clear) ++j;  // the layer-blend record at i
        while (j < items.size() && !drawn_ps(j)) ++j;
        const bool leads = first_pass && lead;
        if (load || leads || (j > i && ranges[j - 1].end > ranges[i].first)) {
            gpu::RenderPassEncoder pass =
                enc.begin_render_pass(leads ? lead->label : "draw", target_tex, std::exchange(load, std::nullopt));
            if (leads) {
                pass.set_pipeline(pipeline({lead->kind, BlendMode::Opaque, kTargetFormat, lead->variant}));
                pass.set_bind_group(0, lead->group);
                pass.set_bind_group(1, soft_lut_group_);
                pass.set_vertex_buffer(lead->quad);
                pass.draw(6, 1, 0);
            }
            if (quads) pass.set_vertex_buffer(quads);
            size_t r = i;
            if (r < j && drawn_ps(r)) {
                pass.set_pipeline(pipeline({ShaderKind::Ps, items[r].blend, kTargetFormat, ranges[r].variant}));
                pass.set_bind_group(0, effects[r]);
                pass.set_bind_group(1, soft_lut_group_);
                draw_range(pass, ranges[r].first, ranges[r].end);
                ++r;
            }
            while (r < j) {
                const DrawItem& it = items[r];
                if (is_ps(it.blend)) {  // one without vertices
                    ++r;
                    continue;
                }
                if (effects[r]) {
                    pass.set_pipeline(pipeline({ShaderKind::Rule, it.blend, kTargetFormat, ranges[r].variant}));
                    pass.set_bind_group(0, effects[r]);
                    pass.set_bind_group(1, soft_lut_group_);
                    draw_range(pass, ranges[r].first, ranges[r].end);
                    ++r;
                    continue;
                }
                size_t e = r + 1;
                uint32_t variant = ranges[r].variant;
                while (e < j && items[e].texture == it.texture && items[e].blend == it.blend &&
                       items[e].kind == it.kind && !items[e].rule)
                    variant |= ranges[e++].variant;
                pipeline_for(it.kind, it.blend, kTargetFormat, variant);
                pass.set_pipeline(pipeline({it.kind, it.blend, kTargetFormat, variant}));
                pass.set_bind_group(0, (it.texture ? it.texture : white_)->bind_group);
                pass.set_bind_group(1, soft_lut_group_);
                draw_range(pass, ranges[r].first, ranges[e - 1].end);
                r = e;
            }
            pass.end();
        }
        if (j >= items.size()) break;
        // The program reads the backdrop only under its own fragments.
        const TexelRect& c = ranges[j].covered;
        if (c.w > 0 && c.h > 0) enc.copy_texture_to_texture(target_tex, backdrop->texture->texture, c.x, c.y, c.w, c.h);
        i = j;
    }
    effects.clear();  // the recorded commands hold their own shares
}

}  // namespace ostrel::render
