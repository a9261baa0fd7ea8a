// Where the configuration's controls sit on each page, and their touch rectangles.
#include <algorithm>

#include "base/numeric.hpp"
#include "game/screen_face.hpp"
#include "ui/config/config_screen.hpp"
#include "ui/config/config_values.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

using ConfigLayoutKind = ConfigControl::Kind;

// ---- header: the page tabs and the reset button, on every page, never scrolled
constexpr float kHeaderY = 96;
// A tab's place here is its page number, its position in the controls' list and its id.
// focus_remembered_config_control relies on this when it focuses position p for page p.
constexpr float kPageTabX[] = {408, 656, 888};
constexpr float kResetX = 1536;

// ---- page 0: four slider rows, three value boxes, four on/off pairs, the languages
constexpr float kTextRowY[] = {243, 422, 594, 739};
constexpr float kTextLeftX = 735, kTextBarX = 362, kTextRightX = 1356, kBarAbove = 108;
// The first two boxes stand beside slider rows 0 and 1, the third beside the first on/off pair.
// The lines in config_nav.cpp group them the same way.
constexpr float kValueBoxes[][2] = {{1425, 227}, {1425, 406}, {871, 868}};
constexpr float kTextPairX = 731, kTextPairGap = 49;
constexpr float kTextPairY[] = {879, 1031, 1184, 1343};
constexpr float kLanguageX = 731;
constexpr float kLanguageY[] = {1486, 1535, 1584, 1633};

// ---- page 1: three volume rows, the effect test, two on/off pairs, then the voices
constexpr float kVolumeRowY[] = {253, 319, 387};
constexpr float kVolumeLeftX = 736, kVolumeBarX = 362.99997f, kVolumeRightX = 1357, kVolumeBoxX = 1430;
constexpr float kVolumeBoxAbove = 12;
constexpr float kEffectTestX = 1682, kEffectTestY = 310;
// Pair numbers run on from page 0's 0 to 3, so this page's pairs are 4 and 5, with control ids 508
// to 511.
constexpr uint64_t kFirstSoundPair = 4;
constexpr float kSoundPairX = 728;
constexpr float kSoundPairY[][2] = {{570, 624}, {716, 770}};
// Voice rows are placed in the 448-line layout, then taken to the canvas.
constexpr float kConfigLayoutVoiceRowStep = 50.607f, kConfigLayoutVoiceRowTop = 370.01f;
constexpr float kVoiceLeftX = 735, kVoiceBarX = 362.01f, kVoiceRightX = 1356, kVoiceBoxX = 1428.99f,
                kVoiceTestX = 1680.99f;
// These offsets are in 448-line units, unlike kBarAbove and kVolumeBoxAbove: 44.8 becomes the same
// 108 canvas units once converted.
constexpr float kVoiceBarAbove = 44.8f, kVoiceBoxAbove = 4.9778f, kVoiceTestAbove = 3.7333f;
// Voices share the row numbers with the three volume rows and the test numbers with the effect
// test, so voice 0 has row 3 and test 1.
constexpr uint64_t kConfigLayoutFirstVoiceRow = 3, kConfigLayoutFirstVoiceTest = 1;
constexpr float kConfigLayoutCanvasLines = 1080, kConfigLayoutLines = 448;

constexpr size_t kHeaderCount = ConfigControl::kHeaderControls;
// The counts only size the list's storage and mirror what config_layout adds: 4 header controls,
// 12 slider parts, 3 boxes, 8 buttons and 4 languages make 31.
constexpr size_t kTextPageCount = kHeaderCount + 3 * std::size(kTextRowY) + std::size(kValueBoxes) +
                                  2 * std::size(kTextPairY) + std::size(kLanguageY);
constexpr size_t kSoundPageCount = kHeaderCount + 4 * std::size(kVolumeRowY) + 1 + 2 * std::size(kSoundPairY);
constexpr size_t kControlsPerVoice = 5;

// The first voice row, 370.01, lands at about 892 on the canvas, and each further row about 122
// lower.
float config_layout_to_canvas(float y) { return y * kConfigLayoutCanvasLines / kConfigLayoutLines; }

