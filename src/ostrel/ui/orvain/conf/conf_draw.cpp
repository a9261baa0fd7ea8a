// The configuration page's drawing: the frame and tab buttons at the page's fade, the
// tab's content moved and faded as one during tab changes and drags, the control help
// and the help bubble.
#include <algorithm>
#include <array>
#include <optional>

#include "assets/asset_store.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"
#include "ui/orvain/control_help.hpp"
#include "ui/orvain/objs.hpp"

namespace ostrel::ui {
namespace {

// Parts (CONF_PARTS, and the window's frame 51 of DISP_PARTS).
constexpr uint32_t kConfDrawFramePart = 51, kRowHighlight = 494, kPanel = 495, kRowLine = 496, kSliderEnds = 499,
                   kOverlay = 500, kTab0Labels = 501, kTrack = 502, kTrackCap = 503, kLanguageFrame = 509,
                   kTab2SliderEnds = 510, kLanguageNames = 511, kTab2Labels = 512, kTab3Labels = 514,
                   kControlsPicture = 515;
// The layout is 640 units wide and the canvas 1920, so one unit is 3 canvas pixels.
constexpr float kConfDrawLayoutToCanvasX = 1920.0f / 640.0f;
constexpr float kConfDrawRowScale = 0.41481f;
// The same places as in conf_table.cpp, which sets the buttons up; keep the two lists equal.
constexpr std::array<float, 5> kTabButtonX{49, 157.67f, 266.33f, 375, 483.67f};
constexpr float kTabButtonY = 31.526f;
constexpr std::array<float, 2> kLanguagePos{308, 219.02f};
// Must match kLanguage and kFirstVolume in conf_apply.cpp.
constexpr uint32_t kLanguageOffset = 36, kConfDrawFirstVolume = 118;

// Holds references only, so the registry and the item list must outlive it. The item list decides
// whether a part moves with the content or stays with the frame.
struct Painter {
    const OrvainPartRegistry& registry;
    std::vector<render::DrawItem>& items;
    OrvainDrawContext ctx{};

