#pragma once
// The engine's pad buttons: the one vocabulary of keys, controller buttons and the
// presses the host synthesises, as the screens receive them.

#include <cstdint>

namespace ostrel::ui {

// Codes 0..19 reach the screens; 20..22 pass only between the host and the engine
// (scrolling arrives as up and down, hold-to-skip drives the game's skip flag).
enum PadButton : uint32_t {
    kPadUp = 0,
    kPadDown = 1,
    kPadLeft = 2,
    kPadRight = 3,
    kPadConfirm = 4,
    kPadCancel = 5,
    kPadButton6 = 6,  // backlog, slot delete
    kPadButton7 = 7,  // menu
    kPadL1 = 8,
    kPadR1 = 9,
    kPadL2 = 10,
    kPadR2 = 11,
    kPadR3 = 12,
    kPadL3 = 13,
    kPadStickUp = 14,
    kPadStickDown = 15,
    kPadStickLeft = 16,
    kPadStickRight = 17,
    kPadSelect = 18,
    kPadStart = 19,
    kPadScrollUp = 20,
    kPadScrollDown = 21,
    kPadHoldSkip = 22,
};

}  // namespace ostrel::ui
