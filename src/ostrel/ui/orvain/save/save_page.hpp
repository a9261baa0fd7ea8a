#pragma once
// What the save and load page's steps (save.cpp) and its input (save_input.cpp) share:
// its objects, dialogs, pop-ups, sounds and counts.

#include <cstdint>

#include "ui/model/orvain_objects.hpp"
#include "ui/model/orvain_save.hpp"

namespace ostrel::ui {

// Objects 8..27 are the twenty cells, 28..33 the six page tabs, all of group 2.
inline constexpr int32_t kOrvainSaveFirstCell = 8, kOrvainSaveFirstTab = 28;
inline constexpr uint8_t kOrvainSaveGroup = 2;

// Dialog kinds: load, save into an empty slot, overwrite (also a copy onto a used slot),
// after a failure, delete, copy onto an empty slot.
inline constexpr uint32_t kOrvainLoadDialog = 0, kOrvainSaveDialog = 1, kOrvainOverwriteDialog = 2,
                          kOrvainSaveFailedDialog = 7, kOrvainDeleteDialog = 21, kOrvainCopyDialog = 22;
// Pop-ups: saving, loading, copying, deleting, failed, an empty slot.
inline constexpr uint32_t kOrvainSavingPopup = 159, kOrvainLoadingPopup = 160, kOrvainCopyingPopup = 163,
                          kOrvainDeletingPopup = 164, kOrvainSaveFailedPopup = 165, kOrvainEmptySlotPopup = 169;
// A held pop-up of an action in progress, and the timed notices.
inline constexpr int32_t kOrvainSaveActionSteps = 1200, kOrvainSaveNoticeSteps = 480;

// System sounds: page flip and copy start, cancel and refusals, cursor, a refused copy
// destination, an action finished.
inline constexpr uint64_t kOrvainSaveSoundFlip = 0, kOrvainSaveSoundCancel = 1, kOrvainSaveSoundMove = 2,
                          kOrvainSaveSoundRefused = 6, kOrvainSaveSoundDone = 13;

// Input is held off this long after an action starts, cancel this long after one ended;
// the save cool-down after every save, delete and copy.
inline constexpr int32_t kOrvainSaveInputLock = 30, kOrvainSaveCancelLock = 40;
inline constexpr uint32_t kOrvainSaveCooldown = 180;

OrvainUiObject& save_object(Ui& ui, int32_t index);
// Starts the close fade; `result` is returned when it ends.
void orvain_save_leave(Ui& ui);
// Moves the tabs' highlight from page `from` to page `to` (either may be out of range: none).
void orvain_save_move_highlight(Ui& ui, int32_t from, int32_t to);
// Sets the grid cursor to `row` (0..19) with its column and line.
inline void orvain_save_set_row(OrvainSave& s, int32_t row) {
    s.row = row;
    s.column = row % 5;
    s.grid_line = row / 5;
}

}  // namespace ostrel::ui
