// The first title's title screen: background, logo with its particles, the menu items
// and the notice box.
#include "ui/core/draw_parts.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_items.hpp"
#include "ui/title/draw_title.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "assets/asset_store.hpp"
#include "base/numeric.hpp"
#include "game/model/sprite_quads.hpp"
#include "game/screen_face.hpp"
#include "globals/language_variant.hpp"
#include "linebreak/text_globals.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "text/text_rules.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {
namespace {

using render::BlendMode;

// The 640x448 layout's rows on the 1080-line canvas.
constexpr float kRowScale = 2.4107144f;
// In layout rows; times kRowScale it is 56 canvas pixels.
constexpr float kItemStep = 23.22963f;
// The first item's row for a menu of four or five, at canvas y 753 and 720, so the longer menu
// starts higher.
constexpr float kItemTopFour = 312.35553f, kItemTopFive = 298.666656f;
constexpr float kItemX = 816;
// Cells of an item's label: plain, focused, then pressed, side by side.
constexpr float kFocusedCell = 312, kPressedCell = 624;

// The list kind of the title menu in the press flash and the focus highlight.
constexpr int64_t kTitleMenuList = PressFlash::kTitleMenu;

constexpr float kEmberCell = 80;  // the "kirakira" image's one cell
constexpr uint64_t kNoticeMessage = 239;

// The background G002 picks: 5 is the one value past 4 with a picture of its own.
std::string_view background_name(int32_t g002) {
    static constexpr std::string_view kNames[] = {"title_bg1", "title_bg2", "title_bg3", "title_bg4"};
    // Values 2 and 3 share the third picture, and 1 and 4 the second.
    static constexpr size_t kByValue[] = {0, 1, 2, 2, 1};
    // Tested before the clamp, which would turn 5 into 4. Other values out of range take the
    // nearest end: -1 shows the first picture, 9 the second.
    if (g002 == 5) return kNames[3];
    return kNames[kByValue[std::clamp(g002, 0, 4)]];
}

// The logo's three horizontal bands: destination (x, y, w, h) and source (x, y, w, h).
struct LogoBand {
    float x, y, w, h;
    PartSource source;
};
// The logo is cut into bands so that each can fade with its own alpha. In each set the bands join
// without a gap in source and destination: 285 + 285 + 78 rows, or 1 + 329 + 110.
constexpr LogoBand kLogoBands[2][3] = {
    {{680, 72, 560, 285, {true, 0, 0, 560, 285}},
     {680, 357, 560, 285, {true, 0, 285, 560, 285}},
     {680, 642, 560, 78, {true, 0, 570, 560, 78}}},
    // The English logo is one wide band: its first band is a single texel.
    {{35, 222, 1, 1, {true, 0, 0, 1, 1}},
     {35, 223, 1850, 329, {true, 0, 1, 1850, 329}},
     {35, 552, 1850, 110, {true, 0, 330, 1850, 110}}},
};

// Takes edges, not a width and height; the colour tints the white texture into a solid fill.
render::DrawItem white_rect(const render::Renderer& renderer, float left, float top, float right, float bottom,
                            render::Color colour) {
    return game::sprite_quad(renderer.white(), {left, top, right, bottom}, {0, 0, 1, 1}, colour);
}

}  // namespace

void ember_quads(const EmberField& embers, std::vector<fx::ParticleQuad>& out) {
    out.clear();
    for (const Ember& e : embers.particles) {
        // Whole frames of age; the flicker below reads a bit of this number.
        const int32_t n = trunc_sat<int32_t>(e.age);
        float k = 1.0f, f = 1.0f;
        // Growing in takes precedence, so an ember younger than 60 frames does not flicker even if
        // its life is about to end. At age 30 it has half its size.
        if (n < 60) {
            k = e.age / 60.0f;
        } else if (const float r = e.life - e.age; !(r > 59.0f)) {
            // The size follows the frames left, 30 of them giving one half, and the max keeps it
            // from turning negative once age passes life. Bit 1 of the age dims two frames, then
            // leaves two at full alpha.
            k = std::max(r, 0.0f) / 60.0f;
            f = (n & 2) == 0 ? 0.7f : 1.0f;
        }
        const float side = kEmberCell * k * e.size;
        // Positions are doubled to reach canvas pixels, while the side is already in them; the
        // field's strength scales the alpha of every ember.
        out.push_back(fx::ParticleQuad{{0, 0, kEmberCell, kEmberCell},
                                       {2.0f * e.x, 2.0f * e.y},
                                       {side, side},
                                       f * e.alpha * embers.strength,
                                       false});
    }
}

