#pragma once
// The choice menus the scripts open with SELD, SELS, SELA and SEWI: the pending options
// of SELR, the open menu's state and phases, and the row positions of the second title's
// text list. The `Game` members are declared in game.hpp (game/choice/choice.cpp,
// game/choice/choice_draw.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/laid_glyph.hpp"

namespace ostrel::game {

struct ChoiceOption {
    std::string text;  // markup and "$" references; empty for the image menus
    int32_t value = 0;  // written into the target variable when confirmed
    bool disabled = false;  // shown, but neither highlighted by the pad nor confirmed
};

enum class ChoiceKind : uint8_t {
    List = 0,        // SELD: the pending options as text rows
    Images = 1,      // SELS: two image options, the value is written
    SaveImages = 2,  // SELA: two image options; option 1 opens the save screen
    Panels = 3,      // SEWI: fourteen panels
};

// Phases of an open menu.
enum ChoicePhase : uint8_t {
    kChoiceAppearing = 1,
    kChoiceRevealing = 2,  // the first title's text list reveals its rows
    kChoiceShown = 3,      // cursor input and confirmation accepted
    kChoiceClosing = 4,
    kChoiceFadingToSave = 5,  // SELA option 1 fades out before the save screen
    kChoiceSaveRequested = 6,  // the screens open the save screen and set 7
    kChoiceSaveOpen = 7,       // the screens set 4 when the game screen shows again
};

// Change of the cursor row's marker brightness per frame at a cursor move.
inline constexpr float kChoicePulseSpeed = -0.0113596f;

struct ChoiceState {
    std::optional<uint64_t> cursor;           // the highlighted (or confirmed) option
    std::optional<uint64_t> previous_cursor;  // its highlight fades out
    std::string target;                       // the script variable that receives the value
    std::vector<ChoiceOption> options;
    std::vector<std::vector<text::LaidGlyph>> option_glyphs;  // text list only
    std::vector<float> reveal;        // glyphs of each option revealed so far
    std::vector<uint64_t> line_counts;  // text lines of each option (second title)
    float highlight = 0;  // the highlight's fade-in after a cursor move, 0 to 1
    float pulse = 1;      // the cursor row marker's brightness, 1/3 to 1
    float pulse_speed = kChoicePulseSpeed;
    float appear = 0;       // 0 hidden to 1 shown
    float close_timer = 0;  // the first title's text list closes from 1 down to 0
    float top_y = 0;        // y of the first row (1920x1080 space)
    bool sheet_dirty = true;  // the glow sheet of the option texts must be drawn again
    ChoiceKind kind = ChoiceKind::List;
    uint8_t phase = kChoiceAppearing;

    // A menu in phase 1 with `top_y` at the default first row of the running title,
    // text language and text scale.
    static ChoiceState create(std::string target, ChoiceKind kind, std::vector<ChoiceOption> options);

    // Moves the cursor; the old one's highlight fades out and the new one's fades in.
    void move_cursor(uint64_t to);
    // The option's laid glyph count (0 before the layout).
    float glyph_count(size_t option) const;
};

// The option layout quantities of the running title, text language, text scale and
// message font metrics (1920x1080 space).
struct ChoiceMetrics {
    float ascent = 0;   // M: a row's top to its baseline
    float size = 0;     // S: glyph size
    float pitch = 0;    // P: row pitch
    float default_top = 0;  // Y0: the first row's y on an empty page
};
ChoiceMetrics choice_metrics();

// The second title's row positions in its 640x448 layout space (x slides in while the
// menu appears).
std::vector<std::pair<float, float>> choice_layout_positions(const ChoiceState& state);

// Per option, the offset the menu draws its laid glyphs at: none on the first title
// (laid out in place); the row's centre and text baseline on the second.
std::vector<std::pair<float, float>> choice_glyph_origins(const ChoiceState& state);
// The second title's row centre x for a row at layout x.
float choice_row_centre_x(float layout_x);

// The plain display texts of the options joined by lines, as the host's copy text;
// nothing changes when they are all empty.
void publish_copy_text(const std::vector<std::string>& texts);

}  // namespace ostrel::game
