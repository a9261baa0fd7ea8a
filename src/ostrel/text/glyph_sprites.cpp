/*
 * Turns laid-out glyphs into textured quads for the draw lists. Each glyph first gets a source: a
 * bitmap-font piece stretched over a run, a single bitmap-font glyph, or an outline glyph held in
 * the glyph cache. A second step places the quad from that source, applies the glyph's horizontal
 * scale and, for finished sprites, slants it; bordered sprites also carry an edge colour in the
 * item's shader values. The lookup may render or evict cache cells while placement only reads the
 * font set, so one lookup can serve many positions, but the entry must still belong to the current
 * atlas when its quad is built.
 */
#include "text/glyph_sprites.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"
#include "text/font_set.hpp"
#include "text/text_rules.hpp"

namespace ostrel::text {

namespace {

// The bitmap font's cells start this far above the baseline at size 40.
constexpr float kBitmapCellTop = 38.5f;
// The cache pins its warm glyphs at these same four widths. A width added here alone would leave
// those glyphs evictable at that width.
constexpr uint16_t kBorderWidths[] = {0, 2, 3, 4};

// Fills a default item: the draw lists take items in place.
void fill_text_item(render::DrawItem& item, const render::SharedTexture& texture, float x0, float y0, float x1,
                    float y1, const render::Quad& uvs, const render::Color& colour, bool two_tone) {
    item.texture = texture;
    item.corners = {render::Point{x0, y0}, render::Point{x1, y0}, render::Point{x1, y1}, render::Point{x0, y1}};
    item.uvs = uvs;
    item.color = colour;
    // hx and hy are extra values for the text shader. Plain text leaves hx at zero; bordered_quad
    // later puts the edge colour in its first value, and for outline glyphs overwrites hy as well,
    // so it has to run after this fill.
    item.hx = {0, 0, 0, 0};
    item.hy = {0, 0, two_tone ? 1.0f : 0.0f, 0};
    item.kind = render::ShaderKind::Text;
    item.blend = render::BlendMode::Alpha;
}

// Only the box and dash pieces are swapped for a bordered code; any other character passes through
// unchanged.
char32_t bordered_piece(char32_t c) {
    if (c == kBoxPiece) return kBoxPieceBordered;
    if (c == kDashPiece) return kDashPieceBordered;
    return c;
}

}  // namespace

// A true answer ends up as 1 in the third value of hy. Single bitmap glyphs also get that value
// when the font itself has no glyph for the code, whatever this function answers.
bool is_two_tone_code(char32_t c) {
    switch (c) {
        case 0x00BC: case 0x0152: case 0x017D: case 0x02C6: case 0x02DC:
        case 0x2020: case 0x2021: case 0x2030: case 0x2122: return true;
        default: return false;
    }
}

// Indices past the table take the widest border: index 9 reads entry 3 and gives width 4.
uint16_t border_width_of_index(uint32_t index) { return kBorderWidths[std::min<uint32_t>(index, 3)]; }

namespace {

// The quads of the three sources, from what was looked up for them.
bool cache_draws(const FontSet& set, const GlyphCacheEntry& e) { return e.present && e.w != 0 && set.cache.atlas; }
// A bitmap-font cell of no width (a space) holds no ink; its quad would still cover the
// half texels around the cell and draw the sheet's neighbouring column as a thin line.
bool bitmap_draws(const BitmapGlyphMetrics& g) { return g.glyph_width != 0; }

void cache_quad(render::DrawItem& item, const FontSet& set, const GlyphCacheEntry& e, const render::Color& colour,
                float size, float x, float y, float width_scale) {
    const float W = float(set.cache.texture_width);
    // Screen units per texel. The cell was rendered at 40 * e.scale pixels, so size 20 at scale 2
    // gives 0.25, and a glyph 30 texels wide makes a quad of 31 * 0.25 = 7.75.
    const float k = size / 40.0f / e.scale;
    // The half texel on each side reaches into the cell's blank side columns, so filtering fades
    // the edge instead of cutting it. The last term keeps widening centred on the em: width_scale
    // 1.2 at size 40 moves the left edge back by 4.
    const float x0 = x + (e.offset_x - 0.5f) * k * width_scale - (width_scale - 1.0f) * size * 0.5f;
    const float x1 = x0 + float(e.w + 1) * k * width_scale;
    const float y0 = y + (e.offset_y - 0.5f) * k;
    const float y1 = y0 + float(e.h) * k;
    const float ul = (float(e.x) - 0.5f) / W, ur = (float(e.x + e.w) + 0.5f) / W;
    // The cell is stored upside down: the quad's top samples the cell's last row.
    const float vt = (float(e.y + e.h) + 0.5f) / (2 * W), vb = (float(e.y) + 0.5f) / (2 * W);
    fill_text_item(item, set.cache.atlas->texture, x0, y0, x1, y1,
                   {render::Point{ul, vt}, render::Point{ur, vt}, render::Point{ur, vb}, render::Point{ul, vb}}, colour,
                   false);
}

// The quad is one texel wider and taller than the cell, half a texel on each side, and the texture
// coordinates grow by the same amount, so texels keep their size. Unlike cache cells, these are
// stored upright, so the top edge samples cell_y.
void bitmap_quad(render::DrawItem& item, const BitmapFont& font, const BitmapGlyphMetrics& g, bool two_tone,
                 const render::Color& colour, float size, float x, float y) {
    const float k = size / 40.0f;
    const float Ws = float(font.font.sheet.width), Hs = float(font.font.sheet.height);
    const float ch = float(font.font.cell_height);
    const float x0 = x + (float(g.left) - 0.5f) * k, x1 = x0 + float(g.glyph_width + 1) * k;
    const float y0 = y - kBitmapCellTop * k, y1 = y0 + (ch + 1) * k;
    const float ul = (float(g.cell_x) - 0.5f) / Ws, ur = (float(g.cell_x + g.glyph_width) + 0.5f) / Ws;
    const float vt = (float(g.cell_y) - 0.5f) / Hs, vb = (float(g.cell_y) + ch + 0.5f) / Hs;
    fill_text_item(item, font.texture, x0, y0, x1, y1,
                   {render::Point{ul, vt}, render::Point{ur, vt}, render::Point{ur, vb}, render::Point{ul, vb}}, colour,
                   two_tone);
}

void run_quad(render::DrawItem& item, const BitmapFont& font, char32_t piece, const format::BffntGlyph& g,
              uint32_t count, const render::Color& colour, float gap, float size, float x, float y) {
    const float n = float(count), k = size / 40.0f;
    const float em = kCellUnits * size / 40.0f;
    // k / em is 1 / kCellUnits, so this is the run's whole length over one cell's units: the
    // horizontal stretch of a texel. Three pieces at size 20 with no gap give 1.5, before the
    // spacing factor.
    const float L = ((n - 1) * gap + n * em) * k / em;
    const float s = spacing_factor();
    const float W = s * L * float(g.glyph_width), h = s * L / 2;
    // Outside English the strip is centred in count advances of size + gap. With size 40, no gap,
    // 3 pieces and a strip 90 wide, it starts 15 to the right of x.
    const float C = is_english() ? 0.0f : ((size + gap) * n - W) / 2;
    const float x0 = x + C - h, x1 = x0 + W + 2 * h;
    const float ch = float(font.font.cell_height);
    const float y0 = y - kBitmapCellTop * k, y1 = y0 + (ch + 1) * k;
    const float Ws = float(font.font.sheet.width), Hs = float(font.font.sheet.height);
    // A negative left bearing counts as 0, so sampling does not start left of the cell's own
    // column.
    const float a = float(g.cell_x) + float(std::max<int8_t>(g.left, 0));
    const float ul = (a - 0.5f) / Ws, ur = (a + float(g.glyph_width) + 0.5f) / Ws;
    const float vt = (float(g.cell_y) - 0.5f) / Hs, vb = (float(g.cell_y) + ch + 0.5f) / Hs;
    fill_text_item(item, font.texture, x0, y0, x1, y1,
                   {render::Point{ul, vt}, render::Point{ur, vt}, render::Point{ur, vb}, render::Point{ul, vb}}, colour,
                   is_two_tone_code(piece));
}

// What draws the laid glyph, drawn as character c. Looked up once however many places
// it is drawn at.
GlyphSource source_of(FontSet& set, render::Renderer& renderer, const LaidGlyph& l, char32_t c, uint16_t border) {
    GlyphSource s;
    // A run whose piece is absent from the bitmap font stays without a source; it does not fall
    // back to an outline glyph. For single glyphs the bitmap font comes first, and list_flag then
    // rules out the cache.
    if (l.is_run == 1) {
        if (const auto g = set.bitmap_font_entry(c)) s.kind = GlyphSource::Kind::Run, s.piece = *g;
    } else if (const auto g = set.bitmap_font_glyph(c)) {
        s.kind = GlyphSource::Kind::Bitmap;
        s.bitmap = *g;
        s.two_tone = is_two_tone_code(c) || !set.bitmap_font->font.glyph(c);
    } else if (!l.list_flag) {
        s.kind = GlyphSource::Kind::Cached;
        s.entry = set.cached_glyph(renderer, c, border, l.font_kind);
    }
    return s;
}

// Whether the source draws anything, wherever it is placed.
bool source_draws(const FontSet& set, const GlyphSource& s) {
    // A bitmap glyph of no width still counts as found, so a space draws nothing here rather than
    // being fetched from the outline cache.
    return s.kind == GlyphSource::Kind::Run || (s.kind == GlyphSource::Kind::Bitmap && bitmap_draws(s.bitmap)) ||
           (s.kind == GlyphSource::Kind::Cached && cache_draws(set, s.entry));
}

// FontSet::glyph_quad from a source that draws, into a default item.
void source_quad(render::DrawItem& item, const FontSet& set, const GlyphSource& s, const LaidGlyph& l,
                 const render::Color& colour, float ox, float oy) {
    const float px = ox + l.x, py = oy + l.y;
    switch (s.kind) {
        case GlyphSource::Kind::Run:
            run_quad(item, *set.bitmap_font, char32_t(s.piece.code), s.piece, l.run_length, colour, l.run_gap, l.size,
                     px, py);
            break;
        case GlyphSource::Kind::Bitmap:
            bitmap_quad(item, *set.bitmap_font, s.bitmap, s.two_tone, colour, l.size, px, py);
            break;
        case GlyphSource::Kind::Cached: cache_quad(item, set, s.entry, colour, l.size, px, py, l.width_factor); break;
        case GlyphSource::Kind::None: break;
    }
    // Scales horizontally about the glyph's own origin and leaves the rows alone: with px 100 and
    // scale 0.5, a corner at 110 moves to 105.
    if (l.scale != 1.0f)
        for (auto& corner : item.corners) corner[0] = px + (corner[0] - px) * l.scale;
}

std::optional<render::DrawItem> source_item(const FontSet& set, const GlyphSource& s, const LaidGlyph& l,
                                            const render::Color& colour, float ox, float oy) {
    std::optional<render::DrawItem> item;
    if (!source_draws(set, s)) return item;
    source_quad(item.emplace(), set, s, l, colour, ox, oy);
    return item;
}

}  // namespace

std::optional<render::DrawItem> FontSet::cache_glyph_quad(render::Renderer& renderer, char32_t c,
                                                          const render::Color& colour, uint16_t border, float size,
                                                          float x, float y, float width_scale, uint8_t kind) {
    std::optional<render::DrawItem> item;
    const GlyphCacheEntry e = cached_glyph(renderer, c, border, kind);
    if (cache_draws(*this, e)) cache_quad(item.emplace(), *this, e, colour, size, x, y, width_scale);
    return item;
}

// Answers the top and bottom of the glyph's ink on screen, or nothing when the cell draws nothing.
// At size 40 and scale 2, k is 0.5; with y 100, offset_y -71, ink_top 20 and h 62, the cell starts
// at 64.25 and the ink spans 74.25 to 94.25.
std::optional<std::array<float, 2>> FontSet::cache_glyph_ink_rows(render::Renderer& renderer, char32_t c,
                                                                  uint16_t border, float size, float y, uint8_t kind) {
    const GlyphCacheEntry e = cached_glyph(renderer, c, border, kind);
    if (!cache_draws(*this, e)) return std::nullopt;
    // As cache_quad places the cell: its rows from the line top, the glyph's after
    // ink_top of them, and two blank rows below the glyph.
    const float k = size / 40.0f / e.scale;
    const float y0 = y + (e.offset_y - 0.5f) * k;
    return std::array<float, 2>{y0 + float(e.ink_top) * k, y0 + (float(e.h) - 2.0f) * k};
}

std::optional<render::DrawItem> FontSet::bitmap_glyph_quad(char32_t c, const render::Color& colour, float size, float x,
                                                           float y) const {
    if (!bitmap_font) return std::nullopt;
    const auto g = bitmap_font_glyph(c);
    std::optional<render::DrawItem> item;
    if (g && bitmap_draws(*g))
        bitmap_quad(item.emplace(), *bitmap_font, *g, is_two_tone_code(c) || !bitmap_font->font.glyph(c), colour, size,
                    x, y);
    return item;
}

std::optional<render::DrawItem> FontSet::bitmap_run_quad(char32_t piece, uint32_t count, const render::Color& colour,
                                                         float gap, float size, float x, float y) const {
    const auto g = bitmap_font_entry(piece);
    std::optional<render::DrawItem> item;
    // An entry must imply a loaded bitmap_font, since the font is dereferenced on the strength of
    // the entry alone.
    if (g) run_quad(item.emplace(), *bitmap_font, piece, *g, count, colour, gap, size, x, y);
    return item;
}

std::optional<render::DrawItem> FontSet::glyph_quad(render::Renderer& renderer, const LaidGlyph& l,
                                                    const render::Color& colour, uint16_t border, float ox, float oy) {
    return source_item(*this, source_of(*this, renderer, l, char32_t(l.code), border), l, colour, ox, oy);
}

namespace {

// Shears the quad by moving each corner sideways according to its height in the line. It must
// follow source_quad, with the same oy: r already includes l.scale, so scaling afterwards would
// apply that factor twice.
void slant_corners(render::Quad& corners, const LaidGlyph& l, bool bitmap, float oy) {
    if (l.slant == 0.0f) return;
    const float e = l.size / 40.0f;
    float f = e;
    if (l.is_run == 1) {
        const float n = float(l.run_length);
        // Reduces to the stretch run_quad gives a texel, so a run leans in proportion to its drawn
        // length.
        f = ((l.run_gap * (n - 1) + kCellUnits * e * n) * e / (kCellUnits * e)) * spacing_factor();
    }
    // The lean is cut to a whole number towards zero: 7.8 becomes 7 and -7.8 becomes -7.
    const float r = std::trunc(l.slant * kCellUnits * f * l.scale);
    const FontMetricGlobals metrics = font_metric_globals();
    const float A = float(metrics.primary_font_top), H = float(metrics.message_font_height);
    const float t = oy + l.y - e * (bitmap ? kBitmapCellTop : A + 1.5f);
    const float m = l.line_height > 0 ? l.line_height : l.size * (H + 1) / 40.0f;
    // A corner at height t moves by the full r, one m lower stays put, and those between move in
    // proportion: with r 6 and m 42, a corner 21 below t moves by 3.
    for (auto& corner : corners) corner[0] = corner[0] + r * (1.0f - (corner[1] - t) / m);
}

}  // namespace

// Adds the slant that glyph_quad leaves out. The caller must say whether the item came from the
// bitmap font, because the two kinds measure the line top differently.
render::DrawItem apply_glyph_slant(render::DrawItem item, const LaidGlyph& l, bool bitmap, float oy) {
    slant_corners(item.corners, l, bitmap, oy);
    return item;
}

std::optional<render::DrawItem> FontSet::glyph_sprite(render::Renderer& renderer, const LaidGlyph& l,
                                                      const render::Color& colour, float ox, float oy) {
    const GlyphSource source = source_of(*this, renderer, l, char32_t(l.code), 0);
    auto item = source_item(*this, source, l, colour, ox, oy);
    if (item) slant_corners(item->corners, l, source.is_bitmap(), oy);
    return item;
}

void append_glyph_sprites(FontSet& set, render::Renderer& renderer, const LaidGlyph& glyph, const render::Color& colour,
                          std::span<const render::Point> origins, std::vector<render::DrawItem>& out) {
    const GlyphSource source = source_of(set, renderer, glyph, char32_t(glyph.code), 0);
    if (!source_draws(set, source)) return;
    for (const render::Point& o : origins) {
        // The reference holds only until the next emplace_back, so each item is finished before
        // another is added.
        render::DrawItem& item = out.emplace_back();
        source_quad(item, set, source, glyph, colour, o[0], o[1]);
        slant_corners(item.corners, glyph, source.is_bitmap(), o[1]);
    }
}

namespace {

// What draws a glyph with a border: a bitmap-font piece or glyph takes its bordered
// piece and no cache border (`bitmap_path`), an outline glyph the cache cell of the
// border's width.
GlyphSource bordered_source(FontSet& set, render::Renderer& renderer, const LaidGlyph& l, uint32_t border_index,
                            bool& bitmap_path) {
    bitmap_path = l.is_run == 1 || set.bitmap_font_glyph(char32_t(l.code));
    if (bitmap_path) return source_of(set, renderer, l, bordered_piece(char32_t(l.code)), 0);
    uint32_t index = std::min<uint32_t>(border_index, 3);
    // Ruby text at index 1 takes the next border up, width 3 instead of 2.
    if (index == 1 && l.ruby) index = 2;
    // Neither a run nor a bitmap-font glyph: a cached outline glyph, unless a list draws it.
    GlyphSource source;
    if (!l.list_flag) {
        source.kind = GlyphSource::Kind::Cached;
        source.entry = set.cached_glyph(renderer, char32_t(l.code), border_width_of_index(index), l.font_kind);
    }
    return source;
}

// The bordered sprite from a source that draws, into a default item.
void bordered_quad(render::DrawItem& item, const FontSet& set, const GlyphSource& s, bool bitmap_path,
                   const LaidGlyph& l, const render::Color& colour, float edge_value) {
    source_quad(item, set, s, l, colour, 0, 0);
    item.hx = {edge_value, 0, 0, 0};
    if (!bitmap_path) item.hy = {0, 0, 1.0f, 0};
    slant_corners(item.corners, l, bitmap_path, 0);
}

// The edge colour as the text shader takes it: red in the high byte.
float edge_value_of(uint32_t edge) {
    // Swaps the lowest and third bytes and drops the highest: 0x00112233 becomes 0x332211. The
    // result fits in 24 bits, which a float holds exactly.
    return float(((edge & 0xFF) << 16) | (edge & 0xFF00) | ((edge >> 16) & 0xFF));
}

}  // namespace

std::optional<render::DrawItem> FontSet::bordered_glyph_sprite(render::Renderer& renderer, const LaidGlyph& l,
                                                               uint32_t border_index, const render::Color& colour,
                                                               uint32_t edge) {
    bool bitmap_path = false;
    const GlyphSource source = bordered_source(*this, renderer, l, border_index, bitmap_path);
    std::optional<render::DrawItem> item;
    if (source_draws(*this, source)) bordered_quad(item.emplace(), *this, source, bitmap_path, l, colour, edge_value_of(edge));
    return item;
}

// The set and renderer are kept by reference and must outlive this object. Border index and edge
// colour are fixed here, which is why append leaves them out of its key.
BorderedSprites::BorderedSprites(FontSet& set, render::Renderer& renderer, uint32_t border_index, uint32_t edge)
    : set_(set), renderer_(renderer), border_index_(border_index), edge_value_(edge_value_of(edge)) {}

void BorderedSprites::append(const LaidGlyph& l, const render::Color& colour, std::vector<render::DrawItem>& out) {
    // Everything bordered_source reads of the glyph; bit 63 keeps the key from 0.
    const uint64_t key = uint64_t(l.code) | uint64_t(l.is_run == 1) << 32 | uint64_t(l.ruby != 0) << 33 |
                         uint64_t(l.list_flag != 0) << 34 | uint64_t(l.font_kind) << 40 | uint64_t(1) << 63;
    // The shift leaves 6 bits, 0 to 63, and the mask needs kSlots to be a power of two. Glyphs
    // that share a slot replace each other, which costs a new lookup but not a wrong source, as
    // the full key is compared.
    const size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 58) & (kSlots - 1);
    Remembered& r = remembered_[slot];
    if (keys_[slot] != key) {
        r.source = bordered_source(set_, renderer_, l, border_index_, r.bitmap_path);
        // An outline source that draws nothing is not remembered, because a full cache answers the
        // same empty entry as a blank glyph and may have room at the next try. A remembered one
        // skips cached_glyph and so does not renew its last use: a cell looked up in frame 10 may
        // be evicted from frame 12 on.
        const bool settled = r.source.kind != GlyphSource::Kind::Cached || cache_draws(set_, r.source.entry);
        keys_[slot] = settled ? key : 0;
    }
    if (!source_draws(set_, r.source)) return;
    bordered_quad(out.emplace_back(), set_, r.source, r.bitmap_path, l, colour, edge_value_);
}

}  // namespace ostrel::text