void TitleScreen::draw_title_particles(Ui& ui, std::vector<render::DrawItem>& items, float opacity) {
    // Written as a negated comparison so that a NaN opacity also draws nothing.
    if (!(opacity > 0.0f) || ui.part_table.empty()) return;
    const auto* atlas = ui.part_table.find("logoparticle_all");
    if (atlas == nullptr || !*atlas) return;
    const render::GpuTexture& t = **atlas;
    // A texture reporting a zero size would divide by zero below, so 1 stands in for it.
    const float tw = t.width != 0 ? float(t.width) : 1.0f;
    const float th = t.height != 0 ? float(t.height) : 1.0f;
    // The logo's lower edge: the particles never cross below it.
    const float bottom = text::is_english() ? 519.0f : 680.0f;
    const render::Quad clip{{{0, 0}, {1920, 0}, {1920, bottom}, {0, bottom}}};

    // The list is a member whose storage is reused; it must be emptied here or the last frame's
    // quads could be drawn again.
    title_quads.clear();
    fx::fx_build_particles(title_particles.sparkles, title_particles.pieces, opacity, title_quads);
    for (const fx::ParticleQuad& q : title_quads) {
        float u0 = q.src[0] / tw, u1 = (q.src[0] + q.src[2]) / tw;
        // Swapping the two u coordinates flips the picture left to right without moving the quad.
        if (q.mirrored) std::swap(u0, u1);
        const float v0 = q.src[1] / th, v1 = (q.src[1] + q.src[3]) / th;
        render::DrawItem& item = items.emplace_back(game::sprite_quad(
            *atlas, {q.pos[0], q.pos[1], q.pos[0] + q.size[0], q.pos[1] + q.size[1]}, {u0, v0, u1, v1},
            {1, 1, 1, q.alpha}));
        item.clip = clip;
    }
}

