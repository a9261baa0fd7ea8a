// The music room's and the movie list's hit rectangles.
#include <algorithm>
#include <cmath>

#include "ui/core/ui.hpp"
#include "ui/extras/extras_screen.hpp"
#include "ui/extras/extras_tabs.hpp"
#include "ui/extras/movies/movie_list.hpp"
#include "ui/extras/music_room/music_table.hpp"

namespace ostrel::ui {
namespace {

// Track rows: 59 apart, clipped to the list's band like the gallery's cells.
constexpr float kExtrasTargetsTrackX = 438, kTrackWidth = 860, kExtrasTargetsTrackHeight = 44, kExtrasTargetsTrackStep = 59, kExtrasTargetsTrackTop = 131;
constexpr float kExtrasTargetsBandTop = 109, kExtrasTargetsBandBottom = 1014;

// The playback buttons: play, pause, stop and loop above previous and next.
constexpr float kExtrasTargetsButtonWidth = 88, kExtrasTargetsButtonHeight = 80;
constexpr float kExtrasTargetsButtonPlaces[6][2] = {{1432, 576}, {1512, 576}, {1592, 576},
                                                    {1672, 576}, {1512, 656}, {1592, 656}};
constexpr HitTarget kVolumeSlider{1376, 768, 448, 72, UiAction::of(UiAction::MusicVolumeDrag)};

// Movie rows: six a line.
constexpr uint64_t kMovieColumns = 6;
constexpr float kMovieX = 384, kMovieY = 104, kMovieStepX = 240, kMovieStepY = 160;
constexpr float kMovieWidth = 248, kMovieHeight = 144;

}  // namespace

// A track scrolled out of the band keeps its position with no height.
void ExtrasScreen::append_music_targets(const Ui& ui, std::vector<HitTarget>& targets) const {
    const float scroll = std::trunc(extras_list.scroll);
    for (uint64_t i = 0; i < kMusicTracks; ++i) {
        const float top = float(i) * kExtrasTargetsTrackStep + kExtrasTargetsTrackTop - scroll;
        const float y = std::clamp(top, kExtrasTargetsBandTop, kExtrasTargetsBandBottom);
        const float bottom = std::clamp(top + kExtrasTargetsTrackHeight, y, kExtrasTargetsBandBottom);
        targets.push_back({kExtrasTargetsTrackX, y, kTrackWidth, bottom - y, UiAction::with_u64(UiAction::MusicTrack, i)});
    }
    for (uint8_t b = 0; b < std::size(kExtrasTargetsButtonPlaces); ++b)
        targets.push_back(
            {kExtrasTargetsButtonPlaces[b][0], kExtrasTargetsButtonPlaces[b][1], kExtrasTargetsButtonWidth, kExtrasTargetsButtonHeight, UiAction::music_control(b)});
    targets.push_back(kVolumeSlider);
    append_extras_tab_column(targets);
}

void ExtrasScreen::append_movies_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const {
    uint64_t i = 0;
    for (uint64_t row = 0; row < kMovieRows; ++row) {
        if (!movie_row_available(game, row)) continue;
        targets.push_back({kMovieX + kMovieStepX * float(i % kMovieColumns),
                           kMovieY + kMovieStepY * float(i / kMovieColumns), kMovieWidth, kMovieHeight,
                           UiAction::with_u64(UiAction::PlayMovie, row)});
        ++i;
    }
    append_extras_tab_column(targets);
}

}  // namespace ostrel::ui
