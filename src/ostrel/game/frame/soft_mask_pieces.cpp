#include "game/frame/soft_mask_pieces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ostrel::game {
namespace {

using SoftMaskPiecesRect = std::array<float, 4>;  // left, top, right, bottom

// The quad's rectangle when its corners run top-left, top-right, bottom-right, bottom-left
// of an upright rectangle.
std::optional<SoftMaskPiecesRect> upright_rect(const render::Quad& q) {
    const SoftMaskPiecesRect r{q[0][0], q[0][1], q[2][0], q[2][1]};
    const bool upright = q[1][0] == r[2] && q[1][1] == r[1] && q[3][0] == r[0] && q[3][1] == r[3];
    if (!upright || !(r[0] < r[2] && r[1] < r[3])) return std::nullopt;
    return r;
}

// True when the clip, an upright rectangle in either winding, holds the rectangle.
bool clip_holds(const render::Quad& clip, const SoftMaskPiecesRect& r) {
    float x0 = clip[0][0], x1 = x0, y0 = clip[0][1], y1 = y0;
    for (const render::Point& p : clip) {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    for (const render::Point& p : clip)
        if ((p[0] != x0 && p[0] != x1) || (p[1] != y0 && p[1] != y1)) return false;
    return x0 <= r[0] && y0 <= r[1] && x1 >= r[2] && y1 >= r[3];
}

// The piece of `item` over `r` (within its quad `whole`), its texture coordinates
// interpolated.
render::DrawItem piece(const render::DrawItem& item, const SoftMaskPiecesRect& whole, const SoftMaskPiecesRect& r) {
    render::DrawItem p = item;
    p.clip.reset();
    p.corners = {{{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}};
    const auto u = [&](float x) {
        return item.uvs[0][0] + (item.uvs[1][0] - item.uvs[0][0]) * (x - whole[0]) / (whole[2] - whole[0]);
    };
    const auto v = [&](float y) {
        return item.uvs[0][1] + (item.uvs[3][1] - item.uvs[0][1]) * (y - whole[1]) / (whole[3] - whole[1]);
    };
    p.uvs = {{{u(r[0]), v(r[1])}, {u(r[2]), v(r[1])}, {u(r[2]), v(r[3])}, {u(r[0]), v(r[3])}}};
    return p;
}

}  // namespace

void append_soft_mask_pieces(std::vector<render::DrawItem>& out, render::DrawItem item,
                             const render::RenderTarget& target, const render::SharedTexture& white) {
    const auto keep = [&] { out.push_back(std::move(item)); };
    const std::optional<SoftMaskPiecesRect> quad = upright_rect(item.corners);
    const bool plain = item.kind == render::ShaderKind::Sprite && item.texture == white && !item.rule &&
                       item.hx == std::array<float, 4>{} && item.hy == std::array<float, 4>{};
    if (!quad || !plain || !item.mask || !target.texture || (item.clip && !clip_holds(*item.clip, *quad)))
        return keep();
    const render::SoftMask& m = *item.mask;
    if (m.angle != 0 || m.inner != 1 || !(m.radius > 0)) return keep();
    // The mask's inside in target pixels (the program scales the mask on both axes by the
    // target's width), shrunk to the whole pixels whose centres lie half a pixel or more
    // inside it, where the program's mask is 1 beyond any rounding.
    const float kx = float(target.texture->width) / target.logical_width;
    const float ky = float(target.texture->height) / target.logical_height;
    const SoftMaskPiecesRect inside{std::ceil((m.center[0] + m.rect[0]) * kx), std::ceil((m.center[1] + m.rect[1]) * kx),
                                    std::floor((m.center[0] + m.rect[2]) * kx), std::floor((m.center[1] + m.rect[3]) * kx)};
    // The inner piece in logical units, within the quad, and away from the quad's own
    // edges so that every piece edge inside the quad lies on whole pixels.
    SoftMaskPiecesRect in{inside[0] / kx, inside[1] / ky, inside[2] / kx, inside[3] / ky};
    const SoftMaskPiecesRect& q = *quad;
    if (!(in[0] > q[0] && in[1] > q[1] && in[2] < q[2] && in[3] < q[3] && in[0] < in[2] && in[1] < in[3]))
        return keep();
    for (float v : in)
        if (!std::isfinite(v)) return keep();
    out.push_back(piece(item, q, {q[0], q[1], q[2], in[1]}));
    out.push_back(piece(item, q, {q[0], in[3], q[2], q[3]}));
    out.push_back(piece(item, q, {q[0], in[1], in[0], in[3]}));
    out.push_back(piece(item, q, {in[2], in[1], q[2], in[3]}));
    render::DrawItem inner = piece(item, q, in);
    inner.mask.reset();
    inner.kind = render::ShaderKind::Fill;
    out.push_back(std::move(inner));
}

}  // namespace ostrel::game
