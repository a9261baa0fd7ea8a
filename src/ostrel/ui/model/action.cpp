/*
 * Compares the code first, then the argument that code selects, which is how action_position finds
 * an entry.
 */
#include "ui/model/action.hpp"

namespace ostrel::ui {

bool UiAction::operator==(const UiAction& o) const {
    if (code != o.code) return false;
    switch (code) {
        case LoadSlot:
        case CgItem:
        case MusicTrack:
        case PlayMovie:
        case Ending:
        case SaveLoadSlot:
            return value64 == o.value64;
        case FlowchartNode:
            return value16 == o.value16;
        case MusicControl:
            return byte == o.byte;
        case ConfigControl:
            return value32 == o.value32 && value64 == o.value64;
        // A new code that carries an argument needs its own case, or different arguments compare
        // equal.
        default:
            return true;
    }
}

}  // namespace ostrel::ui
