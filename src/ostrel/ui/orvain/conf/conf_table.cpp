// The configuration page's tab table and objects, as printed for the title.
#include "ui/orvain/conf/conf_table.hpp"

#include <fmt/format.h>

#include <initializer_list>

#include "game/screen_face.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::ui {
namespace {

using Pos = std::array<float, 2>;

// Slider rows: knob and bar on the track, minus and plus off to the left.
constexpr float kTrackX = 250.667f, kArrowX = -166.667f;
// Two-way rows: the two choices.
constexpr float kChoice0X = 318.667f, kChoice1X = 404;
// Shared by the reset buttons of tabs 0 to 3.
constexpr Pos kResetPos{232.333f, 385.363f};
// The sound tab's grid: three channels a row, mute toggle then knob.
constexpr std::array<float, 3> kMuteX{38.667f, 229.333f, 420}, kConfTableKnobX{122.333f, 313, 503.667f};
// Row r lies r pitches down: the last row's toggles are at 76.326 + 4 * 53.0963 = 288.71.
constexpr float kMuteY0 = 76.326f, kKnobY0 = 104.533f, kSoundRowPitch = 53.0963f;

// Four consecutive objects in the order knob, bar, minus, plus. Loading and drawing both take
// object 0 of a slider row to be the knob, so the order is fixed. Knob and bar start at the same
// place; drawing then shifts the knob by its value.
constexpr ConfRow slider(int32_t first, float y, int32_t step) {
    ConfRow r{kConfSlider, 4, {first, first + 1, first + 2, first + 3}, {}, step, 0};
    r.positions[0] = r.positions[1] = {kTrackX, y};
    r.positions[2] = r.positions[3] = {kArrowX, y};
    return r;
}

// The order of a and b matters: a stands for stored value 0 and b for 1, since load_tab_values
// compares the place in the row with the value.
constexpr ConfRow two_way(int32_t a, int32_t b, float y, int32_t initial = 0) {
    ConfRow r{kConfTwoWay, 2, {a, b}, {}, 0, initial};
    r.positions[0] = {kChoice0X, y};
    r.positions[1] = {kChoice1X, y};
    return r;
}

constexpr ConfRow button(int32_t object, Pos p) {
    ConfRow r{kConfButton, 1, {object}, {}, 0, 0};
    r.positions[0] = p;
    return r;
}

// Toggles take the even places and knobs the odd ones, which the drawing and apply both count on.
// For r = 2 and c = 1, places 2 and 3 hold the toggle and knob of channel 7.
constexpr ConfRow sound_row(int32_t r) {
    ConfRow row{kConfSound, 6, {}, {}, 10, 0};
    for (int32_t c = 0; c < 3; ++c) {
        row.objects[size_t(2 * c)] = kConfFirstMute + 3 * r + c;
        row.objects[size_t(2 * c + 1)] = kConfFirstKnob + 3 * r + c;
        row.positions[size_t(2 * c)] = {kMuteX[size_t(c)], kMuteY0 + kSoundRowPitch * float(r)};
        row.positions[size_t(2 * c + 1)] = {kConfTableKnobX[size_t(c)], kKnobY0 + kSoundRowPitch * float(r)};
    }
    return row;
}

// Each tab starts with its first and last object and its row count, such as 73, 97 and 7. The row
// count must match the rows given, because conf_rows hands out only that many.
constexpr std::array<ConfTab, 5> make_tabs() {
    std::array<ConfTab, 5> t{};
    t[0] = {73, 97, 7, {}};
    // Objects 89 to 92 are left out between the last slider and the first choice: they are the
    // slider set that no row uses.
    t[0].rows = {slider(73, 84.622f, 16),
                 slider(77, 121.126f, 16),
                 slider(81, 157.63f, 16),
                 slider(85, 194.133f, 16),
                 two_way(93, 94, 219.022f),
                 two_way(95, 96, 255.526f, 1),
                 button(97, kResetPos)};
    t[1] = {130, 160, 6, {}};
    t[1].rows = {sound_row(0), sound_row(1), sound_row(2), sound_row(3), sound_row(4), button(160, kResetPos)};
    t[2] = {100, 118, 7, {}};
    // Two arrows in one button row. As a button, its column is stored by set_option_value, and
    // apply reads 0 as one language back and 1 as one forward.
    ConfRow language{kConfButton, 2, {114, 115}, {}, 0, 0};
    language.positions[0] = {285.333f, 222.341f};
    language.positions[1] = {490.667f, 222.341f};
    t[2].rows = {slider(100, 84.622f, 8),
                 slider(104, 121.126f, 8),
                 slider(108, 157.63f, 8),
                 two_way(112, 113, 182.519f, 1),
                 language,
                 two_way(116, 117, 255.526f),
                 button(118, kResetPos)};
    t[3] = {119, 127, 4, {}};
    t[3].rows = {two_way(119, 120, 73.007f, 1), two_way(121, 122, 109.511f), two_way(125, 126, 146.015f, 1),
                 button(127, kResetPos)};
    // No rows, so loops over conf_rows pass this tab by; its content is a single picture.
    t[4] = {161, 161, 0, {}};
    t[4].rows[0].initial = 1;
    return t;
}

// Built at compile time and kept for the whole run, so the spans from conf_rows stay valid.
constexpr std::array<ConfTab, 5> kConfTableTabs = make_tabs();

// ---- the objects' looks: one sprite list per state (normal, focused, selected,
// selected and focused, pressed)

constexpr uint32_t kTabSheet = 491, kChoiceSheet = 492, kResetSheet = 493, kBarSheet = 497, kKnobSheet = 498,
                   kMuteFocus = 504, kMuteUnlocked = 505, kMuteOff = 507, kMuteLocked = 508, kLanguageSheet = 509,
                   kChoiceSheetTab3 = 513, kMinusSheet = 518, kPlusSheet = 519;

// Turns a corner and a size into the two corners a sprite stores: x 8 with width 324 ends at 332.
constexpr OrvainSprite cell(uint32_t part, int16_t x, int16_t y, int16_t w, int16_t h, Pos offset = {}) {
    return {offset, {x, y, int16_t(x + w), int16_t(y + h)}, part, kSpritePartScale, 0, 0xFFFFFFFF};
}

// The sprites of every object on the page, kept in one pool, with each look holding spans into it.
// It cannot be copied, because a copy's spans would still point into the first one's pool.
class ConfLooks {
public:
    ConfLooks() {
        for (int16_t t = 0; t < 5; ++t) {
            // The five buttons lie side by side, 326 pixels apart, so tab 2 starts at 660. The
            // states are stacked 90 pixels apart, and the last two share a cell.
            const int16_t x = int16_t(8 + 326 * t);
            tabs[size_t(t)] = states({cell(kTabSheet, x, 8, 324, 80)}, {cell(kTabSheet, x, 98, 324, 80)},
                                     {cell(kTabSheet, x, 188, 324, 80)}, {cell(kTabSheet, x, 278, 324, 80)},
                                     {cell(kTabSheet, x, 278, 324, 80)});
        }
        // Shifts the picture up and left of the object's position, so that the position falls
        // inside the knob and not at its corner.
        const Pos knob_offset{-10.67f, -13.27f};
        const OrvainSprite knob_rest = cell(kKnobSheet, 0, 68, 64, 64, knob_offset),
                           knob_lit = cell(kKnobSheet, 0, 0, 64, 64, knob_offset);
        knob = states({knob_rest}, {knob_lit}, {knob_rest}, {knob_lit}, {knob_lit});
        const OrvainSprite bar_rest = cell(kBarSheet, 0, 36, 896, 32), bar_lit = cell(kBarSheet, 0, 0, 896, 32);
        // Lit in every state but the normal one, so the selected flag set by conf_highlight_bar is
        // enough to light a bar.
        bar = states({bar_rest}, {bar_lit}, {bar_lit}, {bar_lit}, {bar_lit});
        for (auto [look, part] : {std::pair{&minus, kMinusSheet}, std::pair{&plus, kPlusSheet}})
            *look = states({cell(part, 0, 0, 20, 24)}, {cell(part, 0, 48, 20, 24)}, {cell(part, 0, 24, 20, 24)},
                           {cell(part, 0, 48, 20, 24)}, {cell(part, 0, 72, 20, 24)});
        for (size_t s = 0; s < 2; ++s)
            for (size_t c = 0; c < 2; ++c) {
                // Both sheets have the same layout; only tab 3 uses the second. The column picks
                // the left or right half, at x 0 or 236.
                const uint32_t part = s == 0 ? kChoiceSheet : kChoiceSheetTab3;
                const int16_t x = int16_t(236 * c);
                choices[s][c] = states({cell(part, x, 276, 232, 88)}, {cell(part, x, 184, 232, 88)},
                                       {cell(part, x, 92, 232, 88)}, {cell(part, x, 92, 232, 88)},
                                       {cell(part, x, 92, 232, 88)});
            }
        for (int16_t k = 0; k < 2; ++k) {
            const int16_t x = int16_t(72 * k);
            arrows[size_t(k)] = states({cell(kLanguageSheet, x, 176, 72, 72)}, {cell(kLanguageSheet, x, 248, 72, 72)},
                                       {cell(kLanguageSheet, x, 176, 72, 72)}, {cell(kLanguageSheet, x, 248, 72, 72)},
                                       {cell(kLanguageSheet, x, 248, 72, 72)});
        }
        for (auto [look, part] : {std::pair{&mute_locked, kMuteLocked}, std::pair{&mute_unlocked, kMuteUnlocked}}) {
            // Focus is a second sprite laid over the toggle, not a cell of its own. A selected
            // toggle, meaning a muted channel, shows the same off picture whether locked or not.
            const OrvainSprite focus = mute_cell(kMuteFocus);
            *look = states({mute_cell(part)}, {mute_cell(part), focus}, {mute_cell(kMuteOff)},
                           {mute_cell(kMuteOff), focus}, {mute_cell(part)});
        }
        const OrvainSprite reset_rest = cell(kResetSheet, 41, 215, 526, 78),
                           reset_lit = cell(kResetSheet, 41, 127, 526, 78);
        reset = states({reset_rest}, {reset_lit}, {reset_rest}, {reset_lit}, {cell(kResetSheet, 41, 303, 526, 78)});
    }
    ConfLooks(const ConfLooks&) = delete;
    ConfLooks& operator=(const ConfLooks&) = delete;