// Draws back to front: background, particles, logo, menu or start prompt, notice, exit fade, then
// any menu opened above. The order decides what the fade covers.
void TitleScreen::draw_title_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                    std::vector<render::DrawItem>& items) {
    // The second title draws its own title screen.
    if (game::second_title(game)) return;
    // The asset language places the logo and the glow, while the particle clip and the notice ask
    // text::is_english() instead.
    const bool english_assets = game::asset_store(game).language == kLanguageEnglish;
    const float a = ui.title.logo_hidden ? 0.0f : ui.title.logo_alpha;
    // Staggered, the bands take a, a squared and a cubed: at 0.5 they show at 0.5, 0.25 and 0.125,
    // so the logo appears from the top down. The menu items use p too and arrive with the last
    // band.
    const float p = ui.title.logo_staggered ? a * a * a : a;

    if (ui.title.press_start) {
        // A zoomed, off-centre view of the first background.
        draw_part(ui, items, "title_bg0", -294.9f, -86.8f, 2509.8f, 1190.04f);
    } else if (!(game::movie_player(game) && game::movie_player(game)->frame_shown)) {
        draw_part(ui, items, background_name(game::var(game, "G002")), 0, 0, 1920, 1080);
    }

    draw_title_particles(ui, items, p);

    // The middle band's share; unstaggered, all three bands have the same alpha.
    const float middle = ui.title.logo_staggered ? a * a : a;
    const float band_alpha[3] = {a, middle, p};
    for (size_t i = 0; i < 3; ++i) {
        const LogoBand& b = kLogoBands[english_assets ? 1 : 0][i];
        draw_part_faded(ui, items, "title_titlelog", b.x, b.y, b.w, b.h, b.source, band_alpha[i], BlendMode::Alpha);
    }

    if (ui.title.press_start) {
        // A triangle wave: up from 0 to 1 in a second, back down in the next.
        const float u = ui.title.press_clock / 60.0f;
        // The trunc removes whole two-second periods. A clock of 90 gives u = 1.5 and a blink of
        // 0.5; 60 gives the peak of 1.
        const float blink = 1.0f - std::fabs(u - 2.0f * std::trunc(u / 2.0f) - 1.0f);
        draw_part_faded(ui, items, "press_start", 724, 823.17f, 472, 88, {}, blink, BlendMode::Alpha);
    } else {
        const float lumi_y = english_assets ? 391.0f : 552.0f;
        draw_part_faded(ui, items, "titlemenu_lumi", 720, lumi_y, 488, 256, {}, ui.title.menu_alpha * p,
                        BlendMode::Add);
        title_menu_items(ui, title_items);
        // Any count other than four uses the five-item top.
        const float top = title_items.size() == 4 ? kItemTopFour : kItemTopFive;
        for (size_t k = 0; k < title_items.size(); ++k) {
            const TitleMenuItem& item = title_items[k];
            // The offset is added to the label's source x, and the pressed cell wins when the item
            // is also focused.
            float shift = 0.0f;
            if (ui.press_flash.list == kTitleMenuList && ui.press_flash.index == k && ui.press_flash.frames > 0)
                shift = kPressedCell;
            else if (ui.focus.present && ui.focus.index == k)
                shift = kFocusedCell;
            // In a menu of four, the item at k = 1 lands at y 809, 56 below the first.
            const float y = (kItemStep * float(k) + top) * kRowScale;
            const size_t start = items.size();
            draw_part_faded(ui, items, item.label_part, kItemX, y, item.source_width, item.source_height,
                            {true, item.source_x + shift, item.source_y, item.source_width, item.source_height}, p,
                            BlendMode::Alpha);
            const bool lit = ui.focus_highlight.list == kTitleMenuList && ui.focus_highlight.index == k;
            push_additive_copies(items, start, items.size(), lit ? ui.focus_highlight.glow : 0.0f);
        }
    }

    draw_part(ui, items, "titlemenu_(c)halvery", 872, 1008, 184, 64);
    draw_title_notice(ui, game, renderer, items);

    if (ui.title.exit_fading && ui.title.exit_fade > 0.0f)
        items.push_back(white_rect(renderer, 0, 0, 1920, 1080, {0, 0, 0, std::min(ui.title.exit_fade, 1.0f)}));

    // A menu opened over the title is drawn on top.
    draw_menu_background(ui, game, renderer, items);
}

void TitleScreen::draw_title_notice(Ui& ui, game::Game& game, render::Renderer& renderer,
                                    std::vector<render::DrawItem>& items) {
    const EndingsNotice& notice = ui.update_state.endings_notice;
    // step_endings_notice sets the state to 1 while the notice is up and to 0 when it ends or the
    // title is left.
    if (notice.state != 1) return;
    const bool english_text = text::is_english();
    const float o = notice.offset, alpha = notice.alpha;
    const float left = english_text ? 710.0f : 770.0f;  // twice 355 or 385
    // The offset is in half-canvas units: 60 puts the box at y 1080, just below the canvas, and 0
    // at its resting place, 960.
    const float top = 2.0f * (480.0f + o);
    items.push_back(white_rect(renderer, left, top, 1880, top + 75, {0.19216f, 0.24706f, 0.58039f, 0.50196f * alpha}));
    // Inset by one pixel on each side, so the blue rectangle beneath shows as a thin border.
    items.push_back(white_rect(renderer, left + 1, top + 1, 1879, top + 74, {0, 0, 0, 0.75294f * alpha}));

    // The list is fetched on first need and kept in ui.notice for later frames.
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    // The size check must precede the indexing below. With a short list or no font, the box stays
    // up without its text.
    if (ui.notice.system_messages.size() <= kNoticeMessage) return;
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr) return;
    const float size = 25.2f;
    const float line = english_text ? 0.9f : 1.0f;
    const float x = english_text ? 742.0f : 802.0f;
    const float y = 2.0f * (o + 490.0f) + line * text_scale() * 1.156f * size;
    text::draw_text(*font, renderer, items, ui.notice.system_messages[kNoticeMessage], {size, size}, 0.0f, x, y,
                    {1, 1, 1, alpha}, false, 0, english_text, ui.draw_cache.text_scratch);
}

}  // namespace ostrel::ui
