// The direction keys on the configuration screen: the lines the focus moves along, the
// way into the in-game menu's tab column, the held-confirm slider step and the scroll
// that keeps the focus in view.
#include <algorithm>
#include <cmath>
#include <span>

#include "base/error.hpp"
#include "base/log.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/core/saving.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

constexpr const char* kConfigNavLog = "ostrel::ui";
using ConfigNavKind = ConfigControl::Kind;

// A control a line asks for: kind and row, and for an on/off button its sub.
struct Pattern {
    // Counts only within one add_lines call. Lines that match nothing are dropped, so a line's row
    // in the grid can be lower than this number.
    uint8_t line;
    uint8_t kind;
    uint64_t index;
    uint8_t sub = 0;
};

// Entries of one line run from left to right, since left and right step through them in this
// order. The two buttons of a pair are separate lines, so up and down move between them.
constexpr Pattern kTextPageLines[] = {
    {0, ConfigNavKind::LeftArrow, 0},  {0, ConfigNavKind::SliderBar, 0}, {0, ConfigNavKind::RightArrow, 0}, {0, ConfigNavKind::ValueBox, 0},
    {1, ConfigNavKind::LeftArrow, 1},  {1, ConfigNavKind::SliderBar, 1}, {1, ConfigNavKind::RightArrow, 1}, {1, ConfigNavKind::ValueBox, 1},
    {2, ConfigNavKind::LeftArrow, 2},  {2, ConfigNavKind::SliderBar, 2}, {2, ConfigNavKind::RightArrow, 2},
    {3, ConfigNavKind::LeftArrow, 3},  {3, ConfigNavKind::SliderBar, 3}, {3, ConfigNavKind::RightArrow, 3},
    {4, ConfigNavKind::OnOff, 0, 1},   {4, ConfigNavKind::ValueBox, 2},  {5, ConfigNavKind::OnOff, 0, 0},
    {6, ConfigNavKind::OnOff, 1, 1},   {7, ConfigNavKind::OnOff, 1, 0},  {8, ConfigNavKind::OnOff, 2, 1},   {9, ConfigNavKind::OnOff, 2, 0},
    {10, ConfigNavKind::OnOff, 3, 1},  {11, ConfigNavKind::OnOff, 3, 0},
    {12, ConfigNavKind::Language, 0},  {13, ConfigNavKind::Language, 1}, {14, ConfigNavKind::Language, 2},  {15, ConfigNavKind::Language, 3},
};

// The effect test closes the second volume row's line, as it stands at that row's height.
constexpr Pattern kSoundPageLines[] = {
    {0, ConfigNavKind::LeftArrow, 0}, {0, ConfigNavKind::SliderBar, 0}, {0, ConfigNavKind::RightArrow, 0}, {0, ConfigNavKind::SoundBox, 0},
    {1, ConfigNavKind::LeftArrow, 1}, {1, ConfigNavKind::SliderBar, 1}, {1, ConfigNavKind::RightArrow, 1}, {1, ConfigNavKind::SoundBox, 1},
    {1, ConfigNavKind::VoiceTest, 0},
    {2, ConfigNavKind::LeftArrow, 2}, {2, ConfigNavKind::SliderBar, 2}, {2, ConfigNavKind::RightArrow, 2}, {2, ConfigNavKind::SoundBox, 2},
    {3, ConfigNavKind::OnOff, 4, 1},  {4, ConfigNavKind::OnOff, 4, 0},  {5, ConfigNavKind::OnOff, 5, 1},   {6, ConfigNavKind::OnOff, 5, 0},
};
// Must equal the offsets config_layout adds to the voice index. Otherwise the patterns match no
// control and the voice rows drop out of the grid.
constexpr uint64_t kConfigNavFirstVoiceRow = 3, kConfigNavFirstVoiceTest = 1;

