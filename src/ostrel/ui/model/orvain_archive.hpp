#pragma once
// The second title's archive page: the story's entries and their items, each replaying its archive scene. Its state is a sub-record of the second title's screen
// state; its steps and drawing are in ui/orvain/archive*.cpp.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/types.hpp"
#include "ui/model/orvain_objects.hpp"
#include "ui/model/screens_forward.hpp"

namespace ostrel::ui {

struct OrvainArchive {
    static constexpr int32_t kEntries = 20;
    static constexpr int32_t kMaxItems = 9;
    // Cursor places in the list: rows 0..3, then the two buttons.
    static constexpr int32_t kStartButton = 4, kCloseButton = 5;

    uint8_t archive_state = 0;
    uint8_t archive_origin = 0;  // 1: from the title; 2: with the entry's list open
    float page_fade = 1;         // 1 black, 0 the page fully shown
    float list_fade = 0;
    int32_t archive_entry = 0;  // 0 the back button, else 1..20
    int32_t archive_cursor = 0; // list rows 0..3, kStartButton, kCloseButton
    int32_t archive_scroll = 0;
    int32_t archive_choice = -1;  // the chosen item of the entry, or -1
    float scroll_drag = -1;       // 0..1 along the bar while a pointer drags it
    // Per entry 1..20 (index entry - 1): which items are available, and the counts of
    // available items and of items.
    std::array<std::array<bool, kMaxItems>, kEntries> item_available{};
    std::array<std::array<uint8_t, 2>, kEntries> entry_counts{};
    std::array<float, 2> shine_phases{};  // the figure shine, the list highlight
    std::vector<std::string> messages;    // the current language's section
    std::vector<std::string> messages_section1;
    render::RenderTarget archive_shine_surface{};
    bool set_up = false;
    // The figures' sprites from the title data, plain and focused, that objects 326..345
    // point at while the page is set up.
    std::array<std::array<OrvainSprite, 2>, kEntries> figure_sprites{};
    std::array<OrvainStateSprites, kEntries> figure_looks{};
    // The glow's items, kept between frames so that a steady frame allocates nothing.
    std::vector<render::DrawItem> shine_items;

    // Enters the page (the title's extras, and the return after a replay, pass mode 0;
    // mode 1 opens with the selected entry's list).
    static void enter(Ui& ui, game::Game& game, bool after_replay, int32_t mode = 0);
    // Sets the page up: parts, availability, objects, focus.
    static void open(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Puts the page's objects to sleep and releases the glow's surface.
    static void reset_page(Ui& ui);
    // One step of the page while it is the shown page; it leaves for the title or a
    // scene itself.
    static void update(Ui& ui, game::Game& game, render::Renderer& renderer);
    // Appends the page.
    static void draw(Ui& ui, game::Game& game, render::Renderer& renderer, std::vector<render::DrawItem>& items);
};

}  // namespace ostrel::ui
