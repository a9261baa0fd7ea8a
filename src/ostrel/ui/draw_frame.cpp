// The screens' drawing frame: the overlay's order of layers, the dispatch over the
// current screen with the screen underneath, and the layers above every screen.
#include <algorithm>
#include <array>
#include <cmath>

#include "assets/asset_store.hpp"
#include "base/error.hpp"
#include "base/numeric.hpp"
#include "game/model/screen_overlays.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/hover_hint.hpp"
#include "ui/core/menu_backdrop.hpp"
#include "ui/core/screen_text.hpp"
#include "ui/core/second_title_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/draw_items.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/draw_gallery.hpp"
#include "ui/flowchart/flowchart_screen.hpp"
#include "ui/input/ripples.hpp"
#include "ui/menu/menu_screen.hpp"
#include "ui/save_load/save_load_screen.hpp"
#include "ui/mode/mode_panel.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/title/draw_confirm.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kDrawFrameCanvasW = 1920, kDrawFrameCanvasH = 1080;
constexpr float kDialogW = 824, kDialogH = 416;
constexpr float kDrawFrameEnglishTextScale = 0.9f;
constexpr char kDrawFrameLineBreak = '^';

// In-game dialog.
constexpr uint32_t kDialogFromVariable = 1, kDialogFixed = 2;
// Added to the variable's value: 3 shows message 1448.
constexpr int64_t kDialogMessageBase = 1445;
constexpr uint64_t kDialogFixedMessage = 216;
constexpr std::string_view kDialogMessageVariable = "F027";
constexpr float kDialogButtonY = 575.0036f, kDialogYesX = 723, kDialogNoX = 981;
constexpr float kDialogButtonW = 216, kDialogButtonH = 56;

// Status badge: (sx, sy) at the key frames 0..9.
constexpr std::array<std::array<float, 2>, 10> kBadgeKeys = {{
    {0, 1.4f}, {0.2f, 1.23f}, {0.6f, 1.0f}, {1.2f, 0.8f}, {1.15f, 0.9f},
    {1.1f, 0.98f}, {1.03f, 1.06f}, {1.02f, 1.04f}, {1, 1}, {1, 1},
}};
// Top texel row of the first title's badge, indexed by the badge kind.
constexpr std::array<float, 4> kBadgeRows = {200, 72, 8, 136};

constexpr float kNoticeTextTop = 515.8f, kNoticeLineGap = 4;
constexpr float kDrawFrameHelpBarDrop = 25;
constexpr uint64_t kHelpSets = 12;


// A part of `w` x `h` centred on the canvas, with its alpha.
void draw_centred(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view part, float w, float h,
                  float alpha) {
    draw_part_faded(ui, items, part, (kDrawFrameCanvasW - w) / 2, (kDrawFrameCanvasH - h) / 2, w, h, {}, alpha,
                    render::BlendMode::Alpha);
}

// The comparison is exact: a channel of 0.999 is not white.
bool draw_frame_is_white(const std::array<float, 3>& colour) { return colour == std::array<float, 3>{1, 1, 1}; }

// Lines of a '^'-separated text drawn centred from baseline `y`, `step` apart.
void draw_centred_lines(Ui& ui, text::FontSet& font, render::Renderer& renderer,
                        std::vector<render::DrawItem>& items, std::string_view text, text::TextSizePair size,
                        float y, float step, const render::Color& colour, bool english) {
    // Each line is measured and centred by its own width. An empty line still moves the baseline
    // down, so "A^^B" leaves a gap of one step between the two.
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(kDrawFrameLineBreak, start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const float width = text::text_width(font, line, size, 0.0f, ui.draw_cache.text_scratch);
        text::draw_text(font, renderer, items, line, size, 0.0f, (kDrawFrameCanvasW - width) / 2, y, colour, false, 0,
                        english, ui.draw_cache.text_scratch);
        if (end == text.size()) break;
        start = end + 1;
        y += step;
    }
}

