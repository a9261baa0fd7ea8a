// The interpreter's machine: fixed-point vectors, projections and point moves,
// control values, rounding, calls, definition scans, branch skips and the driver
// that runs one program over a size instance's state.

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "itype/fnt.hpp"

namespace ostrel::itype {

namespace {

// Opcodes the scans of definitions and skipped branches must recognise.
enum : uint8_t {
    // The push opcodes matter to the scans because their inline data may hold bytes that look like
    // ENDF, IF or EIF and must be stepped over, not interpreted.
    kNpushB = 0x40,
    kNpushW = 0x41,
    kPushB0 = 0xB0,
    kPushW0 = 0xB8,
    kPushW7 = 0xBF,
    kEndf = 0x2D,
    kIf = 0x58,
    kEif = 0x59,
    kElse = 0x1B,
};

// The S45ROUND periods in 2.30 pixels: sqrt(2)/4, sqrt(2)/2, sqrt(2), and the fourth selector's 999.
constexpr int32_t kPeriods45[4] = {379625062, 759250125, 1518500250, 999};
// Unlike the table above, these are in 1/64 pixel: half a pixel, one pixel and two pixels for the
// first three selectors.
constexpr int32_t kPeriodsSround[4] = {32, 64, 128, 999};
// The first three 45-degree periods rounded to 1/64 pixel, used for phase and threshold, where the
// finer 2.30 value is not needed: sqrt(2)/4 * 64 is 22.6, stored as 23.
constexpr int32_t kPeriodsPhase45[4] = {23, 45, 91, 0};

// Clearing the low six bits rounds towards minus infinity, also for negative values: 100 becomes
// 64 and -1 becomes -64.
int32_t floor_pixel(int32_t v) { return int32_t(uint32_t(v) & ~63u); }

// Bytes of inline data after the opcode at `at`; -1 when a count byte lies beyond the end.
int64_t inline_data_size(const uint8_t* code, uint32_t length, uint32_t at) {
    uint8_t op = code[at];
    if (op == kNpushB || op == kNpushW) {
        if (uint64_t(at) + 1 >= length) return -1;
        uint32_t n = code[at + 1];
        // The count byte is itself part of the data: NPUSHW with a count of 3 is followed by 1 + 6
        // = 7 bytes.
        return 1 + (op == kNpushW ? 2 * n : n);
    }
    if (op >= kPushB0 && op < kPushW0) return op - kPushB0 + 1;
    if (op >= kPushW0 && op <= kPushW7) return 2 * (op - kPushW0 + 1);
    return 0;
}

// Point instructions index several of these arrays with the same number, so equal lengths let one
// range check serve for all of them.
bool zone_consistent(const GlyphOutline& z) {
    size_t n = z.orus_x.size();
    return z.orus_y.size() == n && z.cur_x.size() == n && z.cur_y.size() == n && z.org_x.size() == n &&
           z.org_y.size() == n && z.on_curve.size() == n && z.touch.size() == n;
}

}  // namespace

uint64_t rounded_sqrt(uint64_t n) {
    // A double cannot hold each 64-bit value exactly, so the estimate may be slightly off; the two
    // loops move it to the true integer floor.
    uint64_t r = uint64_t(std::sqrt(double(n)));
    while (r > 0 && r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    // Rounds up when n lies above (r + 1/2) squared, which for integers means that the remainder
    // exceeds r. With r = 3, n = 12 leaves 3 and stays at 3, while n = 13 leaves 4 and gives 4.
    return n - r * r > r ? r + 1 : r;
}

FntVector normalize_vector(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return {};
    int64_t x = dx, y = dy;
    uint64_t big = uint64_t(std::max(x < 0 ? -x : x, y < 0 ? -y : y));
    // Bring the larger magnitude into bit 29.
    while (big < (uint64_t(1) << 29)) {
        big <<= 1;
        x *= 2;
        y *= 2;
    }
    while (big >= (uint64_t(1) << 30)) {
        big >>= 1;
        x /= 2;
        y /= 2;
    }
    auto square = [](int64_t c) { return (uint64_t(c * c) + (uint64_t(1) << 29)) >> 30; };
    uint64_t length = rounded_sqrt((square(x) + square(y)) << 30);
    // The magnitude is rounded and the sign put back afterwards, so opposite vectors give exactly
    // opposite results.
    auto component = [&](int64_t c) {
        uint64_t m = ((uint64_t(c < 0 ? -c : c) << 14) + length / 2) / length;
        return c < 0 ? -int32_t(m) : int32_t(m);
    };
    return {component(x), component(y)};
}

int32_t freedom_dot_projection(FntVector f, FntVector p) {
    int32_t s = ((f.x * p.x + 8192) >> 14) + ((f.y * p.y + 8192) >> 14);
    // Never near zero: moves divide by it.
    if (s > -1024 && s < 1024) return s < 0 ? -kOne14 : kOne14;
    return s;
}

int32_t GraphicsState::round(int32_t d) const {
    const bool neg = d < 0;
    // Rounding must not carry a distance across zero. If the result has the opposite sign to d,
    // the value chosen by the mode replaces it.
    auto guard = [&](int32_t r, int32_t on_change) { return (neg ? r > 0 : r < 0) ? on_change : r; };
    // Negative distances are rounded as mirrored positive ones: with an addend of 32 and
    // whole-pixel mask, 40 gives 64 and -40 gives -64.
    auto away = [&](int32_t add, uint32_t mask) {
        if (!neg) return int32_t(uint32_t(wrap_add(d, add)) & mask);
        return wrap_neg(int32_t(uint32_t(wrap_sub(add, d)) & mask));
    };
    // Threshold and phase are small signed values kept in 16-bit fields.
    const int32_t phase = int16_t(super_round_phase), threshold = int16_t(super_round_threshold);
    switch (round_mode) {
        case 2: return guard(away(32, ~63u), 0);
        case 3: {
            int32_t r = neg ? wrap_neg(wrap_add(floor_pixel(wrap_neg(d)), 32)) : wrap_add(floor_pixel(d), 32);
            return guard(r, neg ? -32 : 32);
        }
        case 4: return guard(away(16, ~31u), 0);
        case 5: return d;
        case 6: return guard(away(0, ~63u), 0);
        case 7: return guard(away(63, ~63u), 0);
        case 0: {
            int32_t r;
            // The phase is taken off before masking and put back after it. With period 64, phase
            // 16 and threshold 32, a distance of 100 gives (116 & ~63) + 16 = 80.
            if (!neg) r = wrap_add(phase, int32_t(uint32_t(wrap_sub(wrap_add(d, threshold), phase)) & uint32_t(super_round_mask)));
            else r = wrap_sub(-phase, int32_t(uint32_t(wrap_sub(wrap_sub(threshold, d), phase)) & uint32_t(super_round_mask)));
            return guard(r, neg ? -phase : phase);
        }
        case 1: {
            int32_t x = neg ? wrap_sub(wrap_sub(threshold, d), phase) : wrap_sub(wrap_add(d, threshold), phase);
            int32_t r = phase;
            if (super_round_period != 0) {
                // These periods are not powers of two, so no mask can be used. The distance is
                // divided by the period, floored to a whole number of periods and multiplied back;
                // below one period just the phase remains.
                int32_t n = floor_pixel(div_shift(x, super_round_period, 30));
                if (n >= 64) r = wrap_add(phase, mul_shift(n, super_round_period, 30));
            }
            if (neg) r = wrap_neg(r);
            return guard(r, neg ? -phase : phase);
        }
        default: return 0;
    }
}

// Splits the operand into period (bits 6 and 7), phase (bits 4 and 5) and threshold (bits 0 to 3).
// The value 0x48 selects period 64, phase 0 and threshold 32, which is ordinary rounding to the
// grid.
void GraphicsState::set_super_round(int32_t a, bool is_45) {
    const uint32_t selector = (uint32_t(a) >> 6) & 3;
    int32_t p;
    if (is_45) {
        p = kPeriodsPhase45[selector];
        super_round_period = kPeriods45[selector];
    } else {
        p = kPeriodsSround[selector];
        super_round_mask = -p;
    }
    switch ((uint32_t(a) >> 4) & 3) {
        case 0: super_round_phase = 0; break;
        case 1: super_round_phase = uint16_t((p + 2) >> 2); break;
        case 2: super_round_phase = uint16_t((p + 1) >> 1); break;
        default: super_round_phase = uint16_t((3 * p + 2) >> 2); break;
    }
    int32_t t = int32_t(uint32_t(a) & 15);
    // Zero selects the largest value below the period; otherwise the threshold is (t - 4) eighths
    // of it. With p = 64, t = 8 gives 32 and t = 1 gives -24, which is why round reads the field
    // back as signed.
    super_round_threshold = uint16_t(t == 0 ? p - 1 : (p * (t - 4) + 4) >> 3);
    round_mode = is_45 ? 1 : 0;
}

FntMachine::FntMachine(HintingState& o, SharedBytes p, const AutoHintHook* h)
    : owner(o), program(std::move(p)), hook(h), trace(o.trace) {
    // code points into the bytes held by program, so the two must change together. A null program
    // gets length 0.
    code = program ? program->data() : nullptr;
    program_length = program ? uint32_t(std::min<size_t>(program->size(), UINT32_MAX)) : 0;
}

// Refreshes the values derived from the three vectors and has to run after any of them changes,
// since projecting, moving and control value access rely on the cached results. keep_fdotp is for
// callers whose fdotp is to stay as it is.
void FntMachine::vectors_changed(bool keep_fdotp) {
    if (!keep_fdotp) fdotp = freedom_dot_projection(freedom, projection);
    auto kind_of = [](FntVector v) -> uint8_t {
        if (v == FntVector{kOne14, 0}) return kAxisX;
        if (v == FntVector{0, kOne14}) return kAxisY;
        return kVector;
    };
    projection_kind = kind_of(projection);
    uint8_t fk = kind_of(freedom);
    // The short path adds the distance directly to one coordinate, which is right only when both
    // vectors lie on the same axis.
    move_kind = (fk == projection_kind && fk != kVector) ? fk : uint8_t(kVector);
    dual_kind = kind_of(dual);
    if (dual_kind == kVector) dual_kind = uint8_t(dual == projection ? kVector : kDual);
    projection_factor = kOne16;
    if (projection.x != 0 && projection.y != 0) {
        auto sq = [](int32_t c) { return (((c * c) >> 12) + 2) & ~3; };
        int32_t sum = sq(projection.x) + sq(projection.y);
        // The squares are 16.16 values rounded to multiples of 4. A 45-degree vector of (11585,
        // 11585) gives 32768 + 32768 = 65536, so the factor stays exactly 1 and the scaling is
        // skipped.
        if (sum <= 0xFFFF) projection_factor = int32_t(rounded_sqrt(uint64_t(sum) << 16));
    }
}

int32_t FntMachine::project(uint8_t kind, int32_t dx, int32_t dy) const {
    switch (kind) {
        case kAxisX: return dx;
        case kAxisY: return dy;
        case kVector: return wrap_add(mul14(dx, projection.x), mul14(dy, projection.y));
        default: return wrap_add(mul14(dx, dual.x), mul14(dy, dual.y));
    }
}

int32_t FntMachine::project_cur(uint8_t z1, int32_t p1, uint8_t z2, int32_t p2) const {
    const GlyphOutline &a = *zone[z1], &b = *zone[z2];
    return project(projection_kind, wrap_sub(a.cur_x[p1], b.cur_x[p2]), wrap_sub(a.cur_y[p1], b.cur_y[p2]));
}

void FntMachine::displacement(int32_t d, int32_t& dx, int32_t& dy) const {
    // The distance is measured along the projection but the point travels along the freedom
    // vector, so it is divided by their dot product. With fdotp at 8192, or one half, a distance
    // of 64 needs a move of 128.
    auto along = [&](int32_t c) { return fdotp == kOne14 ? mul14(d, c) : mul_div(d, c, fdotp); };
    dx = freedom.x != 0 ? along(freedom.x) : 0;
    dy = freedom.y != 0 ? along(freedom.y) : 0;
}

void FntMachine::move_point(uint8_t z, int32_t p, int32_t d) {
    GlyphOutline& o = *zone[z];
    switch (move_kind) {
        case kAxisX:
            o.cur_x[p] = wrap_add(o.cur_x[p], d);
            o.touch[p] |= 1;
            return;
        case kAxisY:
            o.cur_y[p] = wrap_add(o.cur_y[p], d);
            o.touch[p] |= 2;
            return;
        default: {
            int32_t dx, dy;
            displacement(d, dx, dy);
            shift_point(z, p, dx, dy);
        }
    }
}

void FntMachine::shift_point(uint8_t z, int32_t p, int32_t dx, int32_t dy) {
    GlyphOutline& o = *zone[z];
    // Touching depends on the freedom vector and not on the amount, so a shift of zero still marks
    // the point on that axis.
    if (freedom.x != 0) {
        o.cur_x[p] = wrap_add(o.cur_x[p], dx);
        o.touch[p] |= 1;
    }
    if (freedom.y != 0) {
        o.cur_y[p] = wrap_add(o.cur_y[p], dy);
        o.touch[p] |= 2;
    }
}

int32_t FntMachine::read_cvt(int32_t index) const {
    int32_t v = owner.cvt[size_t(index)];
    // The trace receives the stored value, before the projection factor is applied.
    if (trace) trace->read(uint32_t(index), v);
    return projection_factor == kOne16 ? v : mul_shift(v, projection_factor, 16);
}

void FntMachine::write_cvt_pixels(int32_t index, int32_t v) {
    int32_t& slot = owner.cvt[size_t(index)];
    if (trace) trace->wrote(uint32_t(index));
    slot = v;
    if (v == 0 || projection_factor == kOne16) return;
    // Store so that reading back through the factor yields v.
    int32_t e = mul_shift(v, projection_factor, 16);
    // If v itself would read back as e, storing v * v / e compensates. With a factor of one half,
    // 64 reads as 32, so 128 is stored and reads back as 64.
    if (e != 0 && e != v) slot = mul16(v, div_shift(v, e, 16));
}

uint16_t FntMachine::measure_ppem() const {
    // Until prep_begun is set the size counts as 0.
    if (!owner.prep_begun) return 0;
    int32_t size = int32_t(std::min<uint32_t>(owner.pixel_size, uint32_t(kFixedMax)));
    return uint16_t(projection_factor == kOne16 ? size : mul_shift(size, projection_factor, 16));
}

int32_t FntMachine::single_width(int32_t d) const {
    const GraphicsState& gs = owner.graphics_state;
    int32_t w = projection_factor == kOne16 ? gs.single_width_value
                                              : mul_shift(gs.single_width_value, projection_factor, 16);
    // The magnitude of d is compared with the width, in 64 bits so that negating the lowest value
    // cannot overflow. With width 64 and cut-in 10, a distance of -60 becomes -64.
    int64_t diff = d >= 0 ? int64_t(d) - w : -int64_t(d) - w;
    if ((diff < 0 ? -diff : diff) < gs.single_width_cut_in) return d >= 0 ? w : wrap_neg(w);
    return d;
}

bool FntMachine::push(int32_t v) {
    if (stack.size() >= kStackLimit) return true;
    stack.push_back(v);
    return false;
}

bool FntMachine::call(const FunctionDef& def_in) {
    // A definition without a program was not filled in, and calling it succeeds without doing
    // anything.
    if (!def_in.program) return false;
    if (call_depth >= kMaxCallDepth) return true;
    ++call_depth;
    // The body may redefine its own function or grow the definition list, so the
    // definition is read before it runs, and its program is held by `program` while it
    // does (one reference taken, where a copy of the definition would take two).
    SharedBytes saved_program = std::move(program);
    const uint8_t* saved_code = code;
    uint32_t saved_length = program_length, saved_ip = ip;
    program = def_in.program;
    code = program->data();
    program_length = uint32_t(std::min<size_t>({program->size(), def_in.program_length, UINT32_MAX}));
    ip = def_in.start;
    const uint64_t end = uint64_t(def_in.start) + def_in.body_length;
    const bool failed = execute(end);
    // Stopping before the end of the body counts as failure even when execute reports none. The
    // caller's program, code pointer and position are restored in either case.
    bool cut = failed || ip < end;
    program = std::move(saved_program);
    code = saved_code;
    program_length = saved_length;
    ip = saved_ip;
    --call_depth;
    return cut;
}

// Expects ip at the first byte of the body and records everything up to ENDF, leaving ip just
// after it. On failure neither ip nor def is changed.
bool FntMachine::scan_definition(FunctionDef& def) {
    const uint32_t start = ip;
    uint32_t at = ip;
    while (true) {
        if (at >= program_length) return true;
        if (code[at] == kEndf) break;
        int64_t extra = inline_data_size(code, program_length, at);
        if (extra < 0) return true;
        // Clamping keeps the position within 32 bits, and a push whose data runs past the end
        // makes the next pass fail.
        at = uint32_t(std::min<uint64_t>(uint64_t(at) + 1 + uint64_t(extra), program_length));
    }
    // Bodies are counted in 16 bits; a longer one is refused rather than cut.
    if (at - start > 0xFFFF) return true;
    // Sharing the program keeps its bytes alive for later calls, after the run that made the
    // definition has finished.
    def.program = program;
    def.program_length = program_length;
    def.start = start;
    def.body_length = uint16_t(at - start);
    ip = at + 1;
    return false;
}

bool FntMachine::define_function(size_t index) {
    // The scan fills a local definition, so a failed one leaves the earlier function and the
    // generation count as they were.
    FunctionDef def;
    if (scan_definition(def)) return true;
    owner.functions[index] = std::move(def);
    ++owner.generation;
    return false;
}

bool FntMachine::define_instruction(uint8_t opcode) {
    auto& defs = owner.instruction_defs;
    auto it = std::find_if(defs.begin(), defs.end(), [&](const FunctionDef& d) { return d.opcode == opcode; });
    // The limit applies to new opcodes; replacing an existing definition is allowed even when the
    // list is full.
    if (it == defs.end() && defs.size() >= owner.max_instruction_defs) return true;
    FunctionDef def;
    if (scan_definition(def)) return true;
    def.opcode = opcode;
    if (it != defs.end()) *it = std::move(def);
    else defs.push_back(std::move(def));
    ++owner.generation;
    return false;
}

// Starts just after an IF or ELSE and stops just after the matching EIF, or with to_else also
// after an ELSE at the same level. Inner IF blocks raise nesting, so their ELSE and EIF are passed
// over.
bool FntMachine::skip_branch(bool to_else) {
    int nesting = 1;
    while (true) {
        if (ip >= program_length) return true;
        uint8_t op = code[ip];
        int64_t extra = inline_data_size(code, program_length, ip);
        if (extra < 0) return true;
        ip = uint32_t(std::min<uint64_t>(uint64_t(ip) + 1 + uint64_t(extra), uint64_t(program_length) + 1));
        if (op == kIf) {
            ++nesting;
        } else if (op == kEif) {
            if (--nesting == 0) return false;
        } else if (op == kElse && to_else && nesting == 1) {
            return false;
        }
    }
}

bool FntMachine::jump(int32_t offset, uint32_t own_position) {
    // The offset counts from the jump instruction itself, not from the byte after it: at position
    // 100 an offset of -20 leads to 80.
    int64_t target = int64_t(own_position) + offset;
    if (target < 0) return true;
    // A target at or beyond the end ends the run or the body.
    ip = uint32_t(std::min<int64_t>(target, int64_t(program_length)));
    return false;
}

// The end position lies beyond any real program, so the run goes on until the code is exhausted or
// execution stops. Stopping with bytes left counts as a failure.
bool FntMachine::run() { return execute(UINT64_MAX) || ip < program_length; }

bool run_truetype_program(HintingState& state, const SharedBytes& program, bool, GlyphOutline& zone,
                          const AutoHintHook* hook) {
    // The stack's storage is kept per thread from one run to the next.
    static thread_local std::vector<int32_t> spare_stack;
    FntMachine m(state, program, hook);
    // While this run holds the storage the spare is an empty vector, so a nested run on the same
    // thread cannot disturb this stack.
    m.stack.swap(spare_stack);
    m.stack.clear();
    // Hands the storage back on each way out. It is declared after m and therefore destroyed
    // before it, while m.stack still exists.
    struct KeepStack {
        FntMachine& m;
        ~KeepStack() { m.stack.swap(spare_stack); }
    } keep{m};
    // A load budget is shared by the programs run during one load: it is taken here and what is
    // left is written back below, after a failure as well. Without one, each run starts from
    // run_budget.
    m.budget = state.load_budget ? *state.load_budget : state.run_budget;
    m.zone[0] = &state.twilight;
    m.zone[1] = &zone;
    const bool usable = zone_consistent(state.twilight) && zone_consistent(zone);
    // With inconsistent zones the program is not started at all, and the run is reported as cut.
    const bool cut = !usable || m.run();
    if (state.load_budget) *state.load_budget = m.budget;
    return cut;
}

void auto_hint_callback(GlyphOutline& outline, const AutoHintHook& hook) {
    if (!hook.state) return;
    ScriptClass script = hook.script;
    uint32_t code_point = hook.code_point;
    // With both a face and ranges the script is worked out afresh from the glyph's code point;
    // otherwise the values stored in the hook are used.
    if (hook.face && hook.unicode_ranges) {
        code_point = hook.face->code_point_of_glyph(hook.glyph);
        script = script_class_of(code_point, *hook.unicode_ranges);
    }
    hook.state->status = hook.auto_hint;
    run_auto_hinter(outline, script, code_point, *hook.state);
}

}  // namespace ostrel::itype
