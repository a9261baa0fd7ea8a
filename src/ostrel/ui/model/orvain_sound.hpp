#pragma once
// The second title's music room: the tracks heard so far, played one by one, all or repeated. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/sound*.cpp.

#include <array>
#include <cstdint>
#include <vector>

#include "render/types.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainSound {
    static constexpr int32_t kTracks = 56;
    static constexpr int32_t kTracksPerPage = 21;
    static constexpr int32_t kPages = 3;

    uint8_t music_state = 0;  // 10 opening, 11 active, 12 leaving, 13 new page fading in, 14 page change
    int32_t music_page = 0;
    int32_t target_page = 0;
    bool page_up = false;  // the target page is above the shown one
    // Per track its BGM id when it can be played, else -1.
    std::array<int32_t, kTracks> track_available{};
    int32_t current_track = 0;
    int32_t last_bgm = -1;  // the BGM the room last started
    bool playing = false;
    bool play_all = false;  // kept between visits
    int32_t elapsed_steps = 0;
    int32_t settle_steps = 0;
    int32_t settled_track = -1;
    int32_t input_pause = 0;
    // 0..4 the controls, 5..7 the page tabs, 8.. the track slots of the shown page, -1 none.
    int32_t focused_control = 1;
    float page_fade = 0;
    float controls_fade = 0;  // rises while the room opens
    float page_change_fade = 0;
    uint8_t page_change_phase = 0;  // 0 none, 1 changing in, 2 changing out
    float light_phase = 0;          // the beams' horizontal offset in layout units
    float light_alpha = 0;
    float pulse_phase = 0;  // radians
    // The light's pair: the mask the beams are cut by, and the cut beams.
    std::array<render::RenderTarget, 2> light_surfaces{};

    // Opens the page from the title's extras.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page while it is the shown page; it leaves for the title itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
    // Gives the shown page's 21 track objects their sprites and clears their selection.
    static void build_track_list(Ui& ui);
    // Makes track n (0..55) the current one and plays it, turning to its page.
    static void select_track(Ui& ui, game::Game& game, int32_t n);
    // Starts the music, or changes it; with `follow` the page turns to the BGM's track.
    static void play_music(Ui& ui, game::Game& game, int32_t bgm, bool follow);
};

}  // namespace ostrel::ui
