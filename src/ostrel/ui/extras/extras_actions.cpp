// The actions of the extras screens: the gallery, the music room, the movies and the
// endings.
#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/model/text_helpers.hpp"
#include "game/screen_face.hpp"
#include "sound/sound_system.hpp"
#include "ui/core/music_stop.hpp"
#include "ui/core/ui.hpp"
#include "ui/extras/endings/endings.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/gallery/gallery_pages.hpp"
#include "ui/extras/movies/movie_list.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace {

// Carries out the actions of the extras items, with run_extras_action choosing the handler by
// action code. Opening the gallery or the music room first rebuilds its lists and then enters the
// screen, and the item handlers check their choice against those lists. Handlers only start the
// timed parts: the CG view and the movie screen are left in a starting state that the per-frame
// steps carry on.
constexpr const char* kExtrasActionsLog = "ostrel::ui";
constexpr uint64_t kExtrasActionsSoundDecide = 1;

constexpr std::string_view kThumbnailPartSet = "CG_THUMB_PARTS", kThumbnailMarkerPart = "cg_thumb_all";
// Bit 557 of the second flag set opens the whole gallery.
constexpr uint64_t kGalleryAllOpenBit = 557;
// Counted in 64-bit words, bit 557 lies in word 8 (557 / 64), so the set must hold nine.
constexpr size_t kGalleryAllOpenWords = 9;

// The heard-music record keeps the numbers below this.
constexpr int32_t kHeardMusicLimit = 1048;

// Music room buttons.
constexpr uint8_t kPlay = 0, kPause = 1, kStop = 2, kLoop = 3, kPrevious = 4, kNext = 5;

// The movie row that fades through white.
constexpr uint64_t kWhiteMovieRow = 1;
constexpr float kMovieStopDivisor = 200.0f;
constexpr double kMovieStopSilent = 0.5;

// The music that plays, else the music about to start; -1 for none.
int32_t current_music(const sound::SoundSystem& s) {
    // A pending request is asked first, so a track queued while another still plays is the one
    // returned.
    if (s.pending_bgm.state != sound::BgmRequestState::None) return s.pending_bgm.bgm_id;
    if (s.bgm.state != sound::BgmState::None) return s.bgm.bgm_id;
    return -1;
}

}  // namespace

// The set is loaded under its localized name but merged under the plain one. A failed load returns
// its error before the part table is touched.
Result<void> Ui::merge_named_part_set(game::Game& game, render::Renderer& renderer, std::string_view set_name) {
    auto set = game::asset_store(game).load_part_set(renderer, game::asset_store(game).localized_name(set_name));
    if (!set) return fail(std::move(set.error()));
    merge_part_set(part_table, set_name, std::move(*set));
    return {};
}

void ExtrasScreen::run_extras_action(Ui& ui, game::Game& game, render::Renderer& renderer, UiAction action) {
    switch (action.code) {
    case UiAction::OpenGallery: open_gallery(ui, game, renderer); break;
    case UiAction::CgItem: cg_item(ui, game, action.value64); break;
    case UiAction::OpenMusic: open_music_room(ui, game); break;
    case UiAction::MusicTrack: music_track(ui, game, action.value64); break;
    case UiAction::MusicControl: music_control(ui, game, action.byte); break;
    case UiAction::MusicVolumeDrag:
        // The pointer's x and the volume at the press are kept together as the drag's starting
        // point.
        music.slider_drag = true;
        music.knob_press_time = ui.extras_clocks.now;
        music.drag_x = ui.input.pointer[0];
        music.drag_volume = ui.music_volume;
        break;
    case UiAction::OpenMovies: enter_extras_screen(ui, game, Screen::Movies{}); break;
    case UiAction::PlayMovie: play_movie_row(ui, game, action.value64); break;
    case UiAction::OpenEndings: enter_extras_screen(ui, game, Screen::Endings{}); break;
    case UiAction::Ending:
        // The range test must come first, because ending_seen treats a number above 24 as an
        // internal failure. Row 24 passes only when all endings are seen.
        if (action.value64 < kEndingRows && ending_seen(game, action.value64)) {
            ui.endings_focus_action = action;
            ui.play_sound(game, kExtrasActionsSoundDecide);
            ui.open_confirm(game, ConfirmAction{ConfirmAction::ReplayEnding, action.value64});
        }
        break;
    default: break;
    }
}

void ExtrasScreen::open_gallery(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // One marker part stands for the whole thumbnail set, so the set is not loaded again while the
    // marker is in the table. A failed load is only logged and the gallery still opens.
    if (!ui.part_table.contains(kThumbnailMarkerPart))
        if (auto loaded = ui.merge_named_part_set(game, renderer, kThumbnailPartSet); !loaded)
            LOG_WARN(kExtrasActionsLog, "gallery thumbnails: {:#}", loaded.error());
    const bool all_open = game::ending_bits(game).size() >= kGalleryAllOpenWords &&
                          game::bitset_test(game::ending_bits(game), kGalleryAllOpenBit);
    GalleryPageIterator rows{&game, all_open, 0, kGalleryRows};
    gallery.groups.clear();
    gallery.groups.reserve(kGalleryRows);
    gallery.shown_groups.clear();
    while (auto images = next_gallery_page(rows)) {
        // Empty groups are stored too, so a group's index stays its place in the iteration, while
        // shown_groups lists the ones with images. If only groups 0 and 2 of three have images,
        // groups has size 3 and shown_groups is {0, 2}.
        if (!images->empty()) gallery.shown_groups.push_back(gallery.groups.size());
        gallery.groups.push_back(std::move(*images));
    }
    // The lists must be filled by now, since entering can reset the screen and focus a remembered
    // item from them.
    enter_extras_screen(ui, game, Screen::Gallery{});
}