// ---- keeping the focus in view
constexpr float kViewTop = 260, kConfigNavViewBottom = 870;
// A voice row's bar is placed 108 above its arrows, so its band starts that much higher: 260 - 108
// = 152.
constexpr float kVoiceBarViewTop = 152, kVoiceBarViewBottom = 772;
constexpr float kTextPageMaximum = 485, kTextPageMaximumMultiLanguage = 750;
// One voice row's height on the canvas, and the part of the voice rows' height that needs no
// scrolling.
constexpr int64_t kVoiceRowScroll = 122, kSoundPageShown = 113;

// The first control of the list the pattern asks for; the reset button has no row.
std::optional<size_t> find_config_control(const Pattern& p, const std::vector<ConfigControl>& controls) {
    // The result is a position in `controls`, which is also the value a focus holds.
    for (size_t i = 0; i < controls.size(); ++i) {
        const ConfigControl& c = controls[i];
        if (c.kind != p.kind) continue;
        if (c.kind != ConfigNavKind::Reset && c.index != p.index) continue;
        if (c.kind == ConfigNavKind::OnOff && c.sub != p.sub) continue;
        return i;
    }
    return std::nullopt;
}

// Appends the lines of `patterns`, which come in line order, leaving out what matches
// nothing and the lines left empty. Each call starts a new line.
void add_lines(std::span<const Pattern> patterns, const std::vector<ConfigControl>& controls, ConfigNavGrid& grid) {
    std::optional<uint8_t> open_line;
    for (const Pattern& p : patterns) {
        const auto at = find_config_control(p, controls);
        if (!at) continue;
        // A line is opened only once something matched, so no line in the grid is ever empty. The
        // `size() - 1` clamps in the focus code depend on that. The empty optional differs from
        // every line number, so the first match always opens one.
        if (open_line != p.line) {
            grid.emplace_back();
            open_line = p.line;
        }
        grid.back().push_back(*at);
    }
}

struct GridSpot {
    size_t line;
    size_t column;
};

// Gives nothing for a focus on a tab or the reset button, since no pattern table lists them.
// config_navigate takes that as being in the header.
std::optional<GridSpot> find_in_grid(const ConfigNavGrid& grid, const SavedFocus& focus) {
    if (!focus.present) return std::nullopt;
    for (size_t m = 0; m < grid.size(); ++m)
        for (size_t j = 0; j < grid[m].size(); ++j)
            if (grid[m][j] == focus.index) return GridSpot{m, j};
    return std::nullopt;
}

}  // namespace

float ConfigScreen::config_scroll_maximum(const game::Game& game) const {
    switch (config_paging.page) {
        case 0: return game::multi_language_edition(game) ? kTextPageMaximumMultiLanguage : kTextPageMaximum;
        // The inner maximum keeps this from going negative: no voices give 0, one gives 122 - 113
        // = 9 and three give 366 - 113 = 253.
        case 1: return float(std::max(kVoiceRowScroll * int64_t(voice_list.size()), kSoundPageShown) - kSoundPageShown);
        case 2: return 0;
        default: OSTREL_CHECK(false, "configuration page {}", config_paging.page);
    }
    return 0;
}

// Builds the lines from the tables, then one line per voice in list order. Page 2 has no table, so
// its grid is empty and the focus stays in its header.
ConfigNavGrid ConfigScreen::config_nav_grid(const std::vector<ConfigControl>& controls) const {
    ConfigNavGrid grid;
    if (config_paging.page == 0) {
        add_lines(kTextPageLines, controls, grid);
    } else if (config_paging.page == 1) {
        add_lines(kSoundPageLines, controls, grid);
        // Each voice row is a line of its own.
        for (const ConfigListEntry& entry : voice_list) {
            const uint64_t t = entry.index;
            const Pattern row[] = {{0, ConfigNavKind::LeftArrow, t + kConfigNavFirstVoiceRow},
                                   {0, ConfigNavKind::SliderBar, t + kConfigNavFirstVoiceRow},
                                   {0, ConfigNavKind::RightArrow, t + kConfigNavFirstVoiceRow},
                                   {0, ConfigNavKind::SoundBox, t + kConfigNavFirstVoiceRow},
                                   {0, ConfigNavKind::VoiceTest, t + kConfigNavFirstVoiceTest}};
            add_lines(row, controls, grid);
        }
    }
    return grid;
}

