#pragma once
// The second title's backlog page: the messages shown so far, newest first, over the
// blurred game. Its state is a sub-record of the second title's screen state; its steps
// and drawing are in ui/orvain/backlog*.cpp. Offsets are layout units: rows are 116
// apart, 8 shows the newest rows, minus the rows' overflow the oldest.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/model/backlog.hpp"
#include "game/model/backlog_draw.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

enum class OrvainBacklogState : uint32_t {
    Closed = 0,
    Starting = 1,
    Initialising = 2,
    FillingCache = 3,
    FadingIn = 4,
    Browsing = 5,
    PromptFadingIn = 6,
    Prompt = 7,
    JumpDialog = 8,
    Jumping = 9,
    PromptFadingOut = 10,
    Closing = 11,
};

// One slot of the rows around the view: row r lives in slot r mod 8.
struct OrvainBacklogSlot {
    int32_t row = 0;
    bool jumpable = false;
    bool has_voice = false;
};

// The text of a slot's row as the drawing last laid it out, kept while the slot shows
// the same row and message at the same place in the same language and text scale.
struct OrvainBacklogRowText {
    struct Key {
        int32_t row = -1;
        int32_t window_style = 0;
        uint64_t language = 0;
        float text_scale = 0;
        float x = 0, y = 0;
        bool operator==(const Key&) const = default;
    };
    bool laid_out = false;
    Key key{};
    std::string message;  // the row's text as it was laid out
    bool styled = false;  // drawn with the bubble fonts
    game::BacklogTextLayout layout;
};

struct OrvainBacklog {
    static constexpr int32_t kSlots = 8;

    std::vector<game::BacklogRow> rows;  // rebuilt on every open
    std::array<OrvainBacklogSlot, kSlots> row_cache{};
    std::array<OrvainBacklogRowText, kSlots> row_texts{};  // dropped on every open
    uint64_t jump_key = 0;  // the row whose jump prompt shows
    OrvainBacklogState backlog_state = OrvainBacklogState::Closed;
    float list_alpha = 0;
    float prompt_alpha = 0;
    int32_t thumb = 0;  // 0..330: 322 with the newest rows in view, 0 at the oldest
    int32_t drag_mode = -1;  // -1 none, 38 the thumb, 42..49 the list
    int32_t selected = 0;
    int32_t target_offset = 0;  // at most 8
    int32_t scroll_offset = 0;
    int32_t drag_start_offset = 0;
    int32_t cache_fill = 0;
    bool preview_ready = false;  // the drawing found the jump preview
    bool voice_played = false;
    // Wheel rows not yet taken as steps; `Ui::on_scroll` adds to it while the page shows.
    float backlog_wheel = 0;

    // Opens the page over the game screen.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // One step of the page while it is the shown page; it leaves the page itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