// Restores the current screen, its focus, the fades and the nested flag however the
// drawing in between ends.
struct ShownScreen {
    // Build this before changing any of the saved members, since it copies their values at that
    // moment. The screen stack is not among them; code that pops it must put the entry back
    // itself.
    explicit ShownScreen(Ui& ui)
        : ui(ui), screen(ui.screen), focus(ui.focus), screen_fade(ui.screen_fade), change_fade(ui.change_fade),
          nested(ui.nested_draw) {}
    ~ShownScreen() {
        ui.screen = screen;
        ui.focus = focus;
        ui.screen_fade = screen_fade;
        ui.change_fade = change_fade;
        ui.nested_draw = nested;
    }
    ShownScreen(const ShownScreen&) = delete;
    ShownScreen& operator=(const ShownScreen&) = delete;
    Ui& ui;
    Screen screen;
    SavedFocus focus;
    float screen_fade, change_fade;
    bool nested;
};

// Draws the backdrop, box, message and two buttons, all with the dialog's progress as alpha. A
// dialog must exist, because the pointer is dereferenced at once; draw_overlay tests it before the
// call. A negative message number from the variable is raised to 0 before it becomes unsigned, and
// a dialog of another kind draws nothing.
void draw_in_game_dialog(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    const game::InGameDialog& d = *game::ui_dialog(game);
    uint64_t message;
    if (d.kind == kDialogFromVariable)
        message = uint64_t(std::max<int64_t>(int64_t(game::var(game, kDialogMessageVariable)) + kDialogMessageBase, 0));
    else if (d.kind == kDialogFixed)
        message = kDialogFixedMessage;
    else
        return;
    const float p = d.progress;
    // Written as a negation so that a progress that is not a number also draws nothing.
    if (!(p > 0.0f)) return;
    // Animations 4 and 5 grow the box from 0.95 to full size and animation 1 shrinks it from 1.05.
    // At a progress of 0.5 the scales are 0.975 and 1.025. Other animations only fade.
    float u = 1.0f;
    if (d.animation == 4 || d.animation == 5)
        u = (1.0f - p) * -0.05f + 1.0f;
    else if (d.animation == 1)
        u = (1.0f - p) * 0.05f + 1.0f;
    draw_part_faded(ui, items, "dialog_BG", 0, 0, kDrawFrameCanvasW, kDrawFrameCanvasH, {}, p,
                    render::BlendMode::Alpha);
    draw_centred(ui, items, "dialog_win", kDialogW * u, kDialogH * u, p);

    // The text keeps the scale of the frame it first showed on while the box animates.
    const std::string_view text = system_message(ui, game, message);
    // The comparison is by content, so the stored scale changes only when the words do. Storing it
    // every frame would make the glyphs resize along with the box.
    if (text != ui.draw_cache.dialog_text) {
        ui.draw_cache.dialog_text.assign(text);
        ui.draw_cache.dialog_text_scale = u;
    }
    if (text::FontSet* font = ui_font(ui, game)) {
        const FontMetricGlobals fm = font_metric_globals();
        const float s = screen_text_scale(game);
        const float L = float(fm.message_font_ascent), S = float(fm.message_font_height);
        const float cu = ui.draw_cache.dialog_text_scale;
        const float o = 27.6264f * cu;
        const float step = s * S * o / 40.0f + 14.0f;
        // The glyph size uses the stored scale, but the starting height follows the box's present
        // scale u. The first term turns a height out of 448 into canvas pixels: u = 1 gives 438
        // and u = 0.95 about 443, so the text moves with the top of the box. The second term goes
        // down from there to the first baseline.
        const float top = (224.0f - 42.311f * u) * 1080.0f / 448.0f + s * (o * 1.05f) * (L + 1.0f) / 42.0f;
        draw_centred_lines(ui, *font, renderer, items, text, {22.2f * cu, o}, top, step, {1, 1, 1, p},
                           game::english_text(game));
    }

    // Button 0 is yes and 1 is no. While the focus is not shown, both use the unfocused pictures,
    // whatever index is stored.
    const bool shown = d.focus_shown;
    const PartSource yes = shown && d.focused == 0 ? PartSource{true, 0, 202, kDialogButtonW, kDialogButtonH}
                                                   : PartSource{true, 224, 67, kDialogButtonW, kDialogButtonH};
    const PartSource no = shown && d.focused == 1 ? PartSource{true, 0, 135, kDialogButtonW, kDialogButtonH}
                                                  : PartSource{true, 224, 0, kDialogButtonW, kDialogButtonH};
    draw_part_faded(ui, items, "dialog_btn_ja", kDialogYesX, kDialogButtonY, kDialogButtonW, kDialogButtonH, yes, p,
                    render::BlendMode::Alpha);
    draw_part_faded(ui, items, "dialog_btn_ja", kDialogNoX, kDialogButtonY, kDialogButtonW, kDialogButtonH, no, p,
                    render::BlendMode::Alpha);
}