void ConfigScreen::focus_remembered_config_control(Ui& ui) {
    const uint64_t p = config_paging.page;
    OSTREL_CHECK(p < ConfigPaging::kPages, "configuration page {}", p);
    const ConfigNavGrid grid = config_nav_grid(config_layout(config_paging.shown_scroll));
    const std::optional<ConfigGridSpot>& spot = config_paging.remembered[p];
    // The voice list may have changed since the spot was stored, so a row past the grid falls back
    // to the tab, and a column past the line's end becomes its last one.
    if (spot && spot->row < grid.size()) {
        const std::vector<size_t>& line = grid[spot->row];
        ui.focus = SavedFocus::at(line[std::min<uint64_t>(spot->column, line.size() - 1)]);
    } else {
        // The tab of page p is at position p of the list.
        ui.focus = SavedFocus::at(p);
    }
}

void ConfigScreen::remember_config_focus(Ui& ui) {
    const uint64_t p = config_paging.page;
    OSTREL_CHECK(p < ConfigPaging::kPages, "configuration page {}", p);
    const ConfigNavGrid grid = config_nav_grid(config_layout(config_paging.shown_scroll));
    const auto spot = find_in_grid(grid, ui.focus);
    // A focus in the header clears the spot, so coming back to this page lands on its tab.
    config_paging.remembered[p] = spot ? std::optional(ConfigGridSpot{spot->line, spot->column}) : std::nullopt;
}

