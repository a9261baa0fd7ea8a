#pragma once
// The extras screens: the gallery and its CG view, the music room, the movie list and its
// playing movie, the endings list, and the tab column on their left. One object per Ui,
// made and released with it; the four screens share the tab column, the list scroll and
// the per-frame record, so their state lives in one place.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/types.hpp"
#include "ui/extras/extras_frame.hpp"
#include "ui/extras/gallery/gallery_draw_state.hpp"
#include "ui/model/action.hpp"
#include "ui/model/actions_state.hpp"
#include "ui/model/screen.hpp"
#include "ui/model/screens_forward.hpp"
#include "ui/touch/touch_state.hpp"

namespace ostrel::ui {

class ExtrasScreen {
public:
    // ---- entry and actions (ui/extras/extras_entry.cpp, ui/extras/extras_actions.cpp,
    // ui/extras/music_room/music_room.cpp)
    // Starts track t of the music room at the room's volume.
    void play_music_track(Ui& ui, game::Game& game, uint64_t track);
    // Opens an extras screen: pushed from elsewhere, cross-faded from another extras
    // screen, nothing on itself.
    void enter_extras_screen(Ui& ui, game::Game& game, Screen next);
    // The current extras screen's list state and focus anew.
    void reset_extras_screen(Ui& ui, game::Game& game);
    // Focuses the item `endings_focus_action` names; false when the screen has no items.
    bool focus_remembered_extras_item(Ui& ui, game::Game& game);
    // Codes 13 to 22: the gallery, music room, movies and endings.
    void run_extras_action(Ui& ui, game::Game& game, render::Renderer& renderer, UiAction action);
    void open_gallery(Ui& ui, game::Game& game, render::Renderer& renderer);
    void cg_item(Ui& ui, game::Game& game, uint64_t group);
    void open_music_room(Ui& ui, game::Game& game);
    void music_track(Ui& ui, game::Game& game, uint64_t track);
    void music_control(Ui& ui, game::Game& game, uint8_t button);
    void stop_music_room_track(Ui& ui, game::Game& game);
    void play_movie_row(Ui& ui, game::Game& game, uint64_t row);
    // ---- lists, items and directions (ui/extras/extras_lists.cpp, ui/extras/list_scroll.cpp,
    // ui/extras/extras_nav.cpp, ui/extras/extras_item_moves.cpp, ui/extras/extras_targets.cpp,
    // ui/extras/gallery/gallery_list.cpp, ui/extras/gallery/cg_view.cpp, ui/extras/endings/endings.cpp)
    // The extras screens' directions and confirm; false when not handled.
    bool extras_navigate(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
    // The gallery's open page: its image indices.
    std::span<const uint64_t> gallery_index_list(const Ui& ui) const;
    // The CG viewer's shown image size in pixels; 0 x 0 while unknown.
    Point2 cg_shown_image_size(const Ui& ui, const game::Game& game) const;
    // The extras screens' lists.
    void open_gallery_row(Ui& ui, game::Game& game, bool category, uint64_t row, uint64_t item, float scroll_hint);
    void scroll_extras_list_to(Ui& ui, game::Game& game, UiAction target);
    std::vector<UiAction> extras_item_actions(const Ui& ui, const game::Game& game) const;
    void enter_extras_tabs(Ui& ui, game::Game& game);
    // The cells of a page: the rows that show anything, or the group's picture positions.
    std::span<const uint64_t> gallery_index_list(const Ui& ui, std::optional<uint64_t> group) const;
    // The gallery's or the music room's scroll value (by the current screen; the music
    // room's outside the gallery).
    float& extras_scroll_value(Ui& ui);
    float extras_scroll_value(const Ui& ui) const;
    // How far the gallery (by its rows) or the music room scrolls; 0 elsewhere.
    float extras_scroll_maximum(const Ui& ui) const;
    // Moves the gallery's or music room's scroll to `target` (not clamped here): eased
    // over 166.66667 ms, or at once. Clears the easing flag, so the focus stays put.
    void start_extras_scroll(Ui& ui, float target, bool animate);
    // Moves the gallery's or the music list's scroll (`item`: a CG item or a music track)
    // so that the item lies inside the list's visible band. Direction-aware, it scrolls
    // only past `previous` (the row or track the focus left), so a step back inside the
    // band leaves the list still. Animated, the list eases there.
    void scroll_extras_list_to(Ui& ui, game::Game& game, UiAction item, bool direction_aware, uint64_t previous,
                               bool animate);
    // The tab column's directions and confirm.
    void extras_tab_input(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t dy, int32_t dx, bool confirm);
    // A direction over the page's items, from the focused one (none when no item is).
    void extras_item_move(Ui& ui, game::Game& game, UiAction focused, int32_t dy, int32_t dx);
    void move_gallery_focus(Ui& ui, game::Game& game, const std::vector<UiAction>& items, UiAction focused, int32_t dy,
                            int32_t dx);
    void move_music_focus(Ui& ui, game::Game& game, UiAction focused, int32_t dy, int32_t dx);
    // The focus on an item, remembered as the page item to come back to.
    void focus_extras_item(Ui& ui, const game::Game& game, UiAction item);
    // The music room's and the movie list's hit rectangles: tracks, playback buttons and
    // volume slider; the listed movies; then the tab column.
    void append_music_targets(const Ui& ui, std::vector<HitTarget>& targets) const;
    void append_movies_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const;
    void append_endings_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const;
    // The gallery's hit rectangles: the open page's cells, then the tab column.
    void append_gallery_targets(const Ui& ui, std::vector<HitTarget>& targets) const;
    // ---- drawing (ui/extras/gallery/draw_gallery.cpp, ui/extras/draw_music_movies.cpp)
    void draw_gallery_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);
    void draw_cg_view_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);
    // The thumbnails of a page (no group: the group list) scrolled by `scroll`, each at
    // the alpha `alpha` gives it; the focused cell's cursor at `limit`, and its flash at
    // `flash` x `limit` when enabled.
    void draw_cg_thumbnails(const Ui& ui, const game::Game& game, std::vector<render::DrawItem>& items,
                            std::optional<uint64_t> group, bool focused, uint64_t focus_cell, float scroll,
                            float flash, float limit, bool flash_enabled, const void* data, CellAlphaFn alpha) const;
    // The target the CG view's change draws the old picture into, made anew when the
    // render scale changed its size.
    const render::RenderTarget& cg_capture_target(Ui& ui, render::Renderer& renderer);
    // The music room; false when no UI font loads, and then the rest of the frame (the
    // layers above every screen too) is skipped.
    bool draw_music_room(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    void draw_movies_screen(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The movie's cover fading in and out over the screen below, then the movie itself.
    void draw_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // The screen under the movie-play screen, as the screen below is drawn.
    void draw_movie_play_under(Ui& ui, game::Game& game, render::Renderer& renderer,
                               std::vector<render::DrawItem>& items);
    void draw_endings_screen(Ui& ui, game::Game& game, render::Renderer& renderer,
                             std::vector<render::DrawItem>& items);
    // ---- per frame (ui/extras/extras_frame.cpp)
    // The tab record, the CG view, the music room's clock.
    void step_extras_frame(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms);
    // The movie-play screen.
    void step_movie_play(Ui& ui, game::Game& game, render::Renderer& renderer, float dt_ms);
    // The focused rectangle's kind; none without a focus.
    std::optional<uint8_t> focused_kind(Ui& ui, const game::Game& game);
    void step_extras_tab_record(Ui& ui, game::Game& game);
    void step_cg_view(Ui& ui, game::Game& game, float seconds);
    void step_music_clock(Ui& ui, game::Game& game, float seconds);

    // ======== actions' state
    MusicRoom music;
    GalleryState gallery;
    std::optional<MoviePlayRecord> movie_play;
    ExtrasListState extras_list;
    // ======== per frame (ui/extras/extras_frame.hpp)
    ExtrasFrameState extras_frame;
    std::vector<HitTarget> extras_targets;  // the focused kind's items, kept between frames
    // ======== music room drawing (ui/extras/draw_music_movies.cpp)
    // The background's parallax offset: it follows the list's scroll near both ends only.
    float music_background_offset = 0;
    // A track title or credit line as drawn, kept so a frame allocates nothing.
    std::string music_line;
    // ======== gallery and CG view drawing (ui/extras/gallery/draw_gallery.cpp)
    GalleryDrawState gallery_draw;
};

}  // namespace ostrel::ui
