#pragma once
// What a button, list item or key of the first title's screens does (`UiAction`), and
// the items a screen offers: its hit rectangles and the title menu's entries.

#include <cstdint>
#include <string_view>

namespace ostrel::ui {

// One operation of the screens and its argument, 16 bytes: the code at byte 0; an
// 8-bit argument at byte 1 (music control), a 16-bit one at bytes 2..3 (flowchart
// node), a 32-bit one at bytes 4..7 and a 64-bit one at bytes 8..15.
struct UiAction {
    enum Code : uint8_t {
        NewGame = 0,
        BeginNewGame = 1,
        Continue = 2,
        LoadSlot = 3,           // slot
        OpenLoad = 4,
        OpenSave = 5,
        OpenConfig = 6,
        OpenFlowchart = 7,
        FlowchartNode = 8,      // node (16-bit)
        ExtrasFromTitle = 9,
        OpenExtras = 10,
        ReturnAfterReplay = 11,
        ReturnToTitle = 12,
        OpenGallery = 13,
        CgItem = 14,            // group
        OpenMusic = 15,
        MusicTrack = 16,        // track
        MusicControl = 17,      // button 0..5 (byte)
        MusicVolumeDrag = 18,
        OpenMovies = 19,
        PlayMovie = 20,         // movie row
        OpenEndings = 21,
        Ending = 22,            // ending row
        TitleFromMenu = 23,
        SaveLoadSlot = 24,      // slot
        Back = 25,
        JumpToBacklogEntry = 26,
        ConfigControl = 27,     // value (32-bit), control id (64-bit)
        Yes = 28,
        No = 29,
        None = 255,
    };

    uint8_t code = None;
    uint8_t byte = 0;
    int16_t value16 = 0;
    int32_t value32 = 0;
    uint64_t value64 = 0;

    static constexpr UiAction of(Code c) { return {c}; }
    static constexpr UiAction with_u64(Code c, uint64_t v) { return {c, 0, 0, 0, v}; }
    static constexpr UiAction flowchart_node(int16_t node) { return {FlowchartNode, 0, node}; }
    static constexpr UiAction music_control(uint8_t button) { return {MusicControl, button}; }
    static constexpr UiAction config_control(int32_t value, uint64_t id) { return {ConfigControl, 0, 0, value, id}; }

    bool is_none() const { return code == None; }
    // Same code, and the argument fields that code carries; bytes it does not carry do
    // not count.
    bool operator==(const UiAction& o) const;
};
static_assert(sizeof(UiAction) == 16);

// A canvas rectangle (1920x1080) and what touching it does. A rectangle of zero size
// never hits; it keeps the positions of the items after a hidden one.
struct HitTarget {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    UiAction action;
};

// An entry of the title menu: its action and the label's rectangle in the label part.
struct TitleMenuItem {
    static constexpr std::string_view kLabelPart = "titlemenu";
    UiAction action;
    std::string_view label_part = kLabelPart;
    float source_x = 0;
    float source_y = 0;
    float source_width = 0;
    float source_height = 0;
};

}  // namespace ostrel::ui