// ---- touch rectangles: each control snapped to the 640x448 layout, then a box per kind
constexpr float kConfigLayoutRowScale = 2.4107144f;
// The band of the canvas, between header and lower edge, in which scrolled controls can be
// touched.
constexpr float kClipTop = 165, kClipBottom = 1023;
constexpr float kSliderTrack = 508;

// Offsets in 640x448 units from the control's snapped corner. The right edge is inclusive, the
// bottom edge is not.
struct ConfigLayoutBox {
    int32_t left, top, right, bottom;
};
constexpr ConfigLayoutBox kPageTabBox{0, 4, 64, 30}, kResetBox{0, 0, 96, 30}, kArrowBox{0, 0, 26, 17};
constexpr ConfigLayoutBox kValueBox{0, 0, 96, 30}, kValueBoxWide{0, 0, 130, 30};
constexpr ConfigLayoutBox kSoundBox{0, 0, 45, 27}, kVoiceTestBox{0, 0, 34, 24}, kLanguageBox{0, 7, 56, 27};
constexpr ConfigLayoutBox kSliderBox{144, 39, 167, 64};
constexpr ConfigLayoutBox kPairNarrow{0, 0, 40, 20}, kPairNarrowLow{0, 2, 40, 22}, kPairWide{0, 0, 82, 20};
constexpr ConfigLayoutBox kPairMid{0, 0, 69, 20}, kPairSecondMid{0, 0, 56, 20}, kPairStandard{0, 0, 80, 20},
              kPairLong{0, 0, 147, 20};

// An on/off button's box by its pair row and button. The multi-language edition widens
// the rows whose labels are longer there, and more when English was chosen on the screen.
ConfigLayoutBox pair_box(uint64_t row, bool first, bool multi_language, bool english_wide) {
    // Here `first` means the button with sub 1, the upper one of the pair. Its row 2 widens for
    // the multi-language edition alone, while the lower button's row 2 widens only with the
    // English layout.
    if (first) {
        switch (row) {
            case 0:
            case 4:
            case 5: return kPairNarrow;
            case 1: return english_wide ? kPairWide : kPairNarrow;
            case 2: return multi_language ? kPairWide : kPairMid;
            default: return kPairStandard;  // row 3 and any row past the pairs
        }
    }
    switch (row) {
        case 0:
        case 4:
        case 5: return kPairNarrowLow;
        case 1: return english_wide ? kPairWide : kPairSecondMid;
        case 2:
        case 3: return english_wide ? kPairLong : kPairStandard;
        default: return kPairStandard;
    }
}

// Snaps the corner to a whole 640x448 position before adding the box, then scales back by 3 across
// and about 2.41 down. The reset button at (1536, 96) snaps to (512, 39) and gives x 1536, width
// 291, y about 94 and height about 72.
HitTarget snapped_target(float x, float y, const ConfigLayoutBox& box, bool clipped) {
    // Kept in 64 bits so that adding the box offsets cannot overflow, even at the ends of the
    // 32-bit range.
    const int64_t gx = trunc_sat<int32_t>(x * 640.0f / 1920.0f);
    const int64_t gy = trunc_sat<int32_t>(y * 448.0f / 1080.0f);
    HitTarget t;
    t.x = float((gx + box.left) * 3);
    t.width = float((box.right - box.left + 1) * 3);
    t.y = float(gy + box.top) * kConfigLayoutRowScale;
    t.height = float(box.bottom - box.top) * kConfigLayoutRowScale;
    if (clipped) {
        // Both edges are clamped, so a control scrolled wholly out of the band keeps its target
        // but with height 0. One at y 1100 ends with both edges at 1023.
        const float top = std::clamp(t.y, kClipTop, kClipBottom);
        const float bottom = std::clamp(t.y + t.height, kClipTop, kClipBottom);
        t.y = top;
        t.height = std::max(bottom - top, 0.0f);
    }
    return t;
}

}  // namespace