void draw_status_badge(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items) {
    const StatusBadge& badge = ui.save_data.status_badge;
    if (badge.state == StatusBadge::kHidden) return;
    // Clamping would let a phase that is not a number through to the table index, so it is
    // replaced by 0 first.
    const float phase = std::isnan(badge.phase) ? 0.0f : badge.phase;
    const float frame = std::clamp(9.0f * phase, 0.0f, 9.0f);
    // The scales are interpolated between two neighbouring keys. A phase of 0.5 is frame 4.5,
    // halfway between keys 4 and 5, which gives sx 1.125 and sy 0.94. At phase 1 the index is 9
    // and the next key is capped to 9 as well, so the table is not read past its end.
    const size_t k = size_t(trunc_sat<int32_t>(frame));
    const auto& a = kBadgeKeys[k];
    const auto& b = kBadgeKeys[std::min<size_t>(k + 1, 9)];
    const float f = frame - float(k);
    const float sx = a[0] + (b[0] - a[0]) * f, sy = a[1] + (b[1] - a[1]) * f;
    // This badge stretches about a fixed centre line, as half its height is taken off its y. The
    // one below keeps its top edge and stretches downwards. Both grow rightwards from the canvas's
    // left edge.
    if (game::second_title(game)) {
        draw_part(ui, items, "popup_ja", 0, 1022.1429f - 32.3f * sy, 382.5f * sx, 64.6f * sy, {true, 0, 4, 450, 76});
        return;
    }
    // The kind selects a row only in this layout, so it is checked after the other title has
    // returned.
    OSTREL_CHECK(badge.kind < kBadgeRows.size(), "status badge kind {}", badge.kind);
    draw_part(ui, items, "popup_ja", 0, 77.14286f, 416 * sx, 56 * sy, {true, 8, kBadgeRows[badge.kind], 416, 56});
}

// The control-help bar of the current screen, with the strength its screen gives it.
void draw_help_bar(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    const Screen& s = ui.screen;
    const Screen::Flowchart* chart = s.get_if<Screen::Flowchart>();
    // Stays empty when the screen has no help, and then no bar is drawn.
    std::optional<uint64_t> set;
    float g = ui.screen_fade;
    bool drops = false;
    // These screens take both the set and the strength from the shared bar state, not from the
    // screen's own fade. A hidden bar or a set number of 12 or more ends the function here.
    if ((chart && !chart->replay) || s.is_extras()) {
        const HelpBar& bar = ui.help_bar;
        if (bar.state == HelpBar::kHidden || bar.current >= kHelpSets) return;
        set = bar.current;
        g = help_bar_strength(bar);
        drops = true;
    } else if (s.is<Screen::CgView>()) {
        set = help_set_for_screen(ui, game, s);
        g = cg_help_level(ui.extras_screen->gallery);
        drops = true;
    } else {
        set = help_set_for_screen(ui, game, s);
    }
    if (!set) return;
    // Taken before drawing so that the fade touches the bar's items alone. A strength of 0.4
    // multiplies their alpha by 0.4 and, for a bar that drops, passes an offset of 0.6 * 25 = 15.
    const size_t start = items.size();
    draw_control_help(ui, game, renderer, items, *set, drops ? (1 - g) * kDrawFrameHelpBarDrop : 0.0f);
    fade_draw_items(false, items, start, g);
}

