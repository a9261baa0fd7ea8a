// Hover hints: which item has one, the hover record that fades it in, and its panel.
#include "ui/core/draw_parts.hpp"
#include "ui/core/hover_hint.hpp"

#include <algorithm>
#include <cmath>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/model/config_state.hpp"

namespace ostrel::ui {
namespace {

constexpr uint8_t kPanelOpen = 2;
constexpr uint32_t kPlacementLeftOrBelow = 0x120;  // the menu's tab column
constexpr uint32_t kPlacementRightBelow = 0x320;   // the mode panel and configuration header

// The mode panel's eight buttons: the message of each button in each title.
constexpr uint64_t kPanelMessages[2][8] = {{169, 171, 173, 172, 170, 174, 175, 176},
                                           {145, 147, 149, 148, 146, 150, 151, 152}};
constexpr std::array<float, 4> kPanelTargets[2] = {{4, -10, 70, 36}, {5, -4, 70, 35}};

// The in-game menu's tab column: save, load, configuration, backlog, flowchart.
constexpr uint64_t kTabMessages[] = {161, 162, 163, 168, 166};
constexpr std::array<float, 4> kTabTarget{0, 0, 74, 29};

// The configuration header: the three page tabs and the reset button.
constexpr uint64_t kPageTabMessages[] = {140, 1, 158};
constexpr uint64_t kResetMessage = 159;
constexpr std::array<float, 4> kPageTabTarget{0, 4, 64, 29};
constexpr std::array<float, 4> kResetTarget{0, 0, 96, 29};

// The panel's text: glyph size and the outline value of the UI text.
constexpr text::TextSizePair kGlyphSize{19.5f, 22.2f};
constexpr float kOutlineGap = 4.0f;
constexpr float kOutlineOffset = 1.5f;
constexpr float kPanelAlpha = 0.7f, kOutlineAlpha = 0.6f;
// Fade steps per title frame: a settled hint reaches full strength in 20 frames.
constexpr float kHoverHintFadeStep = 0.05f;
// Layout units: 640x448; the text box keeps to the left of x 624.
constexpr int64_t kHoverHintLayoutWidth = 640, kHoverHintLayoutHeight = 448;
constexpr float kRightLimit = 624;

HoverHint tab_hint(uint64_t menu_tab) {
    OSTREL_CHECK(menu_tab < std::size(kTabMessages), "menu tab {}", menu_tab);
    return {true, kTabTarget, kTabMessages[menu_tab], {26.667f, 43.556f + 31.111f * float(menu_tab)},
            kPlacementLeftOrBelow};
}

HoverHint config_hint(const ConfigControl& c) {
    HoverHint h{true, kResetTarget, kResetMessage, {c.x / 3.0f, c.y * 448.0f / 1080.0f}, kPlacementRightBelow};
    if (c.kind == ConfigControl::PageTab) {
        OSTREL_CHECK(c.index < std::size(kPageTabMessages), "configuration tab {}", c.index);
        h.message = kPageTabMessages[c.index];
        h.target = kPageTabTarget;
    }
    return h;
}

std::array<float, 2> rounded(std::array<float, 2> anchor) { return {std::round(anchor[0]), std::round(anchor[1])}; }

int64_t whole(float v) { return trunc_sat<int32_t>(v); }

}  // namespace

HoverHint hover_hint(const Ui& ui) {
    if (ui.screen.is<Screen::Game>()) {
        if (ui.mode_panel_state != kPanelOpen) return {};
        if (ui.closing_dialog.screen && ui.closing_dialog.anim[0] > 0.0f) return {};
        if (!ui.panel_hover && !ui.panel_cursor) return {};
        const uint64_t k = ui.panel_hover ? *ui.panel_hover : *ui.panel_cursor;
        OSTREL_CHECK(k < 8, "mode panel button {}", k);
        const size_t title = is_second_title() ? 1 : 0;
        const float p = ui.mode_panel_progress;
        // The top of the button row, sliding in with the panel.
        const std::array<float, 2> anchor{float(k) * 73.667f + 25.333f, (p - 2.0f) * (-43.14f * p) - 43.14f + 6.637f};
        return {true, kPanelTargets[title], kPanelMessages[title][k], anchor, kPlacementRightBelow};
    }
    if (ui.screen.is<Screen::Menu>()) return ui.focus.present ? tab_hint(ui.menu_tab) : HoverHint{};
    if (ui.screen.is<Screen::SaveLoad>()) return ui.menu_tab_mode ? tab_hint(ui.menu_tab) : HoverHint{};
    if (ui.screen.is<Screen::Config>()) {
        if (ui.menu_tab_mode) return tab_hint(ui.menu_tab);
        // Only the header has hints; it heads every page's control list.
        if (ui.focus.present) {
            if (ui.focus.index >= ConfigControl::kHeaderControls) return {};
            return config_hint(config_header_control(ui.focus.index));
        }
        if (config_page(ui) >= ConfigPaging::kPages) return {};
        return config_hint(config_header_control(config_page(ui)));
    }
    return {};
}

void step_hover_record(Ui& ui, const game::Game&, float tf) {
    const HoverHint h = hover_hint(ui);
    if (!h.present) {
        if (ui.hover_record.set) ui.hover_record = {};
        return;
    }
    const std::array<float, 2> anchor = rounded(h.anchor);
    if (!ui.hover_record.set || ui.hover_record.message != h.message || ui.hover_record.anchor != anchor)
        ui.hover_record = {true, h.message, anchor, 0.0f};
    ui.hover_record.fade = std::min(ui.hover_record.fade + kHoverHintFadeStep * tf, 1.0f);
}

void draw_hover_hint(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    const HoverHint h = hover_hint(ui);
    if (!h.present || !ui.hover_record.set) return;
    if (ui.hover_record.message != h.message || ui.hover_record.anchor != rounded(h.anchor)) return;
    const float alpha = ui.hover_record.fade * ui.screen_fade;
    if (!(alpha > 0.0f) || ui.is_input_blocked() || ui.notice.state != Notice::kOff) return;
    draw_mode_help_panel(ui, game, renderer, items, h.message, h.anchor, alpha, h.target, h.placement);
}

void draw_mode_help_panel(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                          uint64_t message, std::array<float, 2> anchor, float level, std::array<float, 4> target,
                          uint32_t placement) {
    if (!(level > 0.0f)) return;
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    if (message >= ui.notice.system_messages.size() || ui.notice.system_messages[message].empty()) return;
    const std::string& text = ui.notice.system_messages[message];
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr) return;

