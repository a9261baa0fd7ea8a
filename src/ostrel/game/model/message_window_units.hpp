#pragma once
// Units the message window's metrics and layers share: the scale of the 640x448 layout
// space in the 1920x1080 space, and the second title's line colours (RGB 5-6-5).

#include <cstdint>

namespace ostrel::game {

inline constexpr float kLayoutToLogicalX = 3.0f;
inline constexpr float kLayoutToLogicalY = 2.4107143f;  // 1080 / 448

inline constexpr uint16_t kLineToneStyled = 0x79E0;  // framed windows
inline constexpr uint16_t kLineToneRead = 0xDC6D;    // read text
inline constexpr uint16_t kLineToneWhite = 0xFFFF;

}  // namespace ostrel::game