    // An id the registry does not know draws nothing. Without a source the choice of area is left
    // to orvain_draw_part.
    void part(uint32_t id, float x, float y, std::optional<OrvainSource> source = std::nullopt) {
        if (const auto* texture = registry.texture_by_id(id))
            orvain_draw_part(ctx, items, *texture, kSpritePartScale, source, x, y);
    }
};

// Rows are 88 sheet pixels apart, about 36.5 layout units: base 174 gives 72.18 for row 0 and
// 108.68 for row 1.
float row_y(int32_t n, float base) { return (88.0f * float(n) + base) * kConfDrawRowScale; }

// The language the names sheet shows: the block's, or the edition's default when the
// block's is out of range.
int32_t shown_language(const Ui& ui, const game::Game& game) {
    const int32_t b = conf_block_read(ui, kLanguageOffset);
    // The sign is tested before the cast, which would make a negative value huge.
    if (b < 0 || uint64_t(b) >= game::asset_store(game).language_count)
        return int32_t(default_language_for_variant(game::asset_store(game).variant));
    return b;
}

// The panel, the rows' lines and labels, the tab's own pictures and the slider ends.
void conf_draw_rows(const Ui& ui, const game::Game& game, Painter& p, int32_t t) {
    const OrvainConf& c = ui.orvain->conf;
    p.part(kPanel, 17, 53.096f);
    // The reset row has no line: tabs 0 and 2 have seven rows but six lines, tab 3 four rows but
    // three. With no lines on tabs 1 and 4, the label sheet picked below goes unused there.
    const int32_t lines = t == 0 || t == 2 ? 6 : t == 3 ? 3 : 0;
    const uint32_t labels = t == 0 ? kTab0Labels : t == 2 ? kTab2Labels : kTab3Labels;
    for (int32_t n = 0; n < lines; ++n) {
        if (n == c.highlight_row) p.part(kRowHighlight, 37, row_y(n, 174), OrvainSource{0, 14, 1752, 104});
        p.part(kRowLine, 30.667f, row_y(n, 263));
    }
    for (int32_t n = 0; n < lines; ++n) {
        // One label cell is passed over on two tabs: row 4 of tab 0 takes cell 5 (y 440 to 496),
        // row 2 of tab 3 takes cell 3.
        const int32_t k = n + ((t == 0 && n > 3) || (t == 3 && n > 1) ? 1 : 0);
        const float y0 = 88.0f * float(k);
        p.part(labels, 37.333f, row_y(n, 192), OrvainSource{0, y0, 416, y0 + 56});
    }
    if (t == 4) p.part(kControlsPicture, 0, 0);
    if (t == 2) {
        const bool focused = c.highlight_row == 4;
        p.part(kLanguageFrame, kLanguagePos[0], kLanguagePos[1],
               focused ? OrvainSource{0, 0, 552, 88} : OrvainSource{0, 88, 552, 176});
        // The names are stacked 88 pixels apart, so language 2 is cut from y 176 to 264.
        const float b = 88.0f * float(shown_language(ui, game));
        p.part(kLanguageNames, kLanguagePos[0], kLanguagePos[1], OrvainSource{0, b, 552, b + 88});
    }
    if (t == 1) {
        for (int32_t ch = 0; ch < OrvainConf::kChannels; ++ch) {
            // Positions alternate toggle and knob, so the knob's is the odd one: channel 7 is row
            // 2, position 3.
            const auto& at = conf_rows(1)[size_t(ch / 3)].positions[size_t(2 * (ch % 3) + 1)];
            const bool grabbed = c.dragging && c.grabbed_channel == ch;
            p.part(kTrack, at[0], at[1], grabbed ? OrvainSource{0, 0, 307, 32} : OrvainSource{0, 32, 307, 64});
            p.part(kTrackCap, at[0] + 5.6667f, at[1] - 16.593f);
        }
    }
    const auto rows = conf_rows(t);
    for (size_t n = 0; n < rows.size(); ++n) {
        if (rows[n].kind != kConfSlider) continue;
        const float y = 82.963f + 36.504f * float(n);
        const float y0 = int32_t(n) == c.highlight_row ? 0.0f : 44.0f;
        // The first two sliders of tab 2 have end labels of their own; the other sliders share one
        // sheet.
        const uint32_t ends = t == 2 && n < 2 ? kTab2SliderEnds : kSliderEnds;
        p.part(ends, 213.33f, y, OrvainSource{0, y0, 120, y0 + 40});
        p.part(ends, 546.67f, y, OrvainSource{124, y0, 244, y0 + 40});
    }
}

// The tab's option objects at their places, the knobs by their values, then drawn.
void draw_options(Ui& ui, Painter& p, int32_t t) {
    // Positions are written into the shared objects on each draw, so a knob follows its value
    // without anyone moving it.
    OrvainConf& c = ui.orvain->conf;
    auto& objects = ui.orvain->objects.objects;
    const auto rows = conf_rows(t);
    for (size_t r = 0; r < rows.size(); ++r) {
        const ConfRow& row = rows[r];
        for (int32_t k = 0; k < row.count; ++k) {
            OrvainUiObject& o = objects[size_t(row.objects[size_t(k)])];
            if (!o.sprites) continue;
            const auto [x, y] = row.positions[size_t(k)];
            o.alpha = 1;
            if (row.kind == kConfSlider && k == 0) {
                // The full range covers 278 units: 0 adds nothing, 127 adds about 138.5 and 255
                // adds 278.
                o.pos = {x + 10.333f + float(c.slider_value[size_t(t)][r]) * 278 / 255, y + 6.637f};
            } else if (row.kind == kConfSound && k % 2 == 1) {
                const int32_t ch = 3 * int32_t(r) + k / 2;
                // Taken from the block and not from channel_volume. Volume 50 moves the knob 41.33
                // units, half of its 82.667.
                const float w = float(conf_block_read(ui, kConfDrawFirstVolume + 2 * uint32_t(ch)));
                o.pos = {x + w * 82.667f / 100, y + 6.637f};
            } else {
                o.pos = {x, y};
            }
        }
    }
    OrvainDrawContext objects_ctx;
    objects_ctx.part_scale = {1, 1};
    // A tab's objects carry group tab + 4, as conf_table.cpp assigns them, so only this tab's are
    // drawn.
    orvain_objects_draw_matching(ui.orvain->objects, objects_ctx, uint8_t(t + 4), p.items, p.registry);
}

// How far the content moves right (layout units) and its alpha factor.
std::array<float, 2> content_motion(const OrvainConf& c) {
    const float a = c.content_alpha;
    // A fade without movement: full from 0.7 up, then falling to 0, as 1.4286 is 1 / 0.7. At 0.35
    // the factor is about 0.5.
    if (c.state == 2 || c.state == 8) return {0, a > 0.7f ? 1 : 1 - std::min(1.0f, (0.7f - a) * 1.4286f)};
    if (c.state == 4 || c.state == 5) {
        // The two states move to opposite sides for the same direction. The offset shrinks with
        // the square of what is left: at alpha 0.5 it is 0.25 * 300 = 75 units, at alpha 1 it is
        // 0.
        const float flip = c.state == 4 ? -c.flip_direction : c.flip_direction;
        const float rest = 1 - std::min(a, 1.0f);
        return {rest * rest * -300 * flip, a};
    }
    // A drag moves the content a fortieth of drag_x, so 400 gives 10 units, and not at all while
    // something is grabbed.
    return {c.grab_count > 0 ? 0 : 0.025f * float(c.drag_x), 1};
}

}  // namespace

void OrvainConf::draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    OrvainConf& c = ui.orvain->conf;
    if (!c.page_active) return;
    const OrvainPartRegistry& registry = ui.orvain->registry;
    const float f = c.fade, a = c.content_alpha;
    // Clamped because the tab picks the object group and the rows below.
    const int32_t t = std::clamp(c.tab, 0, kTabs - 1);

