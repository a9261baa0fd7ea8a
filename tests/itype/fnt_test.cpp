// The TrueType interpreter, opcode by opcode: hand-assembled programs with a start
// state and the expected stack, points, graphics state or failure.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "fnt_rig.hpp"

namespace ostrel::itype {
namespace {

using namespace fntrig;

struct StackCase {
    const char* name;
    Code code;
    std::vector<int32_t> start;
    bool cut;
    std::vector<int32_t> stack;  // expected when the run is not cut short
};

TEST(FntOpcodes, StackEffects) {
    const StackCase cases[] = {
        {"DIV 1/0 saturates", {0x62}, {1, 0}, false, {2147483647}},
        {"DIV -1/0 saturates", {0x62}, {-1, 0}, false, {-2147483647}},
        {"DIV 2.0/3.0 rounds to 43", {0x62}, {128, 192}, false, {43}},
        {"MUL 1.5 x 1.5", {0x63}, {96, 96}, false, {144}},
        {"ODD 96 rounds to 128", {0x56}, {96}, false, {0}},
        {"ODD 64", {0x56}, {64}, false, {1}},
        {"EVEN 127", {0x57}, {127}, false, {1}},
        {"ODD under round off still rounds to grid", {0x7A, 0x56}, {96}, false, {0}},
        {"EVEN under round up", {0x7C, 0x57}, {127}, false, {1}},
        {"GETINFO 1", {0x88}, {1}, false, {1}},
        {"GETINFO 6", {0x88}, {6}, false, {0}},
        {"GETINFO 7", {0x88}, {7}, false, {1}},
        {"MINDEX 0 pushes 0 again", {0x26}, {5, 6, 0}, false, {5, 6, 0}},
        {"MINDEX 2", {0x26}, {4, 5, 6, 2}, false, {4, 6, 5}},
        {"MINDEX deeper than the stack", {0x26}, {5, 3}, true, {}},
        {"CINDEX 0 leaves 0", {0x25}, {5, 0}, false, {5, 0}},
        {"CINDEX 2", {0x25}, {7, 8, 2}, false, {7, 8, 7}},
        {"CINDEX past the bottom", {0x25}, {7, 2}, true, {}},
        {"ROLL", {0x8A}, {1, 2, 3}, false, {2, 3, 1}},
        {"ROLL needs three", {0x8A}, {1, 2}, true, {}},
        {"ADD wraps", {0x60}, {2147483647, 1}, false, {-2147483647 - 1}},
        {"SUB wraps", {0x61}, {-2147483647 - 1, 1}, false, {2147483647}},
        {"NEG of the minimum wraps", {0x65}, {-2147483647 - 1}, false, {-2147483647 - 1}},
        {"ABS", {0x64}, {-70}, false, {70}},
        {"FLOOR", {0x66}, {-1}, false, {-64}},
        {"CEILING", {0x67}, {65}, false, {128}},
        {"CEILING near the limit wraps", {0x67}, {2147483647}, false, {-2147483647 - 1}},
        {"LT LTEQ GT GTEQ EQ NEQ", {0x50}, {1, 2}, false, {1}},
        {"GTEQ", {0x53}, {2, 2}, false, {1}},
        {"NEQ", {0x55}, {2, 2}, false, {0}},
        {"AND OR NOT", {0x5A, 0x5C}, {3, 0}, false, {1}},
        {"MAX MIN", {0x8B}, {-3, 4}, false, {4}},
        {"MIN", {0x8C}, {-3, 4}, false, {-3}},
        {"DUP SWAP DEPTH", {0x20, 0x23, 0x24}, {9, 8}, false, {9, 8, 8, 3}},
        {"CLEAR", {0x22}, {1, 2, 3}, false, {}},
        {"POP on an empty stack", {0x21}, {}, true, {}},
        {"RTG rounds halves away from zero", {0x68}, {32}, false, {64}},
        {"RTG -32", {0x18, 0x68}, {-32}, false, {-64}},
        {"RTG 31", {0x18, 0x68}, {31}, false, {0}},
        {"RTG -31", {0x18, 0x68}, {-31}, false, {0}},
        {"RTHG 0", {0x19, 0x68}, {0}, false, {32}},
        {"RTHG -1", {0x19, 0x68}, {-1}, false, {-32}},
        {"RTDG", {0x3D, 0x68}, {40}, false, {32}},
        {"RDTG", {0x7D, 0x68}, {127}, false, {64}},
        {"RUTG", {0x7C, 0x68}, {-65}, false, {-128}},
        {"ROFF", {0x7A, 0x68}, {-65}, false, {-65}},
        {"NROUND leaves the value", {0x6C}, {33}, false, {33}},
        {"NROUND pops", {0x6C}, {}, true, {}},
        {"MPPEM in prep", {0x4B}, {}, false, {9}},
        {"MPS equals MPPEM", {0x4C}, {}, false, {9}},
        {"RS WS", cat({pushw({3, -5}), {0x42}, pushw({3}), {0x43}}), {}, false, {-5}},
        {"WS outside storage", {0x42}, {8, 1}, true, {}},
        {"RS negative", {0x43}, {-1}, true, {}},
        {"RCVT", {0x45}, {2}, false, {100}},
        {"RCVT outside", {0x45}, {4}, true, {}},
        {"WCVTP then RCVT", cat({pushw({1, 77}), {0x44}, pushw({1}), {0x45}}), {}, false, {77}},
        {"WCVTF scales font units", cat({pushw({1, 1000}), {0x70}, pushw({1}), {0x45}}), {}, false, {576}},
        {"GPV GFV", {0x0C, 0x0D}, {}, false, {16384, 0, 16384, 0}},
        {"JMPR past the end succeeds", {0xB0, 0x10, 0x1C}, {}, false, {}},
        {"JMPR to a negative target", {0xB8, 0xFF, 0xF0, 0x1C}, {}, true, {}},
        {"JROT taken", {0x78, 0xB0, 0x01}, {3, 1}, false, {}},
        {"JROF not taken", {0x79, 0xB0, 0x01}, {3, 1}, false, {1}},
        {"IF false skips to ELSE", {0x58, 0xB0, 1, 0x1B, 0xB0, 2, 0x59}, {0}, false, {2}},
        {"IF true runs then skips ELSE", {0x58, 0xB0, 1, 0x1B, 0xB0, 2, 0x59}, {1}, false, {1}},
        {"IF skips nested IFs and push data", {0x58, 0x58, 0xB0, 0x59, 0x59, 0x59, 0xB0, 3}, {0}, false, {3}},
        {"IF without EIF", {0x58, 0xB0, 1}, {0}, true, {}},
        {"NPUSHB", {0x40, 2, 200, 7}, {}, false, {200, 7}},
        {"NPUSHB with no count byte", {0x40}, {}, true, {}},
        {"NPUSHB past the end", {0x40, 3, 1}, {}, true, {}},
        {"NPUSHB of 0", {0x40, 0}, {}, false, {}},
        {"PUSHW is signed", {0xB9, 0xFF, 0xFE, 0x00, 0x05}, {}, false, {-2, 5}},
        {"PUSHB past the end", {0xB1, 1}, {}, true, {}},
        {"ENDF at the top level", {0x2D}, {}, true, {}},
        {"0x7B", {0x7B}, {}, true, {}},
        {"undefined opcode", {0x91}, {}, true, {}},
        {"FLIPRGON 5, 3 does nothing", {0x81}, {5, 3}, false, {}},
        {"FLIPRGON past the points", {0x81}, {10, 12}, true, {}},
        {"SZP0 2", {0x13}, {2}, true, {}},
        {"SZPS 0", {0x16}, {0}, false, {}},
        {"DEBUG and SANGW pop", {0x4F, 0x7E}, {1, 2}, false, {}},
        {"engine operand drop", {0xA2}, {7, 8, 9, 2, 5}, false, {7}},
        {"engine operand drop, count too large", {0xA3}, {1, 4, 5}, true, {}},
        {"engine three-value drop", {0xA5}, {1, 2, 3, 4}, false, {1}},
        {"advance width from the phantom points", {0x28}, {}, false, {704}},
        {"extension call 5 fails", {0x7F}, {5}, true, {}},
        {"extension call 250 fails", {0x7F}, {250}, true, {}},
        {"extension call 11 without a hook", {0x7F}, {11}, false, {}},
        {"extension call 12 does nothing", {0x7F}, {12}, false, {}},
        {"DELTAP1 count beyond the stack", {0x5D}, {1, 1}, true, {}},
        {"DELTAP1 negative count", {0x5D}, {-1}, true, {}},
        {"DELTAC1 bad control value at the size", {0x73}, {0x0F, 9, 1}, true, {}},
        {"DELTAP2 at another size pops its pairs", {0x71}, {5, 0x0F, 0, 1}, false, {5}},
        {"SSW SSWCI", {0x1F, 0x1E}, {10, 1000}, false, {}},
        {"LOOPCALL of an undefined function", {0x2A}, {3, 2}, false, {}},
        {"CALL outside the table", {0x2B}, {8}, true, {}},
        {"FDEF outside the table", {0x2C, 0x2D}, {8}, true, {}},
        {"FDEF without ENDF", {0x2C, 0xB0}, {0}, true, {}},
        {"FDEF body of MDRP and MIRP, not push data", {0x2C, 0xC0, 0xE0, 0x2D, 0xB0, 4}, {0}, false, {4}},
        {"IF skips MDRP, not push data", {0x58, 0xDF, 0x59, 0xB0, 4}, {0}, false, {4}},
        {"undefined function does nothing", {0x2B}, {3}, false, {}},
        {"IDEF then the opcode runs it", {0x89, 0xB0, 42, 0x2D, 0x91}, {0x91}, false, {42}},
        {"SCANCTRL SCANTYPE", {0x85, 0x8D}, {7, 0x10002}, false, {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto m = rig.machine(c.code, c.start);
        bool cut = m->run();
        EXPECT_EQ(cut, c.cut) << c.name;
        if (!c.cut && !cut) {
            EXPECT_EQ(m->stack, c.stack) << c.name;
        }
    }
}

TEST(FntOpcodes, FontProgramRules) {
    // MPPEM answers 0 and INSTCTRL does nothing until the control value program began.
    Rig fpgm(12, false);
    auto m = fpgm.machine({0x4B, 0xB1, 1, 1, 0x8E});
    EXPECT_FALSE(m->run());
    EXPECT_EQ(m->stack, (std::vector<int32_t>{0}));
    EXPECT_EQ(fpgm.hs.graphics_state.instruction_control, 0u);
    Rig prep(12, true);
    auto p = prep.machine({0x4B, 0xB1, 1, 1, 0x8E, 0xB1, 2, 2, 0x8E});
    EXPECT_FALSE(p->run());
    EXPECT_EQ(p->stack, (std::vector<int32_t>{12}));
    EXPECT_EQ(prep.hs.graphics_state.instruction_control, 3u);
    // Selector 2 keeps bit 1 of the value only.
    Rig bit(12, true);
    auto b = bit.machine({0xB1, 1, 2, 0x8E});
    EXPECT_FALSE(b->run());
    EXPECT_EQ(bit.hs.graphics_state.instruction_control, 0u);
}

TEST(FntOpcodes, GraphicsStateSetters) {
    Rig rig;
    auto m = rig.machine({0x1A, 0x1D, 0x5E, 0x5F, 0x4E, 0x76}, {0x4F, 0xC0, 3, 11, 40, 96});
    ASSERT_FALSE(m->run());
    const GraphicsState& gs = rig.hs.graphics_state;
    EXPECT_EQ(gs.minimum_distance, 96);
    EXPECT_EQ(gs.control_value_cut_in, 40);
    EXPECT_EQ(gs.delta_base, 11);
    EXPECT_EQ(gs.delta_shift, 3);
    EXPECT_EQ(gs.auto_flip, 0);
    // SROUND selector 3: period 999.
    EXPECT_EQ(gs.round_mode, 0u);
    EXPECT_EQ(gs.super_round_mask, -999);
    EXPECT_EQ(m->stack, (std::vector<int32_t>{0x4F}));
}

TEST(FntRounding, SuperRoundModes) {
    struct Case {
        int32_t argument;
        bool is_45;
        int32_t in, out;
    };
    const Case cases[] = {
        // Period 64, phase 0, threshold P - 1: rounds up to the next grid line.
        {0x40, false, 1, 64},
        {0x40, false, -1, -64},
        // Period 64, phase 32 (bits 5-4 = 2), threshold (64 * (8 - 4) + 4) >> 3 = 32.
        {0x68, false, 40, 32},
        {0x68, false, 100, 96},
        {0x68, false, -40, -32},
        // Period 32, threshold 12 (t = 10): 20 -> 32.
        {0x0A, false, 20, 32},
        // A sign change gives the phase with the input's sign.
        {0x71, false, 0, 48},
        // 45 degrees, period sqrt(2)/2 (45.25 in 26.6), threshold 44: up to whole periods.
        {0x40, true, 50, 91},
        {0x40, true, 100, 136},
        {0x40, true, -100, -136},
        // The quotient below 1 leaves the phase alone.
        {0x48, true, 10, 0},
    };
    for (const auto& c : cases) {
        GraphicsState gs;
        gs.set_super_round(c.argument, c.is_45);
        EXPECT_EQ(gs.round(c.in), c.out) << std::hex << c.argument << std::dec << " " << c.in;
    }
    GraphicsState gs;
    gs.set_super_round(0xC0, true);
    EXPECT_EQ(gs.super_round_period, 999);
    EXPECT_EQ(gs.round_mode, 1u);
    gs.round_mode = 9;
    EXPECT_EQ(gs.round(100), 0);
}

TEST(FntVectors, DotProductNeverNearZero) {
    Rig rig;
    // SPVFS (0, 16384), SFVFS (16384, 0): the dot product 0 becomes 16384.
    auto m = rig.machine(cat({pushw({0, 16384}), {0x0A}, pushw({16384, 0}), {0x0B}}));
    ASSERT_FALSE(m->run());
    EXPECT_EQ(m->fdotp, 16384);
    // SFVTPV after an unnormalised projection vector still gives 16384.
    auto s = rig.machine(cat({pushw({10000, 10000}), {0x0A, 0x0E}}));
    ASSERT_FALSE(s->run());
    EXPECT_EQ(s->freedom, (FntVector{10000, 10000}));
    EXPECT_EQ(s->fdotp, 16384);
    EXPECT_EQ(freedom_dot_projection({16384, 0}, {-1000, 16000}), -16384);
    EXPECT_EQ(freedom_dot_projection({11585, 11585}, {16384, 0}), 11585);
}

TEST(FntVectors, Normalising) {
    EXPECT_EQ(normalize_vector(0, 0), (FntVector{16384, 0}));
    EXPECT_EQ(normalize_vector(5, 0), (FntVector{16384, 0}));
    EXPECT_EQ(normalize_vector(0, -7), (FntVector{0, -16384}));
    EXPECT_EQ(normalize_vector(64, 64), (FntVector{11585, 11585}));
    EXPECT_EQ(normalize_vector(-300, 400), (FntVector{-9830, 13107}));
    EXPECT_EQ(normalize_vector(2147483647, -2147483647 - 1), (FntVector{11585, -11585}));
    // SPVTL[1] rotates the line (0,0)-(640,0) to the y axis; SDPVTL takes the dual
    // vector from the original positions.
    Rig rig;
    auto m = rig.machine({0x07}, {0, 3});
    ASSERT_FALSE(m->run());
    EXPECT_EQ(m->projection, (FntVector{0, -16384}));
    EXPECT_EQ(m->projection_kind, FntMachine::kVector);
    auto d = rig.machine({0x86}, {2, 0});
    d->zone[1]->cur_x[2] = 0;
    ASSERT_FALSE(d->run());
    EXPECT_EQ(d->projection, (FntVector{0, 16384}));
    EXPECT_EQ(d->dual, (FntVector{11585, 11585}));
}

TEST(FntVectors, FastPathsMatchTheVectorPaths) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-100000, 100000);
    Rig rig;
    for (int i = 0; i < 2000; ++i) {
        auto m = rig.machine({});
        const bool y = i & 1;
        m->projection = m->freedom = m->dual = y ? FntVector{0, kOne14} : FntVector{kOne14, 0};
        m->vectors_changed();
        ASSERT_EQ(m->move_kind, y ? FntMachine::kAxisY : FntMachine::kAxisX);
        int32_t dx = coord(rng), dy = coord(rng), d = coord(rng);
        int32_t fast = m->project(m->projection_kind, dx, dy);
        int32_t fast_dual = m->project(m->dual_kind, dx, dy);
        auto slow = rig.machine({});
        slow->projection = slow->freedom = slow->dual = m->projection;
        slow->vectors_changed();
        slow->projection_kind = FntMachine::kVector;
        slow->dual_kind = FntMachine::kDual;
        slow->move_kind = FntMachine::kVector;
        EXPECT_EQ(slow->project(slow->projection_kind, dx, dy), fast);
        EXPECT_EQ(slow->project(slow->dual_kind, dx, dy), fast_dual);
        m->move_point(1, 1, d);
        slow->move_point(1, 1, d);
        EXPECT_EQ(m->zone[1]->cur_x[1], slow->zone[1]->cur_x[1]);
        EXPECT_EQ(m->zone[1]->cur_y[1], slow->zone[1]->cur_y[1]);
        EXPECT_EQ(m->zone[1]->touch[1], slow->zone[1]->touch[1]);
    }
}

TEST(FntVectors, MovesAlongASlantedFreedomVector) {
    Rig rig;
    auto m = rig.machine({});
    m->freedom = {11585, 11585};  // 45 degrees; projection stays x
    m->vectors_changed();
    EXPECT_EQ(m->fdotp, 11585);
    m->move_point(1, 0, 64);
    // Along (1, 1) so that x changes by 64: y changes by 64 as well.
    EXPECT_EQ(m->zone[1]->cur_x[0], 64);
    EXPECT_EQ(m->zone[1]->cur_y[0], 64);
    EXPECT_EQ(m->zone[1]->touch[0], 3);
    // A freedom vector on y leaves x untouched.
    m->freedom = {0, 16384};
    m->projection = m->dual = {11585, 11585};
    m->vectors_changed();
    m->move_point(1, 2, 45);
    EXPECT_EQ(m->zone[1]->cur_x[2], 640);
    EXPECT_EQ(m->zone[1]->cur_y[2], 640 + 64);
    EXPECT_EQ(m->zone[1]->touch[2], 2);
}

TEST(FntControlValues, ProjectionFactorAndWriteBack) {
    Rig rig;
    auto m = rig.machine({});
    m->projection = m->dual = {11585, 11585};
    m->vectors_changed();
    // Two squares of 0.5 sum to 1: the factor stays near 1.0.
    EXPECT_NEAR(m->projection_factor, 65536, 16);
    m->projection = m->dual = {8192, 8192};  // not a unit vector: |p| = sqrt(1/2)
    m->vectors_changed();
    EXPECT_EQ(m->projection_factor, 46341);
    EXPECT_EQ(m->read_cvt(2), 71);  // 100 * 0.7071, rounded
    EXPECT_EQ(m->measure_ppem(), 6);
    m->write_cvt_pixels(2, 50);
    EXPECT_EQ(m->read_cvt(2), 50);
    EXPECT_NE(rig.hs.cvt[2], 50);
}

TEST(FntCalls, NestingDepthAndBudget) {
    // Function 0 calls itself n times: n = 127 nests 128 calls, n = 128 nests 129.
    const Code body = {0xB0, 0x00, 0x2C, 0x20, 0x58, 0xB0, 0x01, 0x61, 0xB0, 0x00, 0x2B, 0x59, 0x2D};
    for (int32_t n : {127, 128}) {
        Rig rig;
        auto m = rig.machine(cat({body, pushw({n}), {0xB0, 0x00, 0x2B}}));
        EXPECT_EQ(m->run(), n == 128) << n;
        EXPECT_EQ(m->call_depth, 0u);
    }
    // Nested FDEF: the first ENDF ends the body, the rest runs at the top level.
    Rig rig;
    auto m = rig.machine({0xB0, 0x00, 0x2C, 0xB0, 0x01, 0x2C, 0xB0, 0x07, 0x2D, 0xB0, 0x09});
    ASSERT_FALSE(m->run());
    EXPECT_EQ(m->stack, (std::vector<int32_t>{9}));
    EXPECT_EQ(rig.hs.functions[0].body_length, 5);
    EXPECT_FALSE(rig.hs.functions[1].program);
    // LOOPCALL runs the body count times.
    Rig loops;
    auto l = loops.machine({0xB0, 0x02, 0x2C, 0xB0, 0x01, 0x60, 0x2D, 0xB1, 0x00, 0x05, 0xB0, 0x02, 0x2A});
    ASSERT_FALSE(l->run());
    EXPECT_EQ(l->stack, (std::vector<int32_t>{5}));
    // A body that jumps past its end ends with success; one that fails fails the call.
    Rig jumps;
    auto j = jumps.machine({0xB0, 0x01, 0x2C, 0xB0, 0x20, 0x1C, 0x2D, 0xB0, 0x01, 0x2B, 0xB0, 0x05});
    ASSERT_FALSE(j->run());
    EXPECT_EQ(j->stack, (std::vector<int32_t>{5}));
    Rig fails;
    auto f = fails.machine({0xB0, 0x01, 0x2C, 0x21, 0x2D, 0xB0, 0x01, 0x2B});
    EXPECT_TRUE(f->run());
}

TEST(FntCalls, EndlessLoopsEndOnTheBudget) {
    Rig rig;
    // PUSHW -3, JMPR: back to the start for ever.
    auto m = rig.machine({0xB8, 0xFF, 0xFD, 0x1C});
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m->run());
    EXPECT_EQ(m->budget, 0u);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty("endless_loop_ms", int(ms.count()));
    // Endless recursion through LOOPCALL ends the same way.
    Rig deep;
    deep.hs.run_budget = 100000;
    GlyphOutline empty;
    auto program = share({0xB0, 0x00, 0x2C, 0xB1, 0x7F, 0x00, 0x2A, 0x2D, 0xB1, 0x7F, 0x00, 0x2A});
    EXPECT_TRUE(run_truetype_program(deep.hs, program, true, empty, nullptr));
}

TEST(FntCalls, StackHoldsAtMost65536Values) {
    Rig rig;
    // PUSHB 1, then back to the start.
    auto m = rig.machine({0xB0, 0x01, 0xB8, 0xFF, 0xFB, 0x1C});
    EXPECT_TRUE(m->run());
    EXPECT_EQ(m->stack.size(), kStackLimit);
}

TEST(FntPoints, LoopInstructionsAndSloopZero) {
    Rig rig;
    // SLOOP 0: the next SHP pops nothing; the one after pops one point.
    auto m = rig.machine({0x17, 0x32, 0x32}, {1, 2, 0});
    m->rp[2] = 0;
    m->zone[1]->cur_x[0] = 10;  // the reference moved by 10
    ASSERT_FALSE(m->run());
    EXPECT_EQ(m->stack, (std::vector<int32_t>{1}));
    EXPECT_EQ(m->zone[1]->cur_x[2], 650);
    EXPECT_EQ(m->zone[1]->cur_x[1], 0);
    // SHPIX with a loop of 2 shifts two points.
    auto s = rig.machine({0x17, 0x38}, {1, 2, 32, 2});
    ASSERT_FALSE(s->run());
    EXPECT_TRUE(s->stack.empty());
    EXPECT_EQ(s->zone[1]->cur_x[1], 32);
    EXPECT_EQ(s->zone[1]->cur_x[2], 672);
    EXPECT_EQ(s->zone[1]->touch[1], 1);
    EXPECT_EQ(s->loop, 0);
    // IP ends quietly when the stack empties before the loop count.
    auto ip = rig.machine({0x17, 0x39}, {1, 5});
    ip->rp[1] = 0;
    ip->rp[2] = 3;
    EXPECT_FALSE(ip->run());
    // SHP runs out of points: failure.
    auto shp = rig.machine({0x17, 0x32}, {1, 2});
    EXPECT_TRUE(shp->run());
}

TEST(FntPoints, DirectMoves) {
    Rig rig;
    // MDAP[1] rounds the point onto the grid and sets rp0 and rp1.
    auto a = rig.machine({0x2F}, {1});
    a->zone[1]->cur_x[1] = 40;
    ASSERT_FALSE(a->run());
    EXPECT_EQ(a->zone[1]->cur_x[1], 64);
    EXPECT_EQ(a->rp[0], 1);
    EXPECT_EQ(a->rp[1], 1);
    EXPECT_EQ(a->zone[1]->touch[1], 1);
    // MDAP[0] only touches.
    auto t = rig.machine({0x2E}, {2});
    ASSERT_FALSE(t->run());
    EXPECT_EQ(t->zone[1]->cur_x[2], 640);
    EXPECT_EQ(t->zone[1]->touch[2], 1);
    // MIAP[1]: cvt 2 is 100; the point at 90 is within the cut-in and goes to round(100) = 128.
    auto mi = rig.machine({0x3F}, {1, 2});
    mi->zone[1]->cur_x[1] = 90;
    ASSERT_FALSE(mi->run());
    EXPECT_EQ(mi->zone[1]->cur_x[1], 128);
    // Outside the cut-in the point keeps its own distance, rounded.
    auto far = rig.machine({0x3F}, {1, 2});
    far->zone[1]->cur_x[1] = 300;
    ASSERT_FALSE(far->run());
    EXPECT_EQ(far->zone[1]->cur_x[1], 320);
    // MIAP into the twilight zone places the point at the control value.
    auto tw = rig.machine({0x13, 0x3E}, {3, 1, 0});
    ASSERT_FALSE(tw->run());
    EXPECT_EQ(tw->zone[0]->org_x[3], 64);
    EXPECT_EQ(tw->zone[0]->cur_x[3], 64);
    // SCFS and GC.
    auto sc = rig.machine({0x48, 0xB0, 0x02, 0x46, 0xB0, 0x02, 0x47}, {2, 100});
    ASSERT_FALSE(sc->run());
    EXPECT_EQ(sc->stack, (std::vector<int32_t>{100, 640}));
    // MD[1] of current positions, MD[0] of font units scaled (640 units at 9 px = 369).
    auto md = rig.machine({0x4A, 0xB1, 0x02, 0x00, 0x49}, {2, 0});
    ASSERT_FALSE(md->run());
    EXPECT_EQ(md->stack, (std::vector<int32_t>{640, 369}));
    // UTP clears the touch flag of the freedom axis.
    auto u = rig.machine({0x2E, 0xB0, 0x01, 0x29}, {1});
    ASSERT_FALSE(u->run());
    EXPECT_EQ(u->zone[1]->touch[1], 0);
    // FLIPPT and FLIPRGOFF.
    auto fl = rig.machine({0x80, 0x82}, {2, 3, 0});
    ASSERT_FALSE(fl->run());
    EXPECT_EQ(fl->zone[1]->on_curve, (std::vector<uint8_t>{0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(FntPoints, RelativeMoves) {
    Rig rig;
    rig.hs.graphics_state.minimum_distance = 64;
    // MDRP[rp0, min, round] from point 0 to point 3: 640 units at 9 ppem = 369 -> 384.
    auto m = rig.machine({0xDC}, {3});
    ASSERT_FALSE(m->run());
    EXPECT_EQ(m->zone[1]->cur_x[3], 384);
    EXPECT_EQ(m->rp[0], 3);
    EXPECT_EQ(m->rp[1], 0);
    EXPECT_EQ(m->rp[2], 3);
    // Minimum distance keeps a short distance at one pixel, on the original side.
    auto s = rig.machine({0xC8}, {1});
    s->zone[1]->orus_x[1] = -10;
    ASSERT_FALSE(s->run());
    EXPECT_EQ(s->zone[1]->cur_x[1], -64);
    // MIRP[round]: cvt 1 (64) from point 0 to point 3 (original 640 away): beyond the
    // cut-in the original distance is taken, rounded.
    auto mi = rig.machine({0xE4}, {3, 1});
    ASSERT_FALSE(mi->run());
    EXPECT_EQ(mi->zone[1]->cur_x[3], 640);
    // Without rounding the control value is used as it is; auto flip turns its sign.
    auto neg = rig.machine({0xE0}, {3, 3});
    ASSERT_FALSE(neg->run());
    EXPECT_EQ(neg->zone[1]->cur_x[3], 128);
    auto noflip = rig.machine({0x4E, 0xE0}, {3, 3});
    ASSERT_FALSE(noflip->run());
    EXPECT_EQ(noflip->zone[1]->cur_x[3], -128);
    // MIRP into the twilight zone creates the point at the control value.
    auto tw = rig.machine({0x14, 0xE0}, {1, 1, 0});
    tw->zp[0] = 1;
    ASSERT_FALSE(tw->run());
    EXPECT_EQ(tw->zone[0]->cur_x[1], 64);
    // MSIRP[1] sets rp0.
    auto ms = rig.machine({0x3B}, {2, 100});
    ASSERT_FALSE(ms->run());
    EXPECT_EQ(ms->zone[1]->cur_x[2], 100);
    EXPECT_EQ(ms->rp[0], 2);
    // ALIGNRP to rp0 and ALIGNPTS meeting halfway.
    auto al = rig.machine({0x3C}, {3});
    al->rp[0] = 0;
    ASSERT_FALSE(al->run());
    EXPECT_EQ(al->zone[1]->cur_x[3], 0);
    auto ap = rig.machine({0x27}, {0, 3});
    ASSERT_FALSE(ap->run());
    EXPECT_EQ(ap->zone[1]->cur_x[0], 320);
    EXPECT_EQ(ap->zone[1]->cur_x[3], 320);
    // A bad reference point fails when used.
    auto bad = rig.machine({0x10, 0xC0}, {1, 99});
    EXPECT_TRUE(bad->run());
}

TEST(FntPoints, InterpolateAndShiftGroups) {
    Rig rig;
    // IP: rp1 = 0 (stays), rp2 = 3 (moved from 640 to 704); point 2 at 640 follows it.
    auto ip = rig.machine({0x39}, {1});
    ip->rp[1] = 0;
    ip->rp[2] = 3;
    ip->zone[1]->cur_x[3] = 1280;
    ip->zone[1]->cur_x[1] = 0;
    ip->zone[1]->orus_x[1] = ip->zone[1]->org_x[1] = 320;
    ip->zone[1]->cur_x[1] = 320;
    ASSERT_FALSE(ip->run());
    EXPECT_EQ(ip->zone[1]->cur_x[1], 640);
    // SHC shifts the contour except the reference point (rp2 in zp1).
    auto shc = rig.machine({0x34}, {0});
    shc->rp[2] = 0;
    shc->zone[1]->cur_x[0] = 5;
    ASSERT_FALSE(shc->run());
    EXPECT_EQ(shc->zone[1]->cur_x[0], 5);
    EXPECT_EQ(shc->zone[1]->cur_x[3], 645);
    EXPECT_EQ(shc->zone[1]->cur_x[4], 0);  // phantom points are not in the contour
    auto bad = rig.machine({0x34}, {1});
    EXPECT_TRUE(bad->run());
    // SHZ of the twilight zone; a zone number of 2 fails.
    auto shz = rig.machine({0x36}, {0});
    shz->rp[2] = 0;
    shz->zone[1]->cur_x[0] = 7;
    ASSERT_FALSE(shz->run());
    EXPECT_EQ(shz->zone[0]->cur_x[2], 7);
    auto bad_zone = rig.machine({0x36}, {2});
    bad_zone->rp[2] = 0;
    EXPECT_TRUE(bad_zone->run());
    // IUP[x]: touched points 0 and 3, untouched 1 and 2 between them follow.
    auto iup = rig.machine({0x31});
    iup->zone[1]->touch[0] = iup->zone[1]->touch[2] = 1;
    iup->zone[1]->cur_x[2] = 1280;
    ASSERT_FALSE(iup->run());
    EXPECT_EQ(iup->zone[1]->cur_x[1], 0);
    EXPECT_EQ(iup->zone[1]->cur_x[3], 1280);
}

TEST(FntPoints, Intersections) {
    Rig rig;
    auto isect = [&](std::vector<std::pair<int32_t, int32_t>> lines) {
        auto m = rig.machine({0x0F}, {4, 0, 1, 2, 3});  // p, a0, a1, b0, b1
        for (size_t i = 0; i < 4; ++i) {
            m->zone[1]->cur_x[i] = lines[i].first;
            m->zone[1]->cur_y[i] = lines[i].second;
        }
        EXPECT_FALSE(m->run());
        EXPECT_EQ(m->zone[1]->touch[4], 3);
        return std::pair<int32_t, int32_t>{m->zone[1]->cur_x[4], m->zone[1]->cur_y[4]};
    };
    // Vertical a against horizontal b: the exact crossing.
    EXPECT_EQ(isect({{100, -50}, {100, 500}, {-7, 33}, {900, 33}}), (std::pair<int32_t, int32_t>{100, 33}));
    EXPECT_EQ(isect({{-7, 33}, {900, 33}, {100, -50}, {100, 500}}), (std::pair<int32_t, int32_t>{100, 33}));
    // Parallel lines: the middle of the middles.
    EXPECT_EQ(isect({{0, 0}, {100, 0}, {0, 64}, {100, 64}}), (std::pair<int32_t, int32_t>{50, 32}));
    // Slanted pairs against the exact rational crossing, within one unit; some cross
    // far beyond their segments.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> coord(-4000, 4000);
    for (int i = 0; i < 500; ++i) {
        int64_t ax0 = coord(rng), ay0 = coord(rng), ax1 = coord(rng), ay1 = coord(rng);
        int64_t bx0 = coord(rng), by0 = coord(rng), bx1 = coord(rng), by1 = coord(rng);
        long double den = (long double)(ax1 - ax0) * (by1 - by0) - (long double)(ay1 - ay0) * (bx1 - bx0);
        if (std::abs(den) < 1e5L) continue;
        long double t = ((long double)(bx0 - ax0) * (by1 - by0) - (long double)(by0 - ay0) * (bx1 - bx0)) / den;
        long double x = ax0 + t * (ax1 - ax0), y = ay0 + t * (ay1 - ay0);
        if (std::abs(x) > 1e9L || std::abs(y) > 1e9L) continue;
        auto got = isect({{int32_t(ax0), int32_t(ay0)}, {int32_t(ax1), int32_t(ay1)}, {int32_t(bx0), int32_t(by0)},
                          {int32_t(bx1), int32_t(by1)}});
        EXPECT_LE(std::abs(got.first - x), 1.0L) << i;
        EXPECT_LE(std::abs(got.second - y), 1.0L) << i;
    }
}

TEST(FntDeltas, ExceptionsBySize) {
    struct Case {
        const char* name;
        std::vector<int32_t> pairs;  // argument, point, ... deepest first
        int32_t ppem;
        int32_t moved[2];  // x movement of points 0 and 1
    };
    const Case cases[] = {
        {"0x0F moves one pixel", {0x0F, 0}, 9, {64, 0}},
        {"0x08 moves an eighth", {0x08, 0}, 9, {8, 0}},
        {"0x07 moves back an eighth", {0x07, 0}, 9, {-8, 0}},
        {"another size does nothing", {0x0F, 0}, 10, {0, 0}},
        {"second band at ppem 10", {0x1F, 1}, 10, {0, 64}},
        {"ascending pairs: the matching one applies", {0x0F, 0, 0x1F, 1}, 10, {0, 64}},
        {"a larger band first stops the search", {0x2F, 0, 0x1F, 1}, 10, {0, 0}},
        {"halving search over four pairs", {0x00, 0, 0x01, 0, 0x1F, 1, 0x1E, 0, 0x2F, 1}, 10, {56, 64}},
        {"two pairs of one point add up", {0x1F, 0, 0x1F, 0}, 10, {128, 0}},
    };
    for (const auto& c : cases) {
        Rig rig(uint16_t(c.ppem));
        std::vector<int32_t> start = c.pairs;
        start.push_back(int32_t(c.pairs.size() / 2));
        auto m = rig.machine({0x5D}, start);
        ASSERT_FALSE(m->run()) << c.name;
        EXPECT_TRUE(m->stack.empty()) << c.name;
        EXPECT_EQ(m->zone[1]->cur_x[0] - 0, c.moved[0]) << c.name;
        EXPECT_EQ(m->zone[1]->cur_x[1] - 0, c.moved[1]) << c.name;
    }
    // DELTAC1 adds to a control value; DELTAP3 counts from base + 32.
    Rig rig;
    auto c = rig.machine({0x73}, {0x0F, 1, 1});
    ASSERT_FALSE(c->run());
    EXPECT_EQ(rig.hs.cvt[1], 128);
    Rig big(41);
    auto p3 = big.machine({0x72}, {0x0F, 0, 1});
    ASSERT_FALSE(p3->run());
    EXPECT_EQ(p3->zone[1]->cur_x[0], 64);
    // A bad point at the matching size fails.
    Rig bad;
    auto b = bad.machine({0x5D}, {0x0F, 40, 1});
    EXPECT_TRUE(b->run());
}

TEST(FntDeltas, EngineDeltas) {
    // Contour delta: point 2 names contour 0, shifted whole by one pixel.
    Rig rig;
    auto c = rig.machine({0xA7}, {0x0F, 1, 2, 1});
    ASSERT_FALSE(c->run());
    EXPECT_EQ(c->zone[1]->cur_x[0], 64);
    EXPECT_EQ(c->zone[1]->cur_x[3], 704);
    EXPECT_EQ(c->zone[1]->cur_x[5], 704);  // phantom point untouched
    auto beyond = rig.machine({0xA7}, {0x0F, 1, 6, 1});
    EXPECT_TRUE(beyond->run());
    // Run delta from point 0: the on-curve neighbours with the same projected x
    // (points 0 and 1 at x = 0) move, the others stay.
    auto r = rig.machine({0xAA}, {0x0F, 1, 0});
    ASSERT_FALSE(r->run());
    EXPECT_EQ(r->zone[1]->cur_x[0], 64);
    EXPECT_EQ(r->zone[1]->cur_x[1], 64);
    EXPECT_EQ(r->zone[1]->cur_x[2], 640);
    // Edge delta: every on-curve point at x = 640.
    auto e = rig.machine({0xAD}, {0x08, 1, 3});
    ASSERT_FALSE(e->run());
    EXPECT_EQ(e->zone[1]->cur_x[2], 648);
    EXPECT_EQ(e->zone[1]->cur_x[3], 648);
    EXPECT_EQ(e->zone[1]->cur_x[0], 0);
    auto high = rig.machine({0xAD}, {0x08, 1, 0x8000});
    EXPECT_TRUE(high->run());
    // A larger argument before the matching one ends the search.
    auto stop = rig.machine({0xAD}, {0x1F, 0x0F, 2, 3});
    ASSERT_FALSE(stop->run());
    EXPECT_EQ(stop->zone[1]->cur_x[3], 640);
}

TEST(FntHook, SelectorElevenReachesTheAutomaticHinter) {
    Rig rig;
    AutoHintState state;
    AutoHintHook hook{&state, 1, 1, 'A'};
    GlyphOutline glyph = square_zone();
    auto program = share({0xB0, 0x0B, 0x7F});
    EXPECT_FALSE(run_truetype_program(rig.hs, program, false, glyph, &hook));
    EXPECT_EQ(state.status, 1);
    EXPECT_EQ(glyph.point_count(), 12u);  // the zone came back
    EXPECT_EQ(rig.hs.twilight.point_count(), 4u);
    hook.auto_hint = 0;
    EXPECT_FALSE(run_truetype_program(rig.hs, program, false, glyph, &hook));
    EXPECT_EQ(state.status, 0);
}

TEST(FntDriver, CutShortRules) {
    Rig rig;
    GlyphOutline glyph = square_zone();
    auto run = [&](const Code& c) { return run_truetype_program(rig.hs, share(c), false, glyph, nullptr); };
    EXPECT_TRUE(run({0xB0, 0x01, 0x21, 0x21}));  // the failing last instruction
    EXPECT_FALSE(run({0xB0, 0x10, 0x1C}));        // jump beyond the end
    EXPECT_FALSE(run({}));
    // The twilight zone keeps what the program left in it.
    EXPECT_FALSE(run({0xB2, 0x02, 0x01, 0x00, 0x13, 0x3E}));
    EXPECT_EQ(rig.hs.twilight.cur_x[2], 64);
    EXPECT_FALSE(run(cat({pushw({2, 0x100, 0}), {0x15, 0x48}})));
    EXPECT_EQ(rig.hs.twilight.cur_x[2], 256);
    EXPECT_EQ(rig.hs.twilight.org_x[2], 256);
    // A glyph zone whose lists disagree is refused rather than read out of bounds.
    glyph.touch.pop_back();
    EXPECT_TRUE(run({0xB0, 0x01}));
    // The budget is a run-time field.
    rig.hs.run_budget = 3;
    GlyphOutline ok = square_zone();
    EXPECT_TRUE(run_truetype_program(rig.hs, share({0xB0, 1, 0xB0, 1, 0xB0, 1, 0xB0, 1}), false, ok, nullptr));
    // Within a glyph load the runs share what is left.
    rig.hs.run_budget = kInstructionBudget;
    rig.hs.load_budget = 5;
    EXPECT_FALSE(run_truetype_program(rig.hs, share({0xB0, 1, 0xB0, 1, 0xB0, 1}), false, ok, nullptr));
    EXPECT_EQ(*rig.hs.load_budget, 2u);
    EXPECT_TRUE(run_truetype_program(rig.hs, share({0xB0, 1, 0xB0, 1, 0xB0, 1}), false, ok, nullptr));
}

}  // namespace
}  // namespace ostrel::itype