    std::array<OrvainStateSprites, 5> tabs{};
    OrvainStateSprites knob, bar, minus, plus, mute_locked, mute_unlocked, reset;
    std::array<std::array<OrvainStateSprites, 2>, 2> choices{};  // [tab 3][column]
    std::array<OrvainStateSprites, 2> arrows{};

private:
    static OrvainSprite mute_cell(uint32_t part) { return cell(part, 24, 24, 238, 116); }

    // Copies the sprites into the next free slots and returns a span over them. The pool is a
    // fixed array and never moves, so earlier spans stay valid.
    std::span<const OrvainSprite> add(std::initializer_list<OrvainSprite> sprites) {
        const size_t first = used_;
        for (const OrvainSprite& s : sprites) pool_.at(used_++) = s;
        return std::span<const OrvainSprite>(pool_).subspan(first, sprites.size());
    }
    // The lists must come in the order of the states named above, since the place in the result is
    // the state.
    OrvainStateSprites states(std::initializer_list<OrvainSprite> s0, std::initializer_list<OrvainSprite> s1,
                              std::initializer_list<OrvainSprite> s2, std::initializer_list<OrvainSprite> s3,
                              std::initializer_list<OrvainSprite> s4) {
        return {{add(s0), add(s1), add(s2), add(s3), add(s4)}};
    }

