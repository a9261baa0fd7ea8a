#pragma once
// The drawing every screen shares: the part sets and the parts of the screens' table,
// the screens' font and the quick slot's picture (ui/core/ui_parts.cpp,
// ui/core/draw_parts.cpp, ui/title/draw_intro_confirm.cpp), the list screens' scroll
// bar and the control-help bar (ui/core/draw_scroll_bar.cpp, ui/core/control_help.cpp,
// ui/core/help_bar.cpp), and the drawing frame's calls the screens make: the screen
// below, the dialog's text, the system messages (ui/draw_frame.cpp).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "render/types.hpp"
#include "ui/draw/part_sets.hpp"
#include "ui/model/screen.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::text {
class FontSet;
}

namespace ostrel::ui {

// Appends a part of the screens' part table over the canvas rectangle; false for a
// part the table lacks.
bool draw_part(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y,
               float width, float height, PartSource source = {});
// A part with the size of its source rectangle, else of its texture.
bool draw_part_at(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, PartSource source,
                  float x, float y);
// A part with the given alpha and blend.
bool draw_part_faded(const Ui& ui, std::vector<render::DrawItem>& items, std::string_view name, float x, float y,
                     float width, float height, PartSource source, float alpha, render::BlendMode blend);
// The list screens' scroll bar, its slider `fraction` of `travel` pixels down from
// the top (the fraction clamped to 0..1; not a number reads as 0).
void draw_list_scroll_bar(const Ui& ui, std::vector<render::DrawItem>& items, float fraction, float travel);
// The control-help set the screen shows; none when it has no bar (ui/core/help_bar.cpp).
std::optional<uint64_t> help_set_for_screen(const Ui& ui, const game::Game& game, const Screen& shown);
// The control-help bar of set `set` (0..11), `offset` layout rows below its place.
void draw_control_help(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items,
                       uint64_t set, float offset);
// The quick slot's picture under either title's quick-load question
// (ui/title/draw_intro_confirm.cpp).
void draw_quick_slot_preview(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);
// The standard part sets (and the gallery set when asked) of the current language,
// merged into a new table; a set that fails to load is logged and left out.
PartSetTable load_part_sets(game::Game& game, render::Renderer& renderer, bool with_gallery);
// A font file of the game's archives for the current language ("{code}{name}"); none,
// with a warning, when it is missing or does not load.
std::optional<text::FontSet> load_archive_font(const game::Game& game, std::string_view name);
// The screens' font: the configured font chain, else the archive's font "2", else
// the language's own entry. Built on first use and kept until the language changes;
// null when none loads.
text::FontSet* ui_font(Ui& ui, const game::Game& game);

// ---- the drawing frame (ui/draw_frame.cpp)
// The current screen, then the layers above every screen.
void draw_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
// The screen under the current one (the stack's top) drawn whole as the overlay draws
// it, without its fade and its common layers; the stack is left as it was.
void draw_screen_below(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
// The flowchart's form: the stack's top drawn as the current screen at full fade with
// its common layers, then faded out as the current screen fades in.
void draw_screen_below_directly(Ui& ui, game::Game& game, render::Renderer& renderer,
                                std::vector<render::DrawItem>& items);
// Under the save/load and configuration screens: the menu's background and page
// (`selected`: 0 save, 1 load, 2 configuration) when a menu lies on the stack, else
// the screen below.
void draw_menu_or_screen_below(Ui& ui, game::Game& game, render::Renderer& renderer,
                               std::vector<render::DrawItem>& items, uint64_t selected);
// A '^'-separated message centred on the canvas from `top`, `gap` more between lines.
void draw_dialog_message_text(Ui& ui, game::Game& game, render::Renderer& renderer,
                              std::vector<render::DrawItem>& items, std::string_view text, float top, float gap);
// The system message `index` of the current language; empty past the list.
std::string_view system_message(Ui& ui, const game::Game& game, uint64_t index);

}  // namespace ostrel::ui
