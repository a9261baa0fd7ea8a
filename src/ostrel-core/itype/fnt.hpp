#pragma once
// The TrueType bytecode interpreter: one `FntMachine` per program run, built around
// a size instance's persistent hinting state (control values, storage, definitions,
// twilight zone, graphics state) and the glyph zone being hinted.
//
// Coordinates are 26.6 fixed point (64 = one pixel); vectors are 2.14 (16384 = 1.0).
// Every failure of an instruction ends the whole run; the interpreter writes no log.
//
// MPS pushes what MPPEM pushes: the pixel size scaled for the projection vector, and
// 0 during the font program. An instance keeps no point size; at 72 dpi the two are
// equal.

#include <cstdint>
#include <vector>

#include "itype/fixed.hpp"
#include "itype/glyph.hpp"
#include "itype/hinting.hpp"

namespace ostrel::itype {

// Values the stack can hold.
inline constexpr size_t kStackLimit = 65536;
// Deepest nesting of function calls.
inline constexpr uint32_t kMaxCallDepth = 128;
// 1.0 in 2.14 and in 16.16.
inline constexpr int32_t kOne14 = 16384;
inline constexpr int32_t kOne16 = 65536;

struct FntVector {
    int32_t x = kOne14;  // signed 16-bit 2.14 values
    int32_t y = 0;
    bool operator==(const FntVector&) const = default;
};

// (|a| * |b| + |c| / 2) / |c| with the sign of a * b * c, capped at 2^31 - 1;
// +-(2^31 - 1) by the sign of a * b when c is 0.
inline int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    if (c == 0) return (a < 0) != (b < 0) ? -kFixedMax : kFixedMax;
    uint64_t p = uint64_t(abs_u32(a)) * abs_u32(b) + abs_u32(c) / 2;
    return with_sign_capped(p / abs_u32(c), negative);
}

// The 2.14 product of a distance and a vector component.
inline int32_t mul14(int32_t d, int32_t v) { return mul_shift(d, v, 14); }

// Rounded square root of a non-negative integer.
uint64_t rounded_sqrt(uint64_t n);
// (dx, dy) as a 2.14 unit vector; (16384, 0) for the zero vector.
FntVector normalize_vector(int32_t dx, int32_t dy);
// The dot product of a freedom and a projection vector, never near zero.
int32_t freedom_dot_projection(FntVector f, FntVector p);

// Entries of the coded delta stream's prefix code; 0 when two codes collide.
size_t coded_delta_table_size();

struct FntMachine {
    enum Kind : uint8_t { kAxisX = 0, kAxisY = 1, kVector = 2, kDual = 3 };

    // The zones the program works on in place: 0 the twilight zone, 1 the glyph zone.
    // A machine starts on empty zones of its own.
    GlyphOutline own_zones[2];
    GlyphOutline* zone[2] = {&own_zones[0], &own_zones[1]};
    std::vector<int32_t> stack;
    HintingState& owner;
    SharedBytes program;
    const uint8_t* code = nullptr;  // program->data(), kept for the hot loop
    uint32_t program_length = 0;
    uint8_t zp[3] = {1, 1, 1};
    uint32_t ip = 0;
    const AutoHintHook* hook = nullptr;
    // The owner's trace of this run, or null.
    ProgramTrace* trace = nullptr;
    FntVector projection, freedom, dual;
    int32_t rp[3] = {0, 0, 0};
    int32_t loop = 0;
    uint32_t budget = kInstructionBudget;
    uint32_t call_depth = 0;
    int32_t fdotp = kOne14;
    uint8_t move_kind = kAxisX;
    uint8_t projection_kind = kAxisX;
    uint8_t dual_kind = kAxisX;
    uint8_t opcode = 0;
    // The projection vector's scale factor for control values and the pixel size, 16.16.
    int32_t projection_factor = kOne16;

    FntMachine(HintingState& owner, SharedBytes program, const AutoHintHook* hook);
    // The zone pointers may point into the machine itself.
    FntMachine(const FntMachine&) = delete;
    FntMachine& operator=(const FntMachine&) = delete;

    // Runs the program from the start; true when the run was cut short.
    bool run();
    // Executes instructions from the instruction pointer while it lies before `end`
    // and the program's end and the budget lasts; true when an instruction fails.
    bool execute(uint64_t end);
    // Runs a definition's body; true when it was cut short.
    bool call(const FunctionDef& def);

    bool point_ok(uint8_t z, int32_t p) const { return p >= 0 && uint32_t(p) < zone[z]->point_count(); }
    int32_t project(uint8_t kind, int32_t dx, int32_t dy) const;
    int32_t project_cur(uint8_t z1, int32_t p1, uint8_t z2, int32_t p2) const;
    // The displacement along the freedom vector that changes a projection by d.
    void displacement(int32_t d, int32_t& dx, int32_t& dy) const;
    void move_point(uint8_t z, int32_t p, int32_t d);
    void shift_point(uint8_t z, int32_t p, int32_t dx, int32_t dy);
    int32_t read_cvt(int32_t index) const;
    void write_cvt_pixels(int32_t index, int32_t value);
    uint16_t measure_ppem() const;
    int32_t single_width(int32_t d) const;
    bool push(int32_t v);

    // Recomputes F.P, the factor and the kinds after a vector changed.
    void vectors_changed(bool keep_fdotp = false);
    // Records an FDEF or IDEF body starting at the instruction pointer.
    bool scan_definition(FunctionDef& def);
    // FDEF and IDEF: record the body at the instruction pointer as function `index` or as
    // the instruction `opcode`. Kept out of the dispatch loop, whose computed jumps may
    // not cross the scope of an object with a destructor.
    bool define_function(size_t index);
    bool define_instruction(uint8_t opcode);
    // Skips the false branch of IF (`to_else`) or the rest of an ELSE branch.
    bool skip_branch(bool to_else);
    bool jump(int32_t offset, uint32_t own_position);

    bool extension_call();
    bool coded_delta_stream();
    bool run_delta_stream();
    // Shifts points by pushing them with the distance and running SHPIX, as the
    // compressed delta streams do; `set_loop` sets the loop register to count - 1.
    bool shift_by_shpix(const std::vector<int32_t>& points, int32_t distance, bool set_loop);

private:
    bool op_delta(int32_t range, bool points);
    bool op_engine_delta(int32_t range, int kind);
    // The end of MDRP and MIRP: the minimum distance, the move of p to distance d
    // from rp0, and the reference points.
    void place_relative(int32_t p, int32_t r0, int32_t original, int32_t d);
    bool op_mdrp();
    bool op_mirp();
    bool op_isect();
    bool op_ip();
    // The reference point of SHP, SHC and SHZ, and the shift its move gives; true
    // for a bad reference point.
    bool reference_shift(uint8_t& zone_number, int32_t& point, int32_t& dx, int32_t& dy) const;
    bool op_shift(int kind);
    bool op_iup(bool x_axis);
    bool op_shpix();
    bool op_set_vector_to_line(bool projection, bool dual_from_original);
    bool op_push_inline(uint32_t count, bool words);
    // The loop count of a loop instruction; the register returns to a count of 1.
    int64_t take_loop_count();
};

}  // namespace ostrel::itype