    // The constructor fills 94 of the 96 slots: a new look of five sprites needs a larger pool, or
    // at() throws while the looks are being built.
    std::array<OrvainSprite, 96> pool_{};
    size_t used_ = 0;
};

// Built on first use and kept until the program ends. The objects store pointers to these looks,
// so they must not live any shorter.
const ConfLooks& conf_table_looks() {
    static const ConfLooks kLooks;
    return kLooks;
}

constexpr uint32_t kConfTableObjectFlags = 0x320, kMuteFlags = 0x300, kResetFlags = 0x220;
constexpr float kFadeSpeed = 0.2f;
// Left, top, right, bottom. The knobs' areas reach to both sides of zero, as their picture does;
// the others begin at x 0.
constexpr std::array<int16_t, 4> kTabHit{0, 0, 108, 33}, kKnobHit{-10, -12, 10, 12}, kChannelKnobHit{-9, -12, 9, 12},
                                  kBarHit{0, -5, 298, 19}, kArrowHit{0, 0, 3, 5}, kChoiceHit{0, 0, 77, 36},
                                  kLanguageHit{0, 0, 24, 29}, kMuteHit{0, 0, 79, 48}, kResetHit{0, 0, 175, 32};
// The same numbers as in conf_draw.cpp, which sets the buttons' positions again whenever the frame
// is drawn.
constexpr float kConfTableTabButtonY = 31.526f;
constexpr std::array<float, 5> kConfTableTabButtonX{49, 157.67f, 266.33f, 375, 483.67f};
// Channels without their unlock: the toggle's and the knob's help lines.
constexpr int32_t kLockedMuteTip = 27, kLockedKnobTip = 28;

// Replaces the whole object, so a position, tip or state it had before is gone. It keeps the
// address of sprites, not a copy, so pass only looks that last as long as the UI. An id outside
// the list makes at() throw.
void put(Ui& ui, int32_t id, const OrvainStateSprites& sprites, std::array<int16_t, 4> hit, int32_t tip,
         uint8_t group, Pos pos, uint32_t flags = kConfTableObjectFlags) {
    OrvainUiObject o{};
    o.sprites = &sprites;
    o.hit_rect = hit;
    o.pos = pos;
    o.flags = flags;
    o.fade_speed = kFadeSpeed;
    o.tip = tip;
    o.group = group;
    ui.orvain->objects.objects.at(size_t(id)) = o;
}

// The five slider sets, the fifth of which no row uses: first object, group, tips of
// knob, minus and plus, and the row's y.
struct SliderSet {
    int32_t first;
    // Tab + 4, so 4 is tab 0 and 6 is tab 2; conf_set_up_objects works the tab out from it.
    uint8_t group;
    std::array<int32_t, 3> tips;
    float y;
};
constexpr std::array<SliderSet, 8> kSliderSets{{{73, 4, {3, 4, 5}, 84.622f},
                                                {77, 4, {6, 7, 8}, 121.126f},
                                                {81, 4, {9, 10, 11}, 157.63f},
                                                {85, 4, {12, 13, 14}, 194.133f},
                                                {89, 4, {15, 15, 15}, 230.637f},
                                                {100, 6, {101, 102, 103}, 84.622f},
                                                {104, 6, {104, 105, 106}, 121.126f},
                                                {108, 6, {107, 108, 109}, 157.63f}}};

// Two-way choices: object, tip, tab (3 takes its own sheet).
struct Choice {
    // The tab gives both the object's group and, for choices, the sheet.
    int32_t object, tip, tab;
};
// The order counts: an even index gets the left column's look and an odd one the right's, so pairs
// must stay together. Object 93 is index 0 and left, 126 is index 13 and right.
constexpr std::array<Choice, 14> kChoices{{{93, 18, 0},
                                           {94, 19, 0},
                                           {95, 20, 0},
                                           {96, 21, 0},
                                           {112, 110, 2},
                                           {113, 111, 2},
                                           {116, 114, 2},
                                           {117, 115, 2},
                                           {119, 120, 3},
                                           {120, 121, 3},
                                           {121, 122, 3},
                                           {122, 123, 3},
                                           {125, 132, 3},
                                           {126, 133, 3}}};
// Reset buttons: object, tip, tab.
constexpr std::array<Choice, 4> kResets{{{97, 2, 0}, {118, 100, 2}, {127, 119, 3}, {160, 25, 1}}};
constexpr std::array<int32_t, 5> kTabTips{1, 24, 99, 118, 136};

// Where the object sits in its tab's rows; the unused fifth set keeps its own place.
Pos table_position(int32_t tab, int32_t id, Pos fallback) {
    // Reading the place from the rows keeps an object where the table has it, without a second
    // list. An id that no row holds gets the fallback.
    for (const ConfRow& row : conf_rows(tab))
        for (int32_t o = 0; o < row.count; ++o)
            if (row.objects[size_t(o)] == id) return row.positions[size_t(o)];
    return fallback;
}

}  // namespace

