// The intro's pages and the confirmation box with its message and buttons.
#include <algorithm>
#include <array>

#include "base/error.hpp"
#include "game/screen_face.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "savedata/layout.hpp"
#include "text/draw_trace.hpp"
#include "ui/core/draw_parts.hpp"
#include "ui/core/ui.hpp"
#include "ui/draw/additive_copies.hpp"
#include "ui/draw/draw_quad.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/title/draw_confirm.hpp"
#include "ui/title/title_screen.hpp"

namespace ostrel::ui {
namespace {

constexpr float kDrawIntroConfirmCanvasW = 1920, kDrawIntroConfirmCanvasH = 1080;
constexpr render::Color kBlack = {0, 0, 0, 1}, kDrawIntroConfirmWhite = {1, 1, 1, 1};

// Compared with ui.intro_state, which step_intro sets from its own constants of the same values,
// so both lists must change together.
constexpr uint8_t kDrawIntroConfirmLogoMovie = 0, kDrawIntroConfirmCaution = 1, kDrawIntroConfirmBeforePrologue = 2, kDrawIntroConfirmPrologue = 3, kDrawIntroConfirmIntoGame = 4;
// The caution page's name in a draw trace.
constexpr std::string_view kCautionPageTrace = "caution page";
constexpr std::array<std::string_view, 2> kProloguePages = {"caution(UpRGB)(scale)(x1.500000)",
                                                            "caution1_1920x1080"};

// The message numbers of the confirmation's questions, by title, and each kind's
// position in them; the kinds with no position (3, 7 and 8) name their own message.
constexpr std::array<uint64_t, 24> kFirstTitleMessages = {179, 178, 180, 199, 198, 200, 211, 194,
                                                          229, 230, 232, 233, 234, 0,   235, 0,
                                                          0,   0,   0,   0,   0,   182, 181, 231};
// Laid out like the first title's list, so one position serves both titles; the zero entries are
// at positions that kMessagePosition does not use.
constexpr std::array<uint64_t, 24> kSecondTitleMessages = {155, 154, 156, 175, 174, 176, 187, 170,
                                                           204, 205, 207, 208, 209, 0,   210, 0,
                                                           0,   0,   0,   0,   0,   158, 157, 206};
// Indexed by kind. Kind 0 has position 8, which gives message 229 in the first title and 204 in
// the second.
constexpr std::array<int8_t, ConfirmAction::kKinds> kMessagePosition = {8, 2, 0, -1, 11, 10, 9, -1, -1, 23, 12, 21};
constexpr uint64_t kFlowchartJumpMessage = 1497, kResetConfigMessage = 160;

constexpr float kDrawIntroConfirmTextTop = 443.6f, kDrawIntroConfirmTextTopWithPreview = 385.71429f;
constexpr float kDrawIntroConfirmButtonY = 600, kButtonYWithPreview = 630.3053f;
constexpr float kDrawIntroConfirmButtonW = 216, kDrawIntroConfirmButtonH = 56;
// The confirmation's rows in the order of its targets: Yes (action 28), then No.
struct ConfirmButton {
    float x;
    float row;  // the sprite row
};
// The order must match the focus and press indexes, which are compared with the row: index 0 is
// the right-hand button at x 990, index 1 the left-hand one at 756.
constexpr std::array<ConfirmButton, 2> kButtons = {{{990, 0}, {756, 67}}};
constexpr float kHighlightedRows = 135, kPlainX = 224, kDrawIntroConfirmFocusedX = 0;

// Kinds with a message of their own return from the switch, so their position of -1 is not used as
// an index.
uint64_t confirm_message(const game::Game& game, const ConfirmAction& question) {
    switch (question.kind) {
    case ConfirmAction::FlowchartJump: return kFlowchartJumpMessage;
    case ConfirmAction::ReplayEnding: return ending_row(question.value).message;
    case ConfirmAction::ResetConfig: return kResetConfigMessage;
    default: break;
    }
    // The check covers only the upper bound. A new kind with position -1 needs its own case above,
    // because -1 cast to size_t would index far past the list.
    OSTREL_CHECK(question.kind < ConfirmAction::kKinds, "confirmation kind {}", question.kind);
    const auto& list = game::second_title(game) ? kSecondTitleMessages : kFirstTitleMessages;
    return list[size_t(kMessagePosition[question.kind])];
}

void full_screen(std::vector<render::DrawItem>& items, const render::SharedTexture& texture, render::Color colour) {
    append_texture_quad(items, texture, 0, 0, kDrawIntroConfirmCanvasW, kDrawIntroConfirmCanvasH, colour);
}

}  // namespace

void TitleScreen::draw_intro_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                                    std::vector<render::DrawItem>& items) {
    const IntroPages& p = ui.update_state.intro;
    const render::SharedTexture& white = renderer.white();
    switch (ui.intro_state) {
    case kDrawIntroConfirmLogoMovie:
        // The movie shows on the game's layer below.
        if (!(game::movie_player(game) && game::movie_player(game)->frame_shown)) full_screen(items, white, kDrawIntroConfirmWhite);
        break;
    case kDrawIntroConfirmCaution:
        // The backdrop changes from white to black while the page is at full alpha, so the page
        // fades in from white and out to black.
        full_screen(items, white, p.hold_ended ? kBlack : kDrawIntroConfirmWhite);
        full_screen(items, p.caution, {1, 1, 1, std::min(p.alpha, 1.0f)});
        // The page is a picture of the parts archive, not a named part: a trace names it.
        if (text::DrawTrace* trace = text::draw_trace_slot(); trace != nullptr && p.caution) [[unlikely]]
            text::draw_trace_part(*trace, kCautionPageTrace, 0, 0, kDrawIntroConfirmCanvasW, kDrawIntroConfirmCanvasH);
        break;
    case kDrawIntroConfirmBeforePrologue:
        draw_title_screen(ui, game, renderer, items);
        // The alpha runs on to 1.2 before the state changes, so it is capped here and the last
        // steps stay fully black.
        full_screen(items, white, {0, 0, 0, std::min(p.alpha, 1.0f)});
        break;
    case kDrawIntroConfirmPrologue:
        OSTREL_CHECK(p.page < kProloguePages.size(), "prologue page {}", p.page);
        full_screen(items, white, kBlack);
        draw_part_faded(ui, items, kProloguePages[p.page], 0, 0, kDrawIntroConfirmCanvasW, kDrawIntroConfirmCanvasH, {},
                        std::clamp(p.alpha, 0.0f, 1.0f), render::BlendMode::Alpha);
        // The carry grows only while the second page fades out: with the page down to 0.8, white
        // has reached about 0.2.
        if (p.carry > 0.0f) full_screen(items, white, {1, 1, 1, std::min(p.carry, 1.0f)});
        break;
    case kDrawIntroConfirmIntoGame:
        full_screen(items, white, kBlack);
        // The alpha starts from the prologue's carry, so the white goes on without a jump.
        full_screen(items, white, {1, 1, 1, std::min(p.alpha, 1.0f)});
        break;
    default: break;
    }
}