    if (f > 0) {
        Painter frame{registry, items};
        frame.ctx.tint = {1, 1, 1, f};
        frame.part(kConfDrawFramePart, 0, 0);
        for (int32_t k = 0; k < kTabs; ++k) {
            OrvainUiObject& button = ui.orvain->objects.objects[size_t(kConfTabButton0 + k)];
            if (!button.sprites) continue;
            button.pos = {kTabButtonX[size_t(k)], kTabButtonY};
            button.alpha = f;
        }
        OrvainDrawContext objects_ctx;
        objects_ctx.part_scale = {1, 1};
        orvain_objects_draw_matching(ui.orvain->objects, objects_ctx, kConfTabGroup, items, registry);
    }

    if (a > 0) {
        // The content goes to a list of its own so that the shift and fade below touch nothing
        // already in items. The list is kept between draws and must be emptied first.
        c.content_items.clear();
        Painter content{registry, c.content_items};
        conf_draw_rows(ui, game, content, t);
        draw_options(ui, content, t);
        const auto [dx, m] = content_motion(c);
        for (render::DrawItem& item : c.content_items) {
            // The items are already in canvas pixels, so the layout offset is scaled here: 75
            // units become 225 pixels.
            for (auto& corner : item.corners) corner[0] += dx * kConfDrawLayoutToCanvasX;
            item.color[3] *= m;
        }
        items.insert(items.end(), c.content_items.begin(), c.content_items.end());
    }

    if (f > 0) {
        // The overlay lags behind the frame's fade: at 0.35 it has about half its strength, and
        // from 0.7 on it is full.
        const float u = f > 0.7f ? 0 : (0.7f - f) * 1.4286f;
        if (u < 1) {
            Painter overlay{registry, items};
            overlay.ctx.tint = {1, 1, 1, 1 - u};
            overlay.part(kOverlay, 0, 0);
            orvain_draw_control_help(ui, items, overlay.ctx, t == 4 ? 1 : 2);
        }
    }
    // Added last and outside the fade tests, so it comes after everything else on the page.
    orvain_draw_help_bubble(ui, game, renderer, items);
}

}  // namespace ostrel::ui
