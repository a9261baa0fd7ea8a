#pragma once
// A settled frame: one whose composition would give the GPU layer the very submission
// it ran last, so that the passes, the text-layout publish and the read-back are left
// out and the frame buffer keeps its picture.
//
// The game's frame is settled when nothing it draws moves by itself (no transition,
// fade, capture, effect, choice or noise, no image, sound or preview still to
// arrive) and what the frame reads is what the last composed frame read: the game's
// own bytes (but for the clocks that every frame advances and no drawing reads, and the
// layer slots that hold no layer), which hold the count of its variables' changes, the message page's glyphs and reveals, the
// language, the render settings and the count of the host's requests. The game's bytes are taken before the
// composition, so that one which changes them (the click icon's animation) keeps the
// next frame from settling. The screens' part is their overlay items, drawn every frame
// and compared item by item. The last composed frame must itself have repeated the one
// before it, so that running it again would change nothing.
//
// A playing movie counts among the inputs by the pictures uploaded into its texture and
// its fade: a frame of a 30 fps movie on a 60 Hz tick is composed for each new picture
// and left out between them. A composed frame that repeated the one before it but for
// the movie's new picture is one later frames may repeat.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/types.hpp"
#include "stage/layer_table.hpp"

namespace ostrel::game {
class Game;
}

namespace qvostrel {

struct EngineInstance;

struct SettledFrame {
    // The host's requests other than ticks, counted by the worker: each one may change
    // what a frame shows.
    uint64_t host_changes = 0;
    // Frames left out since the start (for tests and benchmarks).
    uint64_t frames_skipped = 0;

    // ---- the last composed frame
    bool recorded = false;  // it was composed at rest and its inputs are below
    std::vector<uint8_t> game_bytes;
    std::vector<ostrel::render::DrawItem> overlay_items;

    // ---- scratch of the current frame (their capacity is kept)
    std::vector<uint8_t> bytes_scratch;
    std::vector<ostrel::render::DrawItem> overlay_scratch;
    bool overlay_drawn = false;  // `overlay_scratch` holds this frame's overlay items
};

// A run of the game's bytes left out of a frame's inputs: a clock every frame advances,
// a layer slot's haze clock, or the whole of a run of slots without a layer.
struct InputGap {
    size_t at = 0;
    size_t size = 0;
};
// The game's eleven clocks and at most one gap in each layer slot.
inline constexpr size_t kMaxInputGaps = 11 + ostrel::stage::kLayerSlots;
struct InputGaps {
    std::array<InputGap, kMaxInputGaps> list;  // the first `count`, in the order of their offsets
    size_t count = 0;
    uint64_t used_slots = 0;  // the bits of the slots that hold a layer
};
// The gaps that the game's side of a frame's inputs leaves out of the game's bytes.
void frame_input_gaps(const ostrel::game::Game& game, InputGaps& out);

// Whether the frame's game side holds still by itself (see above); the screens are not
// looked at.
bool game_at_rest(const EngineInstance& instance);

// The bytes a settled frame's game side must share with the last composed frame, into
// `out` (cleared first).
void frame_input_bytes(const EngineInstance& instance, std::vector<uint8_t>& out);
// Whether frame_input_bytes would give `recorded`, read in place up to the first
// difference, without the copy.
bool same_frame_inputs(const EngineInstance& instance, std::span<const uint8_t> recorded);

// Item by item: same texture object, geometry, colour, masks, shader and blend.
bool same_draw_items(std::span<const ostrel::render::DrawItem> a, std::span<const ostrel::render::DrawItem> b);

}  // namespace qvostrel