// The same action means a group on the group list and an image on a group's page. From the list, a
// group of several images opens its page, and a group of one goes straight to the view with image
// 0.
void ExtrasScreen::cg_item(Ui& ui, game::Game& game, uint64_t chosen) {
    const float scroll = gallery.scroll;
    const bool page_open = gallery.page.has_value();
    uint64_t group = chosen, image = 0;
    if (page_open) {
        // On a group's page the item is the image; the page keeps the list's scroll.
        image = chosen;
        group = gallery.page->group;
        gallery.page->scroll = scroll;
    } else {
        gallery.last_chosen = GalleryState::ChosenGroup{chosen, scroll};
    }
    if (group >= gallery.groups.size()) return;
    if (!page_open && gallery.groups[group].size() > 1) {
        ui.play_sound(game, kExtrasActionsSoundDecide);
        open_gallery_row(ui, game, true, group, 0, scroll);
    } else if (image < gallery.groups[group].size()) {
        ui.play_sound(game, kExtrasActionsSoundDecide);
        // step_cg_view counts the opening from this zero and switches to kShowing after about 0.63
        // s (0.133 + 0.5).
        gallery.view_timer = 0;
        ui.push_screen(Screen::CgView{group, image});
        gallery.view_state = GalleryState::kOpening;
        gallery.view_ui_hidden = 1;
        gallery.view_hide_timer = 0;
    }
}

void ExtrasScreen::open_music_room(Ui& ui, game::Game& game) {
    if (ui.notice.system_messages.empty()) ui.notice.system_messages = game::system_message_list(game);
    // The lower bound drops the -1 that current_music returns for no music.
    if (const int32_t now = current_music(game::sound_system(game)); now >= 0 && now < kHeardMusicLimit)
        game::mark_heard(game, uint64_t(now));
    music.available = music_availability(game);
    const auto& tracks = music_tracks();
    for (size_t i = 0; i < kMusicTracks; ++i)
        if (music.available[i] != 0) game::mark_heard(game, uint64_t(tracks[i].music));
    enter_extras_screen(ui, game, Screen::Music{});
}

void ExtrasScreen::stop_music_room_track(Ui& ui, game::Game& game) {
    music.paused = false;
    music.timer = 0;
    music.loop_timer = 0;
    // Read before the reset, so that only a track started by the room is stopped and other music
    // plays on. Clearing the playing track also makes step_music_clock cancel an end fade.
    const bool was_playing = music.playing.has_value();
    music.playing.reset();
    if (was_playing) game::sound_system(game).stop_bgm(0.0);
}

// Works as a toggle: choosing the track that plays stops it. Choosing an unavailable track also
// stops whatever the room plays.
void ExtrasScreen::music_track(Ui& ui, game::Game& game, uint64_t track) {
    const bool other = !music.playing || *music.playing != track;
    if (other && track < music.available.size() && music.available[track] != 0)
        play_music_track(ui, game, track);
    else
        stop_music_room_track(ui, game);
}

void ExtrasScreen::music_control(Ui& ui, game::Game& game, uint8_t button) {
    const bool long_flash = button == kStop || button == kPrevious || button == kNext;
    music.press = {long_flash, button, ui.extras_clocks.now};
    // After a stop, previous and next go on from the last track played, or from track 0 if there
    // was none.
    const uint64_t reference = music.playing ? *music.playing : music.last_played.value_or(0);
    const auto play_or_stop = [&](std::optional<uint64_t> track) {
        // Unlike music_track, this does not compare with the playing track, so Play on that track
        // calls play_music_track again.
        if (track && *track < music.available.size() && music.available[*track] != 0)
            play_music_track(ui, game, *track);
        else
            stop_music_room_track(ui, game);
    };
    switch (button) {
    case kPlay: play_or_stop(music.selected_track); break;
    case kPause:
        if (!music.playing) break;
        music.paused = !music.paused;
        // The handle can be empty, but the paused flag still flips, and step_music_clock holds its
        // clock while it is set.
        if (game::sound_system(game).bgm.handle) game::sound_system(game).bgm.handle->set_paused(music.paused);
        break;
    case kStop: stop_music_room_track(ui, game); break;
    case kLoop: music.loop = !music.loop; break;
    case kPrevious:
    case kNext:
        play_or_stop(next_available_item(int32_t(kMusicTracks), music.available, reference,
                                         button == kPrevious ? -1 : 1));
        break;
    default: break;
    }
}

void ExtrasScreen::play_movie_row(Ui& ui, game::Game& game, uint64_t row) {
    if (!movie_row_available(game, row)) return;
    // Must be read before the music is stopped. step_movie_play starts this number again after the
    // movie if it is at least 1.
    const int32_t resume = current_music(game::sound_system(game));
    stop_music_scaled(game, kMovieStopDivisor, kMovieStopSilent);
    music.playing.reset();
    ui.title.movie_started = false;
    // The record starts in kWaiting, where step_movie_play lets half a second pass before it
    // starts the movie. The white flag is set for row 1 alone and drops once a frame is shown at
    // full alpha.
    movie_play = MoviePlayRecord{row, 0, resume, 0, MoviePlayRecord::kWaiting, row == kWhiteMovieRow, true};
    ui.push_screen(Screen::MoviePlay{});
    ui.play_sound(game, kExtrasActionsSoundDecide);
}

}  // namespace ostrel::ui
