#pragma once
// What the script waits for. Commands run only while the wait is None.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::game {

enum class WaitKind : uint8_t {
    None = 0,
    Time = 1,
    Click = 2,
    Transition = 3,
    Layer = 4,
    Choice = 5,
    Voice = 6,
    Message = 7,
    Movie = 8,
    Halt = 9,
    TeaTime = 10,
};

struct WaitState {
    WaitKind kind = WaitKind::Halt;
    // Time: ms left and whether the player's advance ends it early.
    float left = 0;
    bool click = false;
    // Layer: the slot (negative: any) and the busy mask.
    int32_t layer = 0;
    int32_t mask = 0;
    // Message: wait for the voice as well.
    bool voice = false;

    static WaitState none() { return {WaitKind::None}; }
    static WaitState time(float left_ms, bool click) { return {WaitKind::Time, left_ms, click}; }
    static WaitState layer_wait(int32_t slot, int32_t busy_mask) { return {WaitKind::Layer, 0, false, slot, busy_mask}; }
    static WaitState message(bool voice) { return {WaitKind::Message, 0, false, 0, 0, voice}; }
    static WaitState of(WaitKind kind) { return {kind}; }

    bool is(WaitKind k) const { return kind == k; }
    // Same kind, and the fields that kind carries: Time its time left (a time that is
    // not a number equals nothing) and click flag, Layer both numbers, Message its voice
    // flag. Fields a kind does not carry do not count.
    bool operator==(const WaitState& o) const {
        if (kind != o.kind) return false;
        switch (kind) {
            case WaitKind::Time: return left == o.left && click == o.click;
            case WaitKind::Layer: return layer == o.layer && mask == o.mask;
            case WaitKind::Message: return voice == o.voice;
            default: return true;
        }
    }
};

// "Time { left: 1200.0, click: false }", "Layer(3, 8)", "Message { voice: true }", "Click".
std::string wait_debug_text(const WaitState& wait);
// The engine-state document's lower-case name; empty for None.
std::string_view wait_document_name(WaitKind kind);

}  // namespace ostrel::game