void draw_confirm_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items) {
    draw_screen_below(ui, game, renderer, items);
    // The pointer is used without a test: the current screen must be a Confirm when this is
    // called.
    const ConfirmAction& question = *ui.screen.get_if<Screen::Confirm>();
    const bool quick_load = question.kind == ConfirmAction::QuickLoad;
    const float p = ui.update_state.confirm_alpha;
    // The box shrinks into place, scaled by c squared: at p = 0, c is 1.2 and the box about 1187
    // by 599; at p = 1 it is 824 by 416.
    const float c = (1.0f - p) * 0.2f + 1.0f;
    draw_part_faded(ui, items, "dialog_BG", 0, 0, kDrawIntroConfirmCanvasW, kDrawIntroConfirmCanvasH, {}, 0.75f * p,
                    render::BlendMode::Alpha);
    const float w = 824 * c * c, h = 416 * c * c;
    draw_part_faded(ui, items, "dialog_win", (kDrawIntroConfirmCanvasW - w) / 2, (kDrawIntroConfirmCanvasH - h) / 2, w,
                    h, {}, p, render::BlendMode::Alpha);
    // Text and buttons have fixed positions that do not follow the box's scaling, so they wait
    // until it has its final size.
    if (p >= 1.0f) {
        draw_dialog_message_text(ui, game, renderer, items, system_message(ui, game, confirm_message(game, question)),
                                 quick_load ? kDrawIntroConfirmTextTopWithPreview : kDrawIntroConfirmTextTop, 0);
        if (quick_load) draw_quick_slot_preview(ui, game, renderer, items);
        const float y = quick_load ? kButtonYWithPreview : kDrawIntroConfirmButtonY;
        for (size_t row = 0; row < kButtons.size(); ++row) {
            const bool pressed = ui.press_flash.list == PressFlash::kDialogButtons && ui.press_flash.index == row &&
                                 ui.press_flash.frames > 0;
            const bool focused = ui.focus.present && ui.focus.index == row;
            // A press wins over focus. The first button reads its sprite at (224, 0) when plain,
            // (0, 135) when focused and (224, 135) when pressed; the second adds 67 to each y.
            const float sx = pressed ? kPlainX : focused ? kDrawIntroConfirmFocusedX : kPlainX;
            const float sy = kButtons[row].row + (pressed || focused ? kHighlightedRows : 0.0f);
            // Remembers where this button's items begin, so that the glow copies them and nothing
            // drawn earlier.
            const size_t start = items.size();
            draw_part(ui, items, "dialog_btn_ja", kButtons[row].x, y, kDrawIntroConfirmButtonW,
                      kDrawIntroConfirmButtonH, {true, sx, sy, kDrawIntroConfirmButtonW, kDrawIntroConfirmButtonH});
            // The button under the press highlight glows by its level.
            if (ui.focus_highlight.list == PressFlash::kDialogButtons && ui.focus_highlight.index == row)
                push_additive_copies(items, start, items.size(), ui.focus_highlight.glow);
        }
    }
    // The help belongs to the screen on top of the stack, the one beneath the confirmation, and is
    // left out of nested draws.
    if (!ui.nested_draw && !ui.screen_stack.empty())
        if (const auto set = help_set_for_screen(ui, game, ui.screen_stack.back()))
            draw_control_help(ui, game, renderer, items, *set, 0);
}