    // The width of the text, measured once while the same message shows, the way it is
    // drawn: English by the font's advances with a whole gap after every character.
    const bool english = game::english_text(game);
    HoverPanelWidth& measured = ui.hover_panel_width;
    const float scale = text_scale();
    if (!measured.valid || measured.font != font || measured.language != game::asset_store(game).language ||
        measured.message != message || measured.scale != scale)
        measured = {true, font, game::asset_store(game).language, message, scale,
                    text::text_width_proportional(*font, text, kGlyphSize, english, kOutlineGap)};
    const float L = measured.width / 3.0f;
    const float w = float(whole(L) + 6);

    // The item's rectangle in whole layout units.
    const int64_t X = whole(anchor[0]), Y = whole(anchor[1]);
    const int64_t G = X + whole(target[0]), E = Y + whole(target[1]);
    const int64_t I = X + whole(target[2]), H = Y + whole(target[3]);

    // The quadrant the panel takes: 0 left and above, 1 left and below, 2 right and
    // below, 3 right and above; away from the canvas edge the item is nearest.
    uint32_t q = G + I < kHoverHintLayoutWidth ? (E + H < kHoverHintLayoutHeight ? 2 : 3) : (E + H < kHoverHintLayoutHeight ? 1 : 0);
    if (placement & HoverHint::kBelow) q = std::array<uint32_t, 4>{1, 1, 2, 2}[q];
    if (placement & HoverHint::kRight) q = std::array<uint32_t, 4>{3, 2, 2, 3}[q];
    const bool left = q <= 1, below = q == 1 || q == 2;
    const float ox = left ? -6.0f : 6.0f;
    const float oy = below ? 6.0f : -6.0f;

    // A point a quarter inside the item from the corner the panel starts at.
    float px = float(left ? (3 * G + I) / 4 - X : (3 * I + G) / 4 - X);
    const float py = float(below ? (3 * H + E) / 4 - Y : (3 * E + H) / 4 - Y);
    if (!left && anchor[0] + px + L + 3.0f > kRightLimit) px = kRightLimit - anchor[0] - L - 3.0f - ox;

    float bx = anchor[0] + px + ox;
    if (left) bx = std::max(bx - w, 0.0f);
    float by = anchor[1] + py + oy;
    if (!below) by = by - 13.0f;

    const bool second = game::second_title(game);
    if (const auto* part = ui.part_table.find("mode_help"); part != nullptr && *part) {
        const float W = float((*part)->width), Hp = float((*part)->height);
        const float f = second ? 0.41625f : 0.41489f;
        const float x0 = (bx - 20.0f) * 3.0f;
        const float y0 = by * 1080.0f / 448.0f;
        const float width = 3.0f * W * (w + 40.0f) / 640.0f;
        const float height = Hp * f * 1080.0f / 448.0f;
        draw_part_faded(ui, items, "mode_help", x0, y0, width, height, {}, kPanelAlpha * level,
                        render::BlendMode::Alpha);
    }

    const float d = second ? 0.0f : 3.0f;
    const float k = english ? 0.9f : 1.0f;
    const float x = (bx + 2.0f) * 3.0f;
    const float y = (by + d) * 1080.0f / 448.0f + k * scale * 1.156f * 22.2f;
    const render::Color outline{0, 0, 0, kOutlineAlpha * level};
    const std::array<float, 2> offsets[] = {
        {-kOutlineOffset, 0}, {kOutlineOffset, 0}, {0, -kOutlineOffset}, {0, kOutlineOffset}};
    for (const auto& [dx, dy] : offsets)
        text::draw_text(*font, renderer, items, text, kGlyphSize, kOutlineGap, x + dx, y + dy, outline, false, 0,
                        english, ui.draw_cache.text_scratch);
    text::draw_text(*font, renderer, items, text, kGlyphSize, kOutlineGap, x, y, {1, 1, 1, level}, false, 0, english,
                    ui.draw_cache.text_scratch);
}

}  // namespace ostrel::ui
