/*
 * Builds the draw items of the message window for one frame. draw_message_layers works out the
 * shared Frame values, then appends window frames, choice menu, text, dashes, click icon and the
 * remaining menus, in that order. The per-line colours, borders and dimming go into the game's
 * scratch before the glyph warm-up and the text, since both read them. draw_text collects the
 * dashes while it walks the glyphs, and they are appended once the text is out. A window at alpha
 * 0 skips all but the menus. Drawing also changes the game: it releases the glyph warm-ups and
 * advances the click icon's phase.
 */
#include "game/model/message_layers.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/choice/choice_draw.hpp"
#include "game/game.hpp"
#include "game/model/message_window_units.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/choice/teatime_draw.hpp"
#include "game/model/text_colours.hpp"
#include "render/renderer.hpp"
#include "text/font_set.hpp"
#include "text/markup.hpp"

namespace ostrel::game {
namespace {

// 1280x720 frame rows to the 1920x1080 space.
constexpr float kRowScale = 1.5f;
// Frame part ids are this far above the part set's indices (two less on the second title).
constexpr uint16_t kFramePartBase = 52;
constexpr uint16_t kSecondFramePartShift = 2;
// Opacity of the framed windows of the first title (styles 3 and up, and the second window).
constexpr float kFramedOpacity = 0.78431f;
// Border widths by border index + 1.
constexpr std::array<uint16_t, 4> kBorderWidths = {0, 2, 3, 4};
// Lies just above the 24 colour bits, so one word holds both the edge colour and the flag.
constexpr uint32_t kOutlinedLineBit = 1u << 24;
constexpr uint32_t kEdgeMask = 0xFFFFFF;
constexpr uint8_t kNoDash = 2;
constexpr uint8_t kOrdinaryLine = 2;

// The dash atlas: 68-texel cells in a 1428x1972 texture.
constexpr float kDashCell = 68.0f, kDashAtlasWidth = 1428.0f, kDashAtlasHeight = 1972.0f;
constexpr float kDashStripHeight = 0.03448276f;
constexpr uint32_t kDashPartBase = 27;

using Rgb = std::array<float, 3>;

// Repeats the top bits of each field below it, so that full fields reach 255. 0xDC6D has the
// fields 27, 35 and 13 and becomes 222, 142 and 107 before the division.
Rgb rgb565(uint16_t c) {
    const uint32_t v = c;
    const uint32_t r = ((v >> 8) & 0xF8) | (v >> 13);
    const uint32_t g = ((v >> 3) & 0xFC) | ((v >> 9) & 3);
    const uint32_t b = ((v << 3) & 0xF8) | ((v >> 2) & 7);
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
}

render::DrawItem quad_item(render::SharedTexture texture, float x, float y, float w, float h, float u0, float v0,
                           float u1, float v1, const render::Color& colour) {
    render::DrawItem item;
    item.texture = std::move(texture);
    item.corners = {render::Point{x, y}, render::Point{x + w, y}, render::Point{x + w, y + h}, render::Point{x, y + h}};
    item.uvs = {render::Point{u0, v0}, render::Point{u1, v0}, render::Point{u1, v1}, render::Point{u0, v1}};
    item.color = colour;
    item.kind = render::ShaderKind::Sprite;
    item.blend = render::BlendMode::Alpha;
    return item;
}

// The part of the message window part set at `index`, or null.
render::SharedTexture window_part(const Game& game, size_t index) {
    return index < game.window_parts.size() ? game.window_parts[index] : nullptr;
}

// What one frame reads once.
struct Frame {
    bool second = false;
    // a is the window's alpha, q how far it is faded in, t a ramp over the second half of q times
    // a, and g is t squared, or 0 while the window is closed.
    float a = 0, q = 0, t = 0, g = 0;
    int32_t style = 0;
    bool wide = false;
    std::array<float, 2> shake{};
    std::optional<std::pair<float, float>> second_offset;
    bool outline_all = false;
    WindowStyleSource source;
};

using LineTables = MessageLayerScratch;

// Gives the tone of line k of n. The last line follows the current settings and read state;
// earlier ones, with option 1 and an unread message, take the tone that write_line_mode_vars
// stored for them.
uint16_t line_colour(const Game& game, const Frame& f, size_t k, size_t n) {
    if (!f.second) return kLineToneWhite;
    const uint16_t tone = settings::read_text_tone(game.settings);
    const bool read = game.message_read;
    const bool styled = f.style > 2;
    if (k + 1 == n) {
        if (tone == 1 && read) return styled ? kLineToneStyled : kLineToneRead;
        if (tone == 2) return kLineToneWhite;
        return styled ? kLineToneStyled : kLineToneWhite;
    }
    if (tone == 1 && read) return styled ? kLineToneStyled : kLineToneRead;
    if (tone == 1) {
        const size_t m = std::min<size_t>(k, 10);
        const int32_t hi = game.var(fmt::format("F{}", 800 + m)), lo = game.var(fmt::format("F{}", 811 + m));
        return uint16_t((uint32_t(hi) << 8) | (uint32_t(lo) & 0xFF));
    }
    return styled ? kLineToneStyled : kLineToneWhite;
}

// Of several outline tags the last one's colour stays. The second title never gets the flag, so
// there a line is outlined only through outline_all, with this colour; a line without a tag gives
// 0.
uint32_t border_word(const std::string& text, bool second) {
    uint32_t word = 0;
    for (const text::MarkupToken& token : text::parse_markup(text, 1)) {
        const auto* outline = token.get_if<text::MarkupToken::ColourExtra>();
        if (!outline) continue;
        if (!second) word |= kOutlinedLineBit;
        word = (word & ~kEdgeMask) | line_edge_colour(second, outline->index);
    }
    return word;
}

// Fills the per-line tables of the game's scratch and returns them.
const LineTables& line_tables(Game& game, const Frame& f) {
    const auto& records = game.message.reveal_records;
    const size_t n = records.size();
    // The tables live in the game and are refilled on each call, so the returned reference shows
    // the new content after the next one.
    LineTables& tables = game.message_layer_scratch;
    tables.colours.clear();
    tables.borders.clear();
    for (size_t k = 0; k < n; ++k) {
        tables.colours.push_back(rgb565(line_colour(game, f, k, n)));
        tables.borders.push_back(
            border_word(k < game.message.page_lines.size() ? game.message.page_lines[k] : std::string(), f.second));
    }
    game.line_dim_factors(tables.dims);
    return tables;
}

// The font rule: the bubble set for bubble windows and the second title's "@z" lines.
text::FontSet& line_font_set(Game& game, const Frame& f, size_t line) {
    // Lines past the table count as ordinary, and without a bubble set the main one serves. The
    // warm-up and the drawing both choose here, so the glyphs are cached in the set that draws
    // them.
    const auto& kinds = game.message.page_line_kinds;
    const uint8_t kind = line < kinds.size() ? kinds[line] : kOrdinaryLine;
    if (game.bubble_fonts && (f.wide || kind != kOrdinaryLine)) return *game.bubble_fonts;
    return *game.fonts;
}

bool line_bordered(const Frame& f, const LineTables& tables, size_t line) {
    return f.outline_all || (line < tables.borders.size() && (tables.borders[line] & kOutlinedLineBit));
}

void draw_frames(Game& game, const Frame& f, std::vector<render::DrawItem>& out) {
    if (game.var(var_names::kWindowClosed) != 0 || game.var(var_names::kLineMode) != 1 ||
        game.var(var_names::kWindowFramesHidden) != 0)
        return;
    const float bx = f.shake[0] * kLayoutToLogicalX, by = f.shake[1] * kLayoutToLogicalY;
    auto frame_item = [&](int32_t style, float dx, float dy, float alpha) {
        const auto row = window_style_row(f.source, style);
        if (!row) return;
        // A part id below the base wraps to a large 16-bit index, which lies past any part set of
        // ordinary length and so gives null: on the first title part 53 gives 1, but part 51 gives
        // 65535.
        const uint16_t index = uint16_t(row->part - kFramePartBase + (f.second ? kSecondFramePartShift : 0));
        render::SharedTexture texture = window_part(game, index);
        if (!texture) return;
        // The texture is copied, not moved: its size is read in the same call, and the order in
        // which the arguments are evaluated is not fixed.
        out.push_back(quad_item(texture, (dx + row->x) * kRowScale + bx, (dy + row->y) * kRowScale + by,
                                float(texture->width) * row->scale_x, float(texture->height) * row->scale_y, 0, 0, 1,
                                1, {1, 1, 1, alpha}));
    };
    if (f.style >= 0 && window_layout_row_count(f.source, f.style).count > uint32_t(f.style)) {
        const float opacity = f.style < kFirstFramedStyle ? settings::window_opacity(game.settings)
                              : f.second                  ? 1.0f
                                                          : kFramedOpacity;
        const auto [ox, oy] = game.message_window_offset();
        frame_item(f.style, ox, oy, opacity * f.a * f.t);
    }
    if (const auto s2 = game.second_window_style())
        frame_item(*s2, first_title_window_offset_x(game.var(var_names::kSecondWindowOffsetX)),
                   first_title_window_offset_y(game.var(var_names::kSecondWindowOffsetY)), kFramedOpacity * f.a * f.t);
}

void warm_glyph_cache(Game& game, render::Renderer& renderer, const Frame& f, const LineTables& tables) {
    const std::vector<GlyphWarmup>& warmups = game.message.pending_glyph_warmups;
    for (const auto& warmup : warmups) {
        const size_t line = size_t(std::min<uint64_t>(warmup.line, SIZE_MAX));
        text::FontSet& set = line_font_set(game, f, line);
        const bool bordered = line_bordered(f, tables, line);
        for (const auto& key : warmup.glyphs) {
            // A border index of 0 gives width 2, 1 gives 3, and 2 or more stop at the last entry,
            // 4; lines without a border ask for width 0.
            const uint16_t width = bordered ? kBorderWidths[std::min<size_t>(size_t(key.border) + 1, 3)] : 0;
            set.cached_glyph(renderer, key.code, width, key.kind);
        }
    }
    game.message.release_glyph_warmups();
}

void draw_text(Game& game, render::Renderer& renderer, const Frame& f, const LineTables& tables,
               std::vector<render::DrawItem>& out, std::vector<PendingDash>& dashes) {
    const MessagePage& page = game.message;
    const auto& records = page.reveal_records;
    // The newest line's first glyph; past every glyph without lines.
    const uint64_t newest_start = records.empty() ? UINT64_MAX : records.back().start;
    const float r = page.reveal_cursor;
    const bool gradual = settings::reveal_animation(game.settings, game.second_title());
    const float bx = f.shake[0] * kLayoutToLogicalX, by = f.shake[1] * kLayoutToLogicalY;
    render::DrawLists lists;
    size_t line = 0;
    for (size_t i = 0; i < page.page_glyphs.size(); ++i) {
        bool moved = false;
        // A loop, as several lines may start at the same glyph when some are empty. The finished
        // line's sprites go out once, before those of the next line, so the sorting into lists
        // stays within a line.
        while (line + 1 < records.size() && records[line + 1].start <= i) {
            if (!moved) lists.append_to(out);
            moved = true;
            ++line;
        }
        const float e = line < tables.dims.size() ? tables.dims[line] : 1.0f;
        const Rgb colour = line < tables.colours.size() ? tables.colours[line] : Rgb{1, 1, 1};

        // Works on a copy: shake, offset and wave added to the stored glyph would pile up frame
        // after frame.
        text::LaidGlyph glyph = page.page_glyphs[i];
        glyph.x += bx;
        glyph.y += by;
        if (f.second_offset && i >= newest_start) {
            glyph.x += f.second_offset->first;
            glyph.y += f.second_offset->second;
        }
        if (glyph.outline == 1) {
            glyph.x += glyph.outline_metrics[0] * std::sin(glyph.phase_a);
            glyph.y += glyph.outline_metrics[1] * std::sin(glyph.phase_b);
        }
        const float j = float(glyph.sequence);
        // Collected before the reveal test below, as dashes grow by whole cells instead of fading
        // in: cursor 12.6 and sequence 10 reveal 2. The max gives 0, not a negative number, for a
        // glyph the cursor has not reached.
        if (glyph.kind != kNoDash && !game.rewinding)
            dashes.push_back(
                PendingDash{glyph, trunc_sat<uint64_t>(std::max(std::floor(r) - j, 0.0f)), f.g * e, colour});

        // With the cursor at 12.4, sequence 11 is full, 12 is at 0.4 and 13 is hidden; without
        // gradual reveal 12 is full as well.
        float v = std::clamp(r - j, 0.0f, 1.0f);
        if (v > 0 && !gradual) v = 1;
        if (v <= 0 || game.rewinding) continue;
        // The dimmed ramp is cut to steps of 1/255, so 0.5 becomes 127/255, and t comes in twice,
        // as in g. A closed window has g = 0, which makes the text transparent though its sprites
        // are still made.
        const float alpha = f.g <= 0 ? 0.0f : float(trunc_sat<int32_t>(255.0f * e * f.t)) / 255.0f * v * f.t;
        const Rgb c = glyph_colour(f.second, glyph.colour).value_or(colour);
        const render::Color rgba{c[0], c[1], c[2], alpha};

        text::FontSet& set = line_font_set(game, f, line);
        std::optional<render::DrawItem> sprite;
        if (line_bordered(f, tables, line))
            sprite = set.bordered_glyph_sprite(renderer, glyph, 1, rgba,
                                               line < tables.borders.size() ? tables.borders[line] & kEdgeMask : 0);
        else
            sprite = set.glyph_sprite(renderer, glyph, rgba, 0, 0);
        if (!sprite) continue;
        lists.push(glyph.is_run != 0 || set.bitmap_font_has(char32_t(glyph.code)), std::move(*sprite));
    }
    lists.append_to(out);
}

struct IconSheet {
    float w = 0, h = 0;   // cell size
    float r = 0;          // row pitch (second title)
    uint32_t frames = 0;  // frame count (first title)
    float ox = 0, oy = 0;
    size_t part = 0;
    float factor = 1;
    bool framed = false;
};

void draw_click_icon(Game& game, const Frame& f, std::vector<render::DrawItem>& out) {
    const float p = game.click_icon_alpha;
    if (!(p > 0) || game.auto_mode || game.rewinding) return;
    const MessageBoxMetrics m = game.message_layout_metrics();
    const bool styled_vars = game.var(var_names::kLineMode) == 1;
    // Outside line mode the alternate sheet is used whatever the kind. Of the two unframed sheets
    // it is the part after the plain one.
    const bool alt = game.message.click_icon_kind == 1 || !styled_vars;
    IconSheet sheet;
    if (f.second) {
        if (styled_vars && f.style > 2) return;
        sheet = {alt ? 60.0f : 45.0f, 45, alt ? 50.0f : 56.0f, 0, 2, 6.5f, size_t(2 + alt), 1, false};
    } else if (styled_vars && window_layout_row_count(f.source, f.style).valid) {
        sheet = {43, 46, 0, 59, 4, 4, 4, 1, true};
    } else {
        sheet = {39, 39, 0, 105, 2, 6.5f, size_t(2 + alt), 0.5f, false};
        if (styled_vars) {
            sheet.oy = alt ? 5.5f : 3.5f;
            if (!alt) sheet.factor = 1;
        }
    }
    render::SharedTexture texture = window_part(game, sheet.part);
    if (!texture) return;

    float x = game.message.layout_cursor_x;
    if (x > m.left) x -= game.last_line_extent(m.gap);
    if (game.english_text() && (f.second || game.assets->variant == 1)) x += m.size / 2;
    const float y = game.message.layout_cursor_y - m.ascent;
    // The position is cut to whole layout units before the sheet's offset is added, so 100.7 with
    // an offset of 6.5 gives 106.5.
    const int32_t ix = trunc_sat<int32_t>(x / kLayoutToLogicalX), iy = trunc_sat<int32_t>(y / kLayoutToLogicalY);
    float px = (float(ix) + sheet.ox) * kLayoutToLogicalX, py = (float(iy) + sheet.oy) * kLayoutToLogicalY;
    if (f.second_offset) px += f.second_offset->first, py += f.second_offset->second;

    const float period = f.second ? 120.0f : 2.0f * float(sheet.frames);
    // The phase moves 60 a second, about 1 in a frame of 16.67 ms, and by at most 2 per frame, so
    // a long pause does not make the icon jump. The second title's sheet has a frame count of 0
    // and needs the fixed period: 120 / 3 gives its 40 pictures.
    game.click_icon_phase = std::fmod(game.click_icon_phase + std::min(game.last_dt_ms * 0.06f, 2.0f), period);
    const float tw = float(texture->width), th = float(texture->height);
    if (tw <= 0 || th <= 0) return;
    float u0, u1, v0, v1, sw, sh;
    if (f.second) {
        // The 40 pictures stand in two rows of 20: phase 100 gives picture 33, which is row 1,
        // column 13.
        const uint32_t frame = trunc_sat<uint32_t>(game.click_icon_phase) / 3 % 40;
        const uint32_t column = frame % 20, row = frame / 20;
        const float h = row == 1 && !alt ? 44.0f : sheet.h;
        u0 = float(column) * sheet.w / tw, u1 = float(column + 1) * sheet.w / tw;
        v0 = float(row) * sheet.r / th, v1 = v0 + h / th;
        sw = 0.333f * sheet.w * kLayoutToLogicalX, sh = 0.333f * h * kLayoutToLogicalY;
    } else {
        uint32_t frame = trunc_sat<uint32_t>(game.click_icon_phase * 0.5f) % sheet.frames;
        // The last picture of this sheet is not shown; the one before it stays for one more step.
        if (alt && !sheet.framed && frame == 104) frame = 103;
        u0 = float(frame) * sheet.w / tw, u1 = float(frame + 1) * sheet.w / tw;
        v0 = 0, v1 = sheet.h / th;
        sw = 1.08f * sheet.w, sh = 1.0848215f * sheet.h;
    }
    out.push_back(quad_item(texture, px, py, sw, sh, u0, v0, u1, v1, {1, 1, 1, sheet.factor * p * f.a * f.q * f.t}));
}

// The panel menu, the tea-time selection and the timed-jump gauge, above the message.
void append_choice_and_teatime_layers(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& out) {
    draw_choice_grid(game, renderer, out);
    draw_teatime_layer(game, renderer, out);
    draw_timed_jump_gauge(game, renderer, out);
}

}  // namespace

// Makes one quad for the whole dash, k cells wide, instead of one per cell. With clamp, k stops at
// the cells revealed so far; otherwise the full length is drawn. Returns nothing for a glyph
// without a dash, for length 0 or when the part set has no such texture.
std::optional<render::DrawItem> Game::dash_piece_item(const PendingDash& dash, bool clamp, uint64_t revealed,
                                                      const render::Color& colour, uint8_t outline) const {
    const text::LaidGlyph& g = dash.glyph;
    if (g.kind == kNoDash) return std::nullopt;
    const uint64_t units = g.icon_cells;
    const uint64_t k = clamp ? std::min(revealed, units) : units;
    if (k == 0) return std::nullopt;
    const uint32_t variant = assets->variant;
    // Plain dashes use part 27, or 30 for variant 1 and 29 for variant 2; an outline of 1 takes
    // the next part.
    const size_t index = (kDashPartBase + outline + (variant == 1 ? 3 : 0) + (variant == 2 ? 2 : 0)) % 64;
    render::SharedTexture texture = window_part(*this, index);
    if (!texture) return std::nullopt;
    const bool odd = (g.kind & 1) != 0;
    const float x = g.x + (odd ? g.span_width : 0) + g.size / 4;
    const float y = g.icon_y + (odd ? g.span_height : 0) + g.size / 4;
    // The row depends on the length too: index 3 with 2 cells takes row 4, whose top is at 272
    // texels.
    const float vt = float(uint64_t(g.icon_index) + k - 1) * kDashCell / kDashAtlasHeight;
    return quad_item(std::move(texture), x, y, g.icon_size * float(k), g.size, 0, vt,
                     kDashCell * float(k) / kDashAtlasWidth, vt + kDashStripHeight, colour);
}

void draw_message_layers(Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& out) {
    if (game.assets->variant == 1 && game.ui_hides_message_window) return;
    Frame f;
    f.second = game.second_title();
    f.a = game.message_layers_hidden ? 0.0f : game.message.window_alpha;
    f.q = 1.0f - game.message.window_fade;
    // Window frames and text stay invisible until the window is half faded in: at alpha 1 a fade
    // of 0.25 gives q = 0.75, t = 0.5 and g = 0.25. Since t already holds a, a product of both
    // counts the alpha twice.
    f.t = std::clamp(2.0f * (f.q - 0.5f), 0.0f, 1.0f) * f.a;
    f.g = game.var(var_names::kWindowClosed) != 0 ? 0.0f : f.t * f.t;
    f.style = game.window_style();
    f.wide = f.style >= kFirstFramedStyle;
    f.shake = game.shake.offset;
    f.second_offset = game.second_window_offset();
    f.outline_all = settings::outline_text(game.settings) && (!f.second || f.style < kFirstFramedStyle);
    f.source = game.window_style_source();
    if (!(f.a > 0)) {
        // A hidden window still runs the choice menu, at alpha 0.
        game.layout_choice_menu(renderer, out, f.a);
        append_choice_and_teatime_layers(game, renderer, out);
        return;
    }

    draw_frames(game, f, out);
    game.layout_choice_menu(renderer, out, f.a);
    const LineTables& tables = line_tables(game, f);
    warm_glyph_cache(game, renderer, f, tables);
    std::vector<PendingDash>& dashes = game.message_layer_scratch.dashes;
    // The vector lives on between frames to reuse its memory, so the last frame's dashes have to
    // go first.
    dashes.clear();
    draw_text(game, renderer, f, tables, out, dashes);
    for (const PendingDash& dash : dashes)
        if (auto item = game.dash_piece_item(dash, true, dash.revealed,
                                             {dash.colour[0], dash.colour[1], dash.colour[2], dash.alpha},
                                             uint8_t(f.outline_all ? 1 : 0)))
            out.push_back(std::move(*item));
    draw_click_icon(game, f, out);
    append_choice_and_teatime_layers(game, renderer, out);
}

std::vector<render::DrawItem> draw_message_layers(Game& game, render::Renderer& renderer) {
    std::vector<render::DrawItem> out;
    draw_message_layers(game, renderer, out);
    return out;
}

}  // namespace ostrel::game
