// The extras screens' entry points that the core's frame, lists and fades call.
#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"

namespace ostrel::ui {

void Ui::step_extras_frame(game::Game& game, render::Renderer& renderer, float dt_ms) {
    extras_screen->step_extras_frame(*this, game, renderer, dt_ms);
}

void Ui::step_movie_play(game::Game& game, render::Renderer& renderer, float dt_ms) {
    extras_screen->step_movie_play(*this, game, renderer, dt_ms);
}

void Ui::reset_extras_screen(game::Game& game) { extras_screen->reset_extras_screen(*this, game); }

void Ui::gallery_after_replay() {
    extras_screen->extras_frame.cg_return_timer = 0;
    extras_screen->gallery.first_row_from_scroll();
}

Point2 Ui::cg_shown_image_size(const game::Game& game) const { return extras_screen->cg_shown_image_size(*this, game); }

std::span<const uint64_t> Ui::gallery_index_list() const { return extras_screen->gallery_index_list(*this); }

float& Ui::extras_scroll_value() { return extras_screen->extras_scroll_value(*this); }

float Ui::extras_scroll_value() const { return extras_screen->extras_scroll_value(*this); }

float Ui::extras_scroll_maximum() const { return extras_screen->extras_scroll_maximum(*this); }

void Ui::start_extras_scroll(float target, bool animate) { extras_screen->start_extras_scroll(*this, target, animate); }

GalleryState& Ui::gallery_state() { return extras_screen->gallery; }

const GalleryState& Ui::gallery_state() const { return extras_screen->gallery; }

MusicRoom& Ui::music_room() { return extras_screen->music; }

const MusicRoom& Ui::music_room() const { return extras_screen->music; }

}  // namespace ostrel::ui