// Positions 0 to 2 are the page tabs. Any later position gives the reset button, so callers must
// stay below kHeaderControls.
ConfigControl config_header_control(uint64_t position) {
    if (position < std::size(kPageTabX)) return {ConfigLayoutKind::PageTab, 0, position, kPageTabX[position], kHeaderY};
    return {ConfigLayoutKind::Reset, 0, 0, kResetX, kHeaderY};
}

// The id is what apply_config_control takes. It follows from the order of Kind, so reordering that
// enum shifts the ids that the ranges in step_config_repeat and the 300 in config_navigate count
// on. Pair 4 with sub 1 gives 509, and left arrow row 3 gives 103. Indexes must stay below 100 to
// keep out of the next hundred.
uint64_t ConfigControl::id() const {
    switch (kind) {
        case PageTab: return index;
        case Reset: return kResetId;
        case OnOff: return 500 + 2 * index + sub;
        // The other kinds count in hundreds from the left arrows' 100.
        default: return (uint64_t(kind) - 1) * 100 + index;
    }
}

std::vector<ConfigControl> ConfigScreen::config_layout(float scroll) const {
    std::vector<ConfigControl> list;
    config_layout(scroll, list);
    return list;
}

// The order of this list matters beyond drawing: a focus index and the entries of the navigation
// grid are positions in it. Scroll changes only y, so positions stay the same for one page and
// voice list at any scroll.
void ConfigScreen::config_layout(float scroll, std::vector<ConfigControl>& list) const {
    list.clear();
    const uint64_t page = config_paging.page;
    list.reserve(page == 0 ? kTextPageCount : page == 1 ? kSoundPageCount + kControlsPerVoice * voice_list.size()
                                                        : kHeaderCount);
    // Takes the scroll off every control added through it. The header controls are pushed directly
    // and so stay put.
    const auto add = [&](ConfigLayoutKind kind, uint64_t index, float x, float y, uint8_t sub = 0) {
        list.push_back({kind, sub, index, x, y - scroll});
    };
    // The header comes first on every page, so positions below kHeaderCount mean tabs and reset
    // everywhere.
    for (uint64_t i = 0; i < kHeaderCount; ++i) list.push_back(config_header_control(i));

    if (page == 0) {
        for (uint64_t r = 0; r < std::size(kTextRowY); ++r) {
            add(ConfigLayoutKind::LeftArrow, r, kTextLeftX, kTextRowY[r]);
            add(ConfigLayoutKind::SliderBar, r, kTextBarX, kTextRowY[r] - kBarAbove);
            add(ConfigLayoutKind::RightArrow, r, kTextRightX, kTextRowY[r]);
        }
        for (uint64_t i = 0; i < std::size(kValueBoxes); ++i) add(ConfigLayoutKind::ValueBox, i, kValueBoxes[i][0], kValueBoxes[i][1]);
        for (uint64_t r = 0; r < std::size(kTextPairY); ++r) {
            add(ConfigLayoutKind::OnOff, r, kTextPairX, kTextPairY[r], 1);
            add(ConfigLayoutKind::OnOff, r, kTextPairX, kTextPairY[r] + kTextPairGap, 0);
        }
        for (uint64_t i = 0; i < std::size(kLanguageY); ++i) add(ConfigLayoutKind::Language, i, kLanguageX, kLanguageY[i]);
    } else if (page == 1) {
        for (uint64_t r = 0; r < std::size(kVolumeRowY); ++r) {
            add(ConfigLayoutKind::LeftArrow, r, kVolumeLeftX, kVolumeRowY[r]);
            add(ConfigLayoutKind::SliderBar, r, kVolumeBarX, kVolumeRowY[r] - kBarAbove);
            add(ConfigLayoutKind::RightArrow, r, kVolumeRightX, kVolumeRowY[r]);
            add(ConfigLayoutKind::SoundBox, r, kVolumeBoxX, kVolumeRowY[r] - kVolumeBoxAbove);
        }
        add(ConfigLayoutKind::VoiceTest, 0, kEffectTestX, kEffectTestY);
        for (uint64_t p = 0; p < std::size(kSoundPairY); ++p) {
            add(ConfigLayoutKind::OnOff, kFirstSoundPair + p, kSoundPairX, kSoundPairY[p][0], 1);
            add(ConfigLayoutKind::OnOff, kFirstSoundPair + p, kSoundPairX, kSoundPairY[p][1], 0);
        }
        for (size_t u = 0; u < voice_list.size(); ++u) {
            // The place in the list, u, sets the height on screen, while the voice's own index v
            // goes into the ids. A voice therefore keeps its ids wherever its row lands.
            const uint64_t v = voice_list[u].index;
            const float b = float(u) * kConfigLayoutVoiceRowStep + kConfigLayoutVoiceRowTop;
            add(ConfigLayoutKind::LeftArrow, v + kConfigLayoutFirstVoiceRow, kVoiceLeftX, config_layout_to_canvas(b));
            add(ConfigLayoutKind::SliderBar, v + kConfigLayoutFirstVoiceRow, kVoiceBarX, config_layout_to_canvas(b - kVoiceBarAbove));
            add(ConfigLayoutKind::RightArrow, v + kConfigLayoutFirstVoiceRow, kVoiceRightX, config_layout_to_canvas(b));
            add(ConfigLayoutKind::SoundBox, v + kConfigLayoutFirstVoiceRow, kVoiceBoxX, config_layout_to_canvas(b - kVoiceBoxAbove));
            add(ConfigLayoutKind::VoiceTest, v + kConfigLayoutFirstVoiceTest, kVoiceTestX, config_layout_to_canvas(b - kVoiceTestAbove));
        }
    }
}

