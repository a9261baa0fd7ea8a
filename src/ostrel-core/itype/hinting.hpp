#pragma once
// The records that TrueType hinting and the automatic hinter keep per size
// instance, and the two entry points through which the glyph pipeline reaches
// them: running a TrueType program, and running the automatic hinter.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "itype/outline.hpp"

namespace ostrel::itype {

struct OutlineFace;
struct SizeInstance;

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Instructions one TrueType program run may execute, calls included.
inline constexpr uint32_t kInstructionBudget = 10'000'000;

struct GraphicsState {
    int32_t control_value_cut_in = 68;
    int32_t single_width_cut_in = 0;
    int32_t single_width_value = 0;
    uint16_t scan_control = 0;
    uint16_t scan_type = 0;
    uint32_t instruction_control = 0;  // bit 0 grid fitting off, bit 1 keep prep changes out of the stored copy
    int32_t minimum_distance = 64;
    uint32_t round_mode = 2;
    int32_t super_round_mask = 0;
    int32_t super_round_period = 0;
    uint16_t super_round_phase = 0;
    uint16_t super_round_threshold = 0;
    uint16_t delta_base = 9;
    uint16_t delta_shift = 3;
    int16_t single_width_value_units = 0;
    uint8_t auto_flip = 1;

    // Rounds a 26.6 distance by the round mode.
    int32_t round(int32_t d) const;
    // Decodes an SROUND (or, with `is_45`, an S45ROUND) argument.
    void set_super_round(int32_t argument, bool is_45);

    static GraphicsState zeroed() {
        return GraphicsState{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
};

struct FunctionDef {
    SharedBytes program;
    uint32_t program_length = 0;
    uint32_t start = 0;
    uint16_t body_length = 0;
    uint8_t opcode = 0;
};

// Script class of a glyph, 0..19 (1 Latin ... 7 CJK ideographs ... 19 Gujarati).
using ScriptClass = uint8_t;

// Index of each reference value of the other scripts in `AutoHintState::script_values`.
enum ScriptValue : uint8_t {
    kDevanagariTop, kDevanagariBottom, kBengaliTop, kBengaliBottom, kGurmukhiTop, kGurmukhiBottom,
    kTeluguTop, kTeluguBottom, kMalayalamTop2, kMalayalamTop, kMalayalamBottom2, kMalayalamBottom,
    kTamilTop2, kTamilTop, kTamilBottom2, kTamilBottom, kOriyaTop2, kOriyaTop, kOriyaBottom2, kOriyaBottom,
    kSinhalaTop2, kSinhalaTop, kSinhalaBottom2, kSinhalaBottom, kThaiTopA, kThaiTopB, kThaiBottomA, kThaiBottomB,
    kKhmerTop, kKhmerBottom2, kKhmerBottom, kGujaratiTop2, kGujaratiTop, kGujaratiBottom2, kGujaratiBottom,
    kArabicBottom, kScriptValueCount
};

// The automatic hinter's per-size reference heights and state. Every run writes it,
// so a size instance must not be shared across threads while it hints.
struct AutoHintState {
    int32_t cap_height = 0, cap_overshoot = 0, x_height = 0, x_overshoot = 0;
    int32_t baseline = 0, baseline_undershoot = 0;
    int32_t left_bearing = 0, right_bearing = 0;
    int32_t cjk_stem_top = 0, cjk_stem_bottom = 0, cjk_top = 0, cjk_bottom = 0;
    int32_t hangul_ref_top = 0, hangul_ref_bottom = 0, hangul_top = 0, hangul_bottom = 0;
    int32_t script_values[kScriptValueCount] = {};  // devanagari_top ... arabic_bottom, in that order
    int32_t last_stem_top = 0, last_stem_bottom = 0;
    uint16_t pixel_size = 0;
    uint16_t outline_kind_code = 0;  // 0 TrueType, 7 CFF
    int16_t status = 0;
};

// What a glyph program's hook hands to the automatic hinter.
struct AutoHintHook {
    AutoHintState* state = nullptr;
    uint8_t auto_hint = 0;
    ScriptClass script = 0;
    uint32_t code_point = 0xFFFF;
    // When `face` is set, the code point and script are looked up from the glyph at
    // the call instead: most glyph programs never reach the hinter, and the reverse
    // character-map lookup costs more than many a whole program.
    const OutlineFace* face = nullptr;
    const std::array<uint32_t, 3>* unicode_ranges = nullptr;
    uint16_t glyph = 0;
};

struct HintingState;

// Runs one TrueType program over the twilight zone of `state` and the glyph zone;
// true when the run was cut short. `hook` is null for the font and control value
// programs. The run takes its instructions from the glyph load's shared budget when
// one is under way, else gets a budget of its own.
bool run_truetype_program(HintingState& state, const SharedBytes& program, bool is_font_program, GlyphOutline& zone,
                          const AutoHintHook* hook);

// The hook of the extension call 11: hands the glyph zone to the automatic hinter.
void auto_hint_callback(GlyphOutline& outline, const AutoHintHook& hook);

// The automatic hinter's per-size set-up (reference glyphs measured through the
// instance's own loader; may switch `auto_hint` off).
void set_up_auto_hinter(SizeInstance& instance, const OutlineFace& face);

// Grid-fits one scaled outline in place. It writes the size instance's state (the
// bearings, the status, the last stem edges), so one size instance must not hint on
// two threads at once; the hinter takes no lock of its own.
void run_auto_hinter(GlyphOutline& outline, ScriptClass script, uint32_t code_point, AutoHintState& state);

}  // namespace ostrel::itype