// A focus found in the grid moves along its lines; any other focus is handled as a header
// position. The scroll is then adjusted to the new focus. The branches that step a slider or enter
// the menu tabs return early and leave the scroll alone. Vertical movement is tried before
// horizontal.
void ConfigScreen::config_navigate(Ui& ui, game::Game& game, int32_t dx, int32_t dy) {
    const std::vector<ConfigControl> controls = config_layout(config_paging.shown_scroll);
    const ConfigNavGrid grid = config_nav_grid(controls);
    // Only with the in-game menu last on the stack does left from the first column lead anywhere.
    const bool menu_below = !ui.screen_stack.empty() && ui.screen_stack.back().is<Screen::Menu>();
    // Into the in-game menu's tab column, remembering where to come back to.
    const auto enter_menu_tabs = [&](SavedFocus back) {
        ui.menu_tab_mode = true;
        ui.menu_tab_saved_focus = back;
        ui.focus = {};
    };

    if (const auto spot = find_in_grid(grid, ui.focus)) {
        const std::vector<size_t>& line = grid[spot->line];
        const size_t j = spot->column;
        const ConfigControl& control = controls[line[j]];
        if (dx != 0 && ui.input.confirm_held && control.kind == ConfigNavKind::SliderBar) {
            // Holding confirm turns the keys into steps of the slider.
            apply_config_control(ui, game, 300 + control.index, dx);
            // Each step is saved at once here, unlike the held repeat, which saves when it ends.
            if (auto written = persist_savedata(ui, game); !written)
                LOG_WARN(kConfigNavLog, "{:#}", written.error());
            return;
        }
        const auto column_in = [&](const std::vector<size_t>& l) { return l[std::min(j, l.size() - 1)]; };
        // Up from the first line returns to the header control last focused, not to the nearest
        // one.
        if (dy < 0) {
            ui.focus = SavedFocus::at(spot->line == 0 ? config_header_focus : column_in(grid[spot->line - 1]));
        } else if (dy > 0 && spot->line + 1 < grid.size()) {
            ui.focus = SavedFocus::at(column_in(grid[spot->line + 1]));
        } else if (dx < 0) {
            if (j > 0) {
                ui.focus = SavedFocus::at(line[j - 1]);
            } else if (menu_below) {
                // The lambda takes the focus by value, which matters because it clears ui.focus
                // after storing the copy.
                enter_menu_tabs(ui.focus);
                return;
            }
        } else if (dx > 0 && j + 1 < line.size()) {
            ui.focus = SavedFocus::at(line[j + 1]);
        }
    } else {
        const uint64_t last_header = ConfigControl::kHeaderControls - 1;
        // With no focus, or one in neither header nor grid, movement starts from the header
        // control last focused.
        const uint64_t h = ui.focus.present && ui.focus.index <= last_header ? ui.focus.index : config_header_focus;
        if (dx < 0) {
            if (h > 0) {
                ui.focus = SavedFocus::at(h - 1);
            } else if (menu_below) {
                // Set by hand because the return skips the update at the end of this branch.
                config_header_focus = 0;
                enter_menu_tabs(SavedFocus::at(0));
                return;
            }
        } else if (dx == 0) {
            // Down enters the grid at its first control. Up, or down on a page with an empty grid,
            // puts the focus on the current header position.
            if (dy > 0 && !grid.empty()) {
                OSTREL_CHECK(!grid.front().empty(), "configuration grid with an empty first line");
                ui.focus = SavedFocus::at(grid.front().front());
            } else {
                ui.focus = SavedFocus::at(h);
            }
        } else {
            ui.focus = SavedFocus::at(std::min(h + 1, last_header));
        }
        // Skipped when the focus has just gone into the grid, so the header position it left is
        // kept for the way back.
        if (ui.focus.present && ui.focus.index <= last_header) config_header_focus = ui.focus.index;
    }

    // Keep the focused control in view: the page scrolls just far enough.
    if (!ui.focus.present) return;
    const uint64_t page = config_paging.page;
    OSTREL_CHECK(page < ConfigPaging::kPages, "configuration page {}", page);
    // Laid out without scroll, so y is the control's place on the page and can be compared with
    // the scroll target while an ease is still running.
    const std::vector<ConfigControl> unscrolled = config_layout(0.0f);
    if (ui.focus.index >= unscrolled.size()) return;
    const ConfigControl& c = unscrolled[ui.focus.index];
    if (c.kind == ConfigNavKind::PageTab || c.kind == ConfigNavKind::Reset) return;
    const bool voice_bar = page == 1 && c.kind == ConfigNavKind::SliderBar && c.index >= kConfigNavFirstVoiceRow;
    // `top` is the scroll that would put the control at the band's upper edge and `bottom` the one
    // for its lower edge. Any scroll between the two leaves the page still.
    const float top = c.y - (voice_bar ? kVoiceBarViewTop : kViewTop);
    const float bottom = c.y - (voice_bar ? kVoiceBarViewBottom : kConfigNavViewBottom);
    const float maximum = config_scroll_maximum(game);
    float& target = config_paging.scroll[page];
    float next = target;
    // Moving from scroll 0 to the button at y 1343 gives bottom 473, so the page scrolls to 473.
    // Going back to the row at 243 gives top -17, which is raised to 0.
    if (target > top)
        next = std::trunc(std::min(maximum, std::max(0.0f, top)));
    else if (target < bottom)
        next = std::trunc(std::min(maximum, std::max(0.0f, bottom)));
    // Only a changed target restarts the ease, and it starts from the scroll now shown, so a
    // change during an ease causes no jump.
    if (next != target) {
        target = next;
        config_paging.ease_start = config_paging.shown_scroll;
        config_paging.ease_elapsed_ms = 0;
    }
}

void ConfigScreen::scroll_config_page(const game::Game& game, float drag) {
    float& scroll = config_paging.scroll[config_paging.page];
    // A positive drag lowers the scroll: 30 at scroll 100 gives 90. The result is held between 0
    // and the page's maximum and cut to a whole number, as in config_navigate.
    const float next = std::trunc(std::min(std::max(scroll - drag / 3.0f, 0.0f), config_scroll_maximum(game)));
    if (next != scroll) {
        scroll = next;
        config_paging.ease_start = config_paging.shown_scroll;
        config_paging.ease_elapsed_ms = 0;
    }
}

}  // namespace ostrel::ui