void ConfigScreen::append_config_targets(const Ui& ui, const game::Game& game, std::vector<HitTarget>& targets) const {
    // The frame's hover reads the targets every frame: the controls' list keeps its
    // storage on the thread (this does not nest).
    thread_local std::vector<ConfigControl> controls;
    // Uses the scroll as eased so far, not its target, so the rectangles move along with the page
    // during the ease.
    config_layout(config_paging.shown_scroll, controls);
    const bool multi_language = game::multi_language_edition(game);
    // Implies multi_language, so pair_box never sees the English widths without that edition.
    const bool english_wide = multi_language && ui.english_layout;
    const bool sound_page = config_paging.page != 0;
    targets.reserve(targets.size() + controls.size());
    for (const ConfigControl& c : controls) {
        float x = c.x;
        ConfigLayoutBox box{};
        switch (c.kind) {
            case ConfigLayoutKind::PageTab: box = kPageTabBox; break;
            case ConfigLayoutKind::Reset: box = kResetBox; break;
            case ConfigLayoutKind::LeftArrow:
            case ConfigLayoutKind::RightArrow: box = kArrowBox; break;
            case ConfigLayoutKind::SliderBar: {
                // The bar's box covers the knob, which sits where the row's setting is.
                const ConfigValueRange range = config_value_range(sound_page, game, c.index);
                // A maximum of 0 puts the knob at the left end instead of dividing by zero. A
                // value of 30 out of 100 moves the box 152.4 to the right: a bar at 362 snaps to
                // 171, and the knob's target starts at (171 + 144) * 3 = 945.
                const float f = range.maximum > 0 ? std::clamp(range.value / range.maximum, 0.0f, 1.0f) : 0.0f;
                x = x + f * kSliderTrack;
                box = kSliderBox;
                break;
            }
            case ConfigLayoutKind::ValueBox: box = multi_language ? kValueBoxWide : kValueBox; break;
            case ConfigLayoutKind::OnOff: box = pair_box(c.index, c.sub == 1, multi_language, english_wide); break;
            case ConfigLayoutKind::SoundBox: box = kSoundBox; break;
            case ConfigLayoutKind::VoiceTest: box = kVoiceTestBox; break;
            case ConfigLayoutKind::Language: box = kLanguageBox; break;
            default: break;
        }
        // Another use of the order of Kind: kinds before LeftArrow go unclipped. The tabs and the
        // reset button sit at y 96, where clipping at 165 would cut away almost their whole
        // height.
        HitTarget t = snapped_target(x, c.y, box, c.kind >= ConfigLayoutKind::LeftArrow);
        t.action = UiAction::config_control(0, c.id());
        targets.push_back(t);
    }
}

}  // namespace ostrel::ui