const std::array<ConfTab, 5>& conf_tabs() { return kConfTableTabs; }

// Only the rows in use, so 4 for tab 3 although the array behind it is longer. A tab outside 0 to
// 4 gives an empty span, which callers can loop over without a test.
std::span<const ConfRow> conf_rows(int32_t tab) {
    if (tab < 0 || tab >= int32_t(kConfTableTabs.size())) return {};
    const ConfTab& t = kConfTableTabs[size_t(tab)];
    return std::span<const ConfRow>(t.rows).first(size_t(t.row_count));
}

// Puts every object of the page in its starting state, with all channels locked. Call it before
// conf_unlock_channels and load_tab_values, since it would overwrite the looks, tips and
// highlights they set.
void conf_set_up_objects(Ui& ui) {
    const ConfLooks& l = conf_table_looks();
    for (int32_t t = 0; t < 5; ++t)
        put(ui, kConfTabButton0 + t, l.tabs[size_t(t)], kTabHit, kTabTips[size_t(t)], kConfTabGroup,
            {kConfTableTabButtonX[size_t(t)], kConfTableTabButtonY});
    for (const SliderSet& s : kSliderSets) {
        const int32_t tab = s.group - 4;
        // The fallback matters only for the set at 89, which is in no row and so takes its y of
        // 230.637 from the list.
        put(ui, s.first, l.knob, kKnobHit, s.tips[0], s.group, table_position(tab, s.first, {kTrackX, s.y}));
        put(ui, s.first + 1, l.bar, kBarHit, 0, s.group, table_position(tab, s.first + 1, {kTrackX, s.y}));
        put(ui, s.first + 2, l.minus, kArrowHit, s.tips[1], s.group, table_position(tab, s.first + 2, {kArrowX, s.y}));
        put(ui, s.first + 3, l.plus, kArrowHit, s.tips[2], s.group, table_position(tab, s.first + 3, {kArrowX, s.y}));
    }
    for (size_t i = 0; i < kChoices.size(); ++i) {
        const Choice& c = kChoices[i];
        // Odd and even indexes give the column, and tab 3 selects the second sheet.
        put(ui, c.object, l.choices[c.tab == 3 ? 1 : 0][i % 2], kChoiceHit, c.tip, uint8_t(c.tab + 4),
            table_position(c.tab, c.object, {}));
    }
    // Both arrows share one tip; group 6 is tab 2.
    for (int32_t k = 0; k < 2; ++k)
        put(ui, 114 + k, l.arrows[size_t(k)], kLanguageHit, 117, 6, table_position(2, 114 + k, {}));
    for (int32_t ch = 0; ch < OrvainConf::kChannels; ++ch) {
        // Toggles and knobs begin with the locked tips, and the toggles with the locked look too.
        put(ui, kConfFirstMute + ch, l.mute_locked, kMuteHit, kLockedMuteTip, 5,
            table_position(1, kConfFirstMute + ch, {}), kMuteFlags);
        put(ui, kConfFirstKnob + ch, l.knob, kChannelKnobHit, kLockedKnobTip, 5,
            table_position(1, kConfFirstKnob + ch, {}));
    }
    for (const Choice& r : kResets)
        put(ui, r.object, l.reset, kResetHit, r.tip, uint8_t(r.tab + 4), kResetPos, kResetFlags);
}

