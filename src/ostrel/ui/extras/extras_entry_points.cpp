// The extras screens' entry points that the core's frame, lists and fades call.
#include "ui/core/screen_calls.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {

// Lets code that holds just a Ui reach the extras screens through free functions, which pass their
// arguments on to the object behind ui.extras_screen. That pointer is used without a test, so it
// must be set before any of these calls.
void step_extras_frame(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms) {
    ui.extras_screen->step_extras_frame(ui, game, renderer, dt_ms);
}

void step_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms) {
    ui.extras_screen->step_movie_play(ui, game, renderer, dt_ms);
}

void reset_extras_screen(Ui& ui, game::Game& game) { ui.extras_screen->reset_extras_screen(ui, game); }

// A zeroed timer gives the CG return record another half second before step_cg_view clears it.
void gallery_after_replay(Ui& ui) {
    ui.extras_screen->extras_frame.cg_return_timer = 0;
    ui.extras_screen->gallery.first_row_from_scroll();
}

Point2 cg_shown_image_size(const Ui& ui, const game::Game& game) {
    return ui.extras_screen->cg_shown_image_size(ui, game);
}

std::span<const uint64_t> gallery_index_list(const Ui& ui) { return ui.extras_screen->gallery_index_list(ui); }

// Returns a reference, so callers can write the scroll in place; the const overload gives a copy.
float& extras_scroll_value(Ui& ui) { return ui.extras_screen->extras_scroll_value(ui); }

float extras_scroll_value(const Ui& ui) { return ui.extras_screen->extras_scroll_value(ui); }

float extras_scroll_maximum(const Ui& ui) { return ui.extras_screen->extras_scroll_maximum(ui); }

void start_extras_scroll(Ui& ui, float target, bool animate) {
    ui.extras_screen->start_extras_scroll(ui, target, animate);
}

// The caller gets the live state, not a copy, so changes show in the next frame's step.
GalleryState& gallery_state(Ui& ui) { return ui.extras_screen->gallery; }

const GalleryState& gallery_state(const Ui& ui) { return ui.extras_screen->gallery; }

MusicRoom& music_room(Ui& ui) { return ui.extras_screen->music; }

const MusicRoom& music_room(const Ui& ui) { return ui.extras_screen->music; }

}  // namespace ostrel::ui