void draw_quick_slot_preview(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items) {
    const uint64_t slot = ui.save_data.image.layout().quick_slot;
    // The order matters: the slot number is checked against the list before it is used as an
    // index, and the entry is tested before it is dereferenced below. A missing slot or picture
    // leaves the box without a preview.
    if (slot >= ui.save_data.slots.size() || !ui.save_data.slots[slot] || !ui.save_data.image.slot_used(slot)) return;
    const render::SharedTexture picture = game::image_by_id(game, slot, *ui.save_data.slots[slot]);
    if (!picture) return;
    const bool second = game::second_title(game);
    // A row of the 448-line layout, scaled to the canvas below: row 200 becomes y 482.14.
    const float v = second ? 179.79259f : (game::english_text(game) ? 212.0f : 200.0f);
    const float top = 2.4107144f * v;
    // The black rectangle is larger than the picture drawn over it and leaves a frame of 6 pixels
    // at the sides and about 4.8 above and below.
    append_texture_quad(items, renderer.white(), 851.6996f, top, 1068.3004f, top + 124.10592f, kBlack);
    const float picture_top = 2.4107144f * (v + 2);
    append_texture_quad(items, picture, 857.6996f, picture_top, 1062.3004f, picture_top + 114.46307f, kDrawIntroConfirmWhite);
}

}  // namespace ostrel::ui