// Changes only looks and tips, so positions, flags and mutes stay as they are and it can run again
// when the game's variables change. A knob looks the same either way; only its tip differs.
void conf_unlock_channels(Ui& ui, const game::Game& game) {
    const ConfLooks& l = conf_table_looks();
    auto& objects = ui.orvain->objects.objects;
    for (int32_t ch = 0; ch < OrvainConf::kChannels; ++ch) {
        OrvainUiObject& mute = objects[size_t(kConfFirstMute + ch)];
        OrvainUiObject& knob = objects[size_t(kConfFirstKnob + ch)];
        const bool last = ch == OrvainConf::kChannels - 1;
        // Channel 0 depends on G011, channel 5 on G016, and so on. The last channel is open
        // without a variable, and its own is not read.
        const bool unlocked = last || game::var(game, fmt::format("G{:03}", 11 + ch)) != 0;
        mute.sprites = unlocked ? &l.mute_unlocked : &l.mute_locked;
        // Each channel has tips four apart: channel 3 takes 55 for the toggle and 56 for the knob.
        // The last channel is outside this series, with 39 and 40.
        mute.tip = !unlocked ? kLockedMuteTip : last ? 39 : 43 + 4 * ch;
        knob.tip = !unlocked ? kLockedKnobTip : last ? 40 : 44 + 4 * ch;
    }
}

// Clears the bars of both slider tabs before lighting at most one, so no highlight is left behind
// after a change of tab. A row without a slider, such as -1, just clears them.
void conf_highlight_bar(Ui& ui, int32_t tab, int32_t row) {
    // Each bar is the second object of its set, so 74 belongs to the set at 73. The 90 is the bar
    // of the set that no row uses.
    static constexpr std::array<int32_t, 5> kTab0Bars{74, 78, 82, 86, 90};
    static constexpr std::array<int32_t, 3> kTab2Bars{101, 105, 109};
    auto& objects = ui.orvain->objects.objects;
    for (int32_t bar : kTab0Bars) objects[size_t(bar)].flags &= ~kObjSelected;
    for (int32_t bar : kTab2Bars) objects[size_t(bar)].flags &= ~kObjSelected;
    if (tab == 0 && row >= 0 && row < int32_t(kTab0Bars.size())) objects[size_t(kTab0Bars[size_t(row)])].flags |= kObjSelected;
    if (tab == 2 && row >= 0 && row < int32_t(kTab2Bars.size())) objects[size_t(kTab2Bars[size_t(row)])].flags |= kObjSelected;
}

}  // namespace ostrel::ui