void draw_closing_dialog(const Ui& ui, std::vector<render::DrawItem>& items) {
    const ClosingDialog& closing = ui.closing_dialog;
    // The closing box waits until the first animation value has run down to 0; the second one then
    // drives its alpha and size.
    if (!closing.screen || closing.anim[0] > 0.0f) return;
    const float p = closing.anim[1];
    // The answer decides the direction as p falls: the box shrinks when it is set and grows
    // otherwise. At p = 0.5, d is 0.1 either way, so the size factor is 0.9 squared = 0.81 or 1.1
    // squared = 1.21.
    float d = (1.0f - p) * 0.2f;
    if (closing.answer) d = -d;
    const float grow = (1.0f + d) * (1.0f + d);
    draw_part_faded(ui, items, "dialog_BG", 0, 0, kDrawFrameCanvasW, kDrawFrameCanvasH, {}, 0.75f * p,
                    render::BlendMode::Alpha);
    draw_centred(ui, items, "dialog_win", kDialogW * grow, kDialogH * grow, p);
}

void draw_notice(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (ui.notice.state == Notice::kOff) return;
    const float p = ui.notice.alpha;
    // The factor runs from 0.8 to 1 and is applied twice: at p = 0.5 it is 0.9 and the box has
    // 0.81 of its full size.
    const float c = (1.0f - p) * -0.2f + 1.0f;
    draw_centred(ui, items, "dialog_win", kDialogW * c * c, kDialogH * c * c, p);
    // The message is drawn at full alpha and at a fixed place, so it waits until the box is opaque
    // and has its full size.
    if (p >= 1.0f)
        draw_dialog_message_text(ui, game, renderer, items, system_message(ui, game, ui.notice.message), kNoticeTextTop,
                                 kNoticeLineGap);
}

void draw_flashes(const Ui& ui, const game::Game& game, render::Renderer& renderer,
                  std::vector<render::DrawItem>& items) {
    if (const float white = game::white_out(game); white > 0.0f)
        append_texture_quad(items, renderer.white(), 0, 0, kDrawFrameCanvasW, kDrawFrameCanvasH, {1, 1, 1, std::min(white, 1.0f)});
    const float f = ui.title.exit_fade;
    // The title's fade is drawn here only while exit_fading is not set, and a fade that is not a
    // number draws nothing.
    if (!(f > 0.0f) || ui.title.exit_fading) return;
    const auto& colour = ui.title.fade_markers;
    const float a = std::min(f, 1.0f);
    append_texture_quad(items, renderer.white(), 0, 0, kDrawFrameCanvasW, kDrawFrameCanvasH, {colour[0], colour[1], colour[2], a});
    // A white fade gets a second, additive quad at half its alpha, which brightens what still
    // shows through: a fade of 0.6 adds 0.3.
    if (draw_frame_is_white(colour))
        append_texture_quad(items, renderer.white(), 0, 0, kDrawFrameCanvasW, kDrawFrameCanvasH, {1, 1, 1, a * 0.5f},
                            render::BlendMode::Add);
}

// The layers over every screen but the confirmation, skipped while nested.
void draw_common_layers(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    // Later layers cover earlier ones. The flashes come last so that a white-out or fade also
    // hides the help bar, badge and notices.
    draw_help_bar(ui, game, renderer, items);
    draw_status_badge(ui, game, items);
    draw_hover_hint(ui, game, renderer, items);
    draw_closing_dialog(ui, items);
    draw_notice(ui, game, renderer, items);
    draw_flashes(ui, game, renderer, items);
}

}  // namespace

// The list is fetched on first use and again only when it is empty, so it must be emptied for new
// messages to be picked up. A number past its end gives an empty text. Use the returned view
// before the list is refilled.
std::string_view system_message(Ui& ui, const game::Game& game, uint64_t index) {
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    return index < ui.notice.system_messages.size() ? std::string_view(ui.notice.system_messages[index])
                                                    : std::string_view();
}

