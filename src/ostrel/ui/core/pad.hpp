#pragma once
// The engine's pad buttons: the one vocabulary of keys, controller buttons and the
// presses the host synthesises, as the screens receive them.

#include <array>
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

// The codes the screens receive; 20 and above route nowhere.
inline constexpr uint32_t kPadButtonCount = 20;

// The direction codes: the d-pad and the left stick.
constexpr bool is_direction_button(uint32_t button) {
    return button <= kPadRight || (button >= kPadStickUp && button <= kPadStickRight);
}

// The second title's button masks, by code: the bit layout of the classic digital pad
// its screens were written for.
inline constexpr std::array<uint32_t, kPadButtonCount> kSecondTitleButtonMasks{
    0x10,    0x40,    0x80,    0x20,     // up, down, left, right
    0x2000,  0x4000,  0x1000,  0x8000,   // confirm, cancel, 6, 7
    0x400,   0x800,   0x100,   0x200,    // L1, R1, L2, R2
    0x4,     0x2,                        // R3, L3
    0x10000, 0x40000, 0x80000, 0x20000,  // left stick up, down, left, right
    0x1,     0x8,                        // select, start
};

}  // namespace ostrel::ui