void Ui::draw_overlay(game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    // The label rectangles depend on the language, so they are fetched again only when it differs
    // from the one they were stored for.
    if (draw_cache.help_labels_language != game::asset_store(game).language) {
        draw_cache.help_label_rects = game::asset_store(game).controller_help_uvs();
        draw_cache.help_labels_language = game::asset_store(game).language;
    }
    // The screen comes first and the game's dialogs and mode panel go over it. draw_screen_below
    // comes back through this function with nested_draw set, which is why the ripples are held
    // back until the outermost call.
    draw_screen(*this, game, renderer, items);
    if (screen.is<Screen::Game>()) {
        if (game::ui_dialog(game)) draw_in_game_dialog(*this, game, renderer, items);
        mode_panel->draw(*this, game, renderer, items);
        if (game::second_title(game)) orvain_draw_dialog(*this, game, renderer, items);
    }
    // Once, over everything: not again under a screen drawn on top.
    if (!nested_draw) draw_ripples(*this, renderer, items);
}

void draw_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    // Marks where this screen's items begin, so that the menu's fade leaves anything already in
    // the list untouched.
    const size_t start = items.size();
    if (ui.screen.is<Screen::Intro>()) {
        ui.title_screen->draw_intro_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Title>()) {
        if (game::second_title(game))
            orvain_draw_title_screen(ui, game, renderer, items);
        else
            ui.title_screen->draw_title_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Game>()) {
        draw_menu_background(ui, game, renderer, items);  // while it fades out after the menu
    } else if (ui.screen.is<Screen::Menu>()) {
        draw_menu_background(ui, game, renderer, items);
        ui.menu_screen->draw_menu_page(ui, game, renderer, items, false, 0, ui.focus.present, ui.focus.index);
        // In a nested draw, screen_fade still belongs to the screen on top, since
        // draw_screen_below does not change it. Fading the menu by it would be wrong there, so the
        // fade is skipped.
        fade_draw_items(ui.nested_draw, items, start, ui.screen_fade * ui.menu_page_alpha);
    } else if (ui.screen.is<Screen::SaveLoad>()) {
        ui.save_load_screen->draw_save_load_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Config>()) {
        ui.config_screen->draw_config_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Confirm>()) {
        draw_confirm_screen(ui, game, renderer, items);
        return;  // the confirmation draws its own help bar and no common layers
    } else if (ui.screen.is<Screen::OrvainUi>()) {
        OrvainUi::draw(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Backlog>()) {
        ui.flowchart_screen->draw_backlog(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Flowchart>()) {
        ui.flowchart_screen->draw_flowchart(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Gallery>()) {
        ui.extras_screen->draw_gallery_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::CgView>()) {
        ui.extras_screen->draw_cg_view_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Music>()) {
        if (!ui.extras_screen->draw_music_room(ui, game, renderer, items)) return;  // no font: nothing more this frame
    } else if (ui.screen.is<Screen::Movies>()) {
        ui.extras_screen->draw_movies_screen(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::MoviePlay>()) {
        ui.extras_screen->draw_movie_play(ui, game, renderer, items);
    } else if (ui.screen.is<Screen::Endings>()) {
        ui.extras_screen->draw_endings_screen(ui, game, renderer, items);
    }
    // A nested screen leaves these layers to the outermost call; otherwise the help bar, badge and
    // flashes would be drawn once for each screen in the stack.
    if (!ui.nested_draw) draw_common_layers(ui, game, renderer, items);
}

// Draws the top of the stack as if it were the current screen, then puts everything back. The
// entry is popped during the draw, so a screen that in turn draws the one below it reaches the
// next entry, and the recursion ends when the stack is empty.
void draw_screen_below(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    if (ui.screen_stack.empty()) return;
    const ShownScreen shown(ui);
    // This must be a copy: pop_back destroys the stack's own entry, while the copy is still needed
    // for drawing and for putting the entry back.
    const Screen below = ui.screen_stack.back();
    // Each stacked screen's focus sits at its own index; a pop leaves the popped screen's
    // entry past the end, so the last entry need not be the one below.
    const size_t at = ui.screen_stack.size() - 1;
    const SavedFocus below_focus = at < ui.focus_stack.size() ? ui.focus_stack[at] : SavedFocus{};
    ui.screen_stack.pop_back();
    // Puts the entry back even if drawing throws. It refers to the copy above, which must
    // therefore be declared first and so outlive it.
    struct PutBack {
        Ui& ui;
        const Screen& below;
        ~PutBack() { ui.screen_stack.push_back(below); }
    } put_back{ui, below};
    ui.screen = below;
    // Only the save and load screen is drawn with its remembered focus; any other shows none while
    // it lies underneath.
    ui.focus = below.is<Screen::SaveLoad>() ? below_focus : SavedFocus{};
    ui.nested_draw = true;
    ui.draw_overlay(game, renderer, items);
}

// Cross-fades the screen below against the current one. Unlike draw_screen_below it leaves the
// stack alone and calls draw_screen directly, so the game dialogs and ripples of draw_overlay are
// not drawn.
void draw_screen_below_directly(Ui& ui, game::Game& game, render::Renderer& renderer,
                                std::vector<render::DrawItem>& items) {
    if (ui.screen_stack.empty()) return;
    const size_t start = items.size();
    // Read before the fade is overwritten for the inner draw.
    const float a = ui.screen_fade;
    {
        const ShownScreen shown(ui);
        ui.screen = ui.screen_stack.back();
        ui.focus = {};
        // The screen below is drawn at full strength here, because the fade after this block is
        // the one meant to apply to it.
        ui.screen_fade = 1.0f;
        // Not nested, so the common layers are drawn too and fade together with the screen.
        ui.nested_draw = false;
        draw_screen(ui, game, renderer, items);
    }
    // The square makes the old screen vanish quickly: at a fade of 0.5 it has a quarter of its
    // alpha left, and at 1 nothing.
    fade_draw_items(false, items, start, (1.0f - a) * (1.0f - a));
}

void draw_menu_or_screen_below(Ui& ui, game::Game& game, render::Renderer& renderer,
                               std::vector<render::DrawItem>& items, uint64_t selected) {
    // A menu anywhere in the stack counts, not only at the top. Its page is then drawn directly
    // with the given selection and no focus, and the screens stacked over it are passed over.
    const bool menu_below = std::ranges::any_of(ui.screen_stack, [](const Screen& s) { return s.is<Screen::Menu>(); });
    if (!menu_below) {
        draw_screen_below(ui, game, renderer, items);
        return;
    }
    draw_menu_background(ui, game, renderer, items);
    ui.menu_screen->draw_menu_page(ui, game, renderer, items, true, selected, false, 0);
}

void draw_dialog_message_text(Ui& ui, game::Game& game, render::Renderer& renderer,
                              std::vector<render::DrawItem>& items, std::string_view text, float top, float gap) {
    // Without a font or a text nothing is appended.
    text::FontSet* font = ui_font(ui, game);
    if (font == nullptr || text.empty()) return;
    const FontMetricGlobals fm = font_metric_globals();
    const float s = screen_text_scale(game);
    const float L = float(fm.message_font_ascent), S = float(fm.message_font_height);
    // With a text scale of 1, a font height of 40 and a gap of 4, the lines are 4 + 42 + 14 = 60
    // apart. An ascent of 39 puts the first baseline 44.1 * 40 / 42 = 42 below the top.
    const float step = gap + s * S * 1.05f + 14.0f;
    const float first = top + s * 44.1f * (L + 1.0f) / 42.0f;
    draw_centred_lines(ui, *font, renderer, items, text, {36, 42}, first, step, {1, 1, 1, 1},
                       game::english_text(game));
}

float screen_text_scale(const game::Game& game) {
    // English text is a tenth smaller. Sizes and line steps that use this value shrink together,
    // so the dialogs' spacing follows the language.
    return text_scale() * (game::english_text(game) ? kDrawFrameEnglishTextScale : 1.0f);
}

}  // namespace ostrel::ui
