// The engine's extension instruction: the automatic hinter's hook and the two
// compressed delta streams (a prefix-coded stream of actions, and a stream of point
// runs). Both streams are bit streams over the 16-bit words the glyph program
// pushed below the selector, and both move points through SHPIX.

#include <array>
#include <memory>
#include <string_view>

#include "base/numeric.hpp"
#include "itype/fnt.hpp"

namespace ostrel::itype {

namespace {

// Selectors of the extension instruction.
constexpr int32_t kHookSelector = 11;
constexpr int32_t kCodedDeltaSelector = 252;
constexpr int32_t kRunDeltaSelector = 253;
// The coded stream's ppem bands start at this size.
constexpr int32_t kFirstBand = 5;

// A true result is handed back by extension_call as a failure; a selector outside this set and the
// three handled ones does nothing beyond being popped.
bool failing_selector(int32_t s) { return s == 250 || s == 251 || (s >= 5 && s <= 9); }

// Reads the values below the header as 16-bit words, top first, each from its most
// significant bit; a word is popped once its last bit has been read.
struct BitReader {
    // This refers to the machine's own stack, not a copy, so operands pushed above a half-read
    // word must be gone again before the next read.
    std::vector<int32_t>& words;
    uint32_t used = 0;  // bits of the top word already read

    // Returns true when the words run out before count bits are read, like the other bool
    // functions here, where true means failure. Bits join from the right, so reading 1, 0, 1 gives
    // 5.
    bool read(uint32_t count, uint32_t& out) {
        out = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (words.empty()) return true;
            // Stack values are 32 bits wide and a pushed word may be sign-extended, so the upper
            // half is masked off: -1 reads as sixteen one bits.
            uint32_t w = uint32_t(words.back()) & 0xFFFF;
            out = (out << 1) | ((w >> (15 - used)) & 1);
            // The pop happens as soon as bit 16 is taken, so used stays within 0 to 15 and a value
            // of 0 means that the top word is untouched.
            if (++used == 16) {
                words.pop_back();
                used = 0;
            }
        }
        return false;
    }
};

// kEdge, kPoint and kWhole take p as the width of a ppem band. kContours takes p as a number of
// contours and v as the band width, and kRun takes p as a number of points. The two kNext actions
// and kSkip use v as an amount to advance.
enum class Action : uint8_t { kEdge, kContours, kPoint, kRun, kWhole, kNextDelta, kNextBand, kSkip, kEnd };

struct CodeEntry {
    std::string_view code;
    Action action;
    uint16_t p;  // parameter
    uint16_t v;  // value
};

// The prefix code of the coded delta stream, 190 entries.
constexpr CodeEntry kFixedCodes[] = {
    {"000", Action::kEdge, 1, 0}, {"0111001", Action::kEdge, 2, 0}, {"01110001", Action::kEdge, 3, 0},
    {"011100001", Action::kEdge, 4, 0}, {"01110000011", Action::kEdge, 5, 0}, {"01110000001", Action::kEdge, 6, 0},
    {"0111000000011", Action::kEdge, 7, 0}, {"011100000000", Action::kEdge, 8, 0},
    {"01110000000101", Action::kEdge, 9, 0}, {"01110000010000", Action::kEdge, 10, 0},
    {"0111000001001", Action::kEdge, 11, 0}, {"01110000010001", Action::kEdge, 12, 0},
    {"01110000010100", Action::kEdge, 13, 0}, {"01110000010101", Action::kEdge, 14, 0},
    {"01110000010110", Action::kEdge, 15, 0}, {"01110000010111", Action::kEdge, 16, 0},
    {"01110000000100", Action::kEdge, 1, 0},

    {"00101", Action::kContours, 1, 1}, {"001001", Action::kContours, 1, 2}, {"0010001", Action::kContours, 1, 3},
    {"00100000", Action::kContours, 1, 4}, {"0010000111", Action::kContours, 1, 5},
    {"0010000110", Action::kContours, 1, 6}, {"00100001000", Action::kContours, 1, 7},
    {"001000010110", Action::kContours, 1, 8}, {"001000010010", Action::kContours, 1, 9},
    {"001000010111", Action::kContours, 1, 10}, {"0010000100110", Action::kContours, 1, 11},
    {"0010000100111", Action::kContours, 1, 12}, {"0010000101000", Action::kContours, 1, 13},
    {"0010000101001", Action::kContours, 1, 14}, {"0010000101010", Action::kContours, 1, 15},
    {"0010000101011", Action::kContours, 1, 16}, {"001111", Action::kContours, 2, 1},
    {"001110", Action::kContours, 3, 1}, {"001100", Action::kContours, 4, 1}, {"0011010", Action::kContours, 5, 1},
    {"00110111", Action::kContours, 6, 1}, {"001101101", Action::kContours, 7, 1},
    {"00110110011", Action::kContours, 8, 1}, {"0011011000", Action::kContours, 9, 1},
    {"001101100101", Action::kContours, 10, 1}, {"00110110010001", Action::kContours, 11, 1},
    {"001101100100001", Action::kContours, 12, 1}, {"001101100100100", Action::kContours, 13, 1},
    {"001101100100101", Action::kContours, 14, 1}, {"001101100100110", Action::kContours, 15, 1},
    {"001101100100111", Action::kContours, 16, 1}, {"001101100100000", Action::kContours, 1, 1},

    {"01001", Action::kPoint, 1, 0}, {"010001", Action::kPoint, 2, 0}, {"0100001", Action::kPoint, 3, 0},
    {"010000011", Action::kPoint, 4, 0}, {"0100000100", Action::kPoint, 5, 0},
    {"010000010110", Action::kPoint, 6, 0}, {"010000010111", Action::kPoint, 7, 0},
    {"01000000000", Action::kPoint, 8, 0}, {"01000000001", Action::kPoint, 9, 0},
    {"01000000010", Action::kPoint, 10, 0}, {"01000000011", Action::kPoint, 11, 0},
    {"01000000100", Action::kPoint, 12, 0}, {"01000000101", Action::kPoint, 13, 0},
    {"01000000110", Action::kPoint, 14, 0}, {"01000000111", Action::kPoint, 15, 0},
    {"01000001010", Action::kPoint, 16, 0},

    {"010100011011110", Action::kRun, 1, 0}, {"01011", Action::kRun, 2, 0}, {"0101010", Action::kRun, 3, 0},
    {"0101011", Action::kRun, 4, 0}, {"01010010", Action::kRun, 5, 0}, {"01010011", Action::kRun, 6, 0},
    {"01010000", Action::kRun, 7, 0}, {"0101000111", Action::kRun, 8, 0}, {"0101000100", Action::kRun, 9, 0},
    {"01010001100", Action::kRun, 10, 0}, {"01010001011", Action::kRun, 11, 0},
    {"010100011010", Action::kRun, 12, 0}, {"010100011011111", Action::kRun, 13, 0},
    {"0101000110110", Action::kRun, 14, 0}, {"01010001101110", Action::kRun, 15, 0},
    {"01010001010", Action::kRun, 16, 0},

    {"011111", Action::kWhole, 1, 0}, {"0111101", Action::kWhole, 2, 0}, {"01111001", Action::kWhole, 3, 0},
    {"011110000", Action::kWhole, 4, 0}, {"011110001111", Action::kWhole, 5, 0},
    {"01111000110", Action::kWhole, 6, 0}, {"01111000101", Action::kWhole, 7, 0},
    {"01111000100010", Action::kWhole, 8, 0}, {"0111100010010", Action::kWhole, 9, 0},
    {"0111100011101", Action::kWhole, 10, 0}, {"01111000100011", Action::kWhole, 11, 0},
    {"01111000100110", Action::kWhole, 12, 0}, {"01111000100111", Action::kWhole, 13, 0},
    {"01111000111000", Action::kWhole, 14, 0}, {"01111000111001", Action::kWhole, 15, 0},
    {"0111100010000", Action::kWhole, 16, 0},

    {"01100", Action::kNextDelta, 0, 1}, {"0110110", Action::kNextDelta, 0, 2}, {"0110100", Action::kNextDelta, 0, 3},
    {"01101111", Action::kNextDelta, 0, 4}, {"01101011", Action::kNextDelta, 0, 5},
    {"011011100", Action::kNextDelta, 0, 6}, {"0110101010", Action::kNextDelta, 0, 7},
    {"011011101", Action::kNextDelta, 0, 8}, {"0110101011", Action::kNextDelta, 0, 9},
    {"0110101000", Action::kNextDelta, 0, 10}, {"0110101001110", Action::kNextDelta, 0, 11},
    {"011010100110", Action::kNextDelta, 0, 12}, {"0110101001011100", Action::kNextDelta, 0, 13},
    {"0110101001111", Action::kNextDelta, 0, 14}, {"0110101001011101", Action::kNextDelta, 0, 15},
    {"0110101001011110", Action::kNextDelta, 0, 16},

    {"1000", Action::kNextBand, 0, 1}, {"10100", Action::kNextBand, 0, 2}, {"101110", Action::kNextBand, 0, 3},
    {"101010", Action::kNextBand, 0, 4}, {"1011111", Action::kNextBand, 0, 5}, {"1001011", Action::kNextBand, 0, 6},
    {"10011", Action::kNextBand, 0, 7}, {"101101", Action::kNextBand, 0, 8}, {"100100", Action::kNextBand, 0, 9},
    {"1010111", Action::kNextBand, 0, 10}, {"1001010", Action::kNextBand, 0, 11},
    {"10111100", Action::kNextBand, 0, 12}, {"10101101", Action::kNextBand, 0, 13},
    {"10101100", Action::kNextBand, 0, 14}, {"101111010", Action::kNextBand, 0, 15},
    {"101100", Action::kNextBand, 0, 16}, {"1011110111", Action::kNextBand, 0, 32},
    {"1011110110000", Action::kNextBand, 0, 240}, {"1011110110001", Action::kNextBand, 0, 256},

    {"11011", Action::kSkip, 0, 1}, {"111111", Action::kSkip, 0, 2}, {"111101", Action::kSkip, 0, 3},
    {"111010", Action::kSkip, 0, 4}, {"110010", Action::kSkip, 0, 5}, {"110000", Action::kSkip, 0, 6},
    {"1110111", Action::kSkip, 0, 7}, {"1111000", Action::kSkip, 0, 8}, {"1110010", Action::kSkip, 0, 9},
    {"1100111", Action::kSkip, 0, 10}, {"1110110", Action::kSkip, 0, 11}, {"1100011", Action::kSkip, 0, 12},
    {"11110010", Action::kSkip, 0, 13}, {"1100110", Action::kSkip, 0, 14}, {"11110011", Action::kSkip, 0, 15},
    {"11010", Action::kSkip, 0, 16}, {"111110", Action::kSkip, 0, 32}, {"111000", Action::kSkip, 0, 48},
    {"1110011", Action::kSkip, 0, 64}, {"11000101", Action::kSkip, 0, 80}, {"110001001", Action::kSkip, 0, 96},
    {"1100010001", Action::kSkip, 0, 112}, {"11000100001110", Action::kSkip, 0, 128},
    {"11000100001111", Action::kSkip, 0, 144},

    {"011101", Action::kEnd, 0, 0},
};

// Families of codes that count in their last bits: prefix, counted bits, first count,
// last count, value of the first, value step.
struct CodeRun {
    // The prefix is followed by the count n in the given number of bits, and n stands for value +
    // (n - first) * step. The first family runs from n = 0, which is 48, to n = 13, which is 48 +
    // 13 * 16 = 256.
    std::string_view prefix;
    uint32_t bits, first, last;
    Action action;
    uint16_t value, step;
};
// The limits keep clear of the fixed codes. In the second family four-bit counts 0 to 3 would
// extend the fixed codes ending in 000 and 001, so it starts at 4. The first stops at 13 because
// 1110 and 1111 lead into longer fixed codes. The families add 14 + 12 + 7 = 33 entries to the 157
// fixed ones.
constexpr CodeRun kCodeRuns[] = {
    {"01101010010", 4, 0, 13, Action::kNextDelta, 48, 16},
    {"1011110110", 4, 4, 15, Action::kNextBand, 48, 16},
    {"1100010000", 3, 0, 6, Action::kSkip, 160, 16},
};

// What remains of a code once it is matched; the bits themselves are represented by the path
// through the trie.
struct Decoded {
    Action action;
    uint16_t p, v;
};

// A binary trie over the codes; a node without children and without an entry is a
// code that can never match.
struct CodeTrie {
    struct Node {
        // Both fields are indexes, into nodes and entries, with -1 for none. Sixteen bits are
        // enough: 190 codes of at most 16 bits need at most 3041 nodes, the root included.
        std::array<int16_t, 2> child{-1, -1};
        int16_t entry = -1;
    };
    // Node 0 is the root and must exist before the first add, since both adding and decoding start
    // from index 0.
    std::vector<Node> nodes{Node{}};
    std::vector<Decoded> entries;
    // Set when one code equals another or is the beginning of another, which would make decoding
    // ambiguous. It is not cleared again.
    bool collides = false;

    void add(std::string_view bits, Decoded d) {
        size_t at = 0;
        for (char b : bits) {
            // Passing through a node that already ends a code means that an earlier, shorter code
            // is a prefix of this one.
            if (nodes[at].entry >= 0) collides = true;
            int i = b == '1';
            if (nodes[at].child[i] < 0) {
                // The link is stored before the push, while nodes.size() is still the index the
                // new node will get. Nodes are reached by index because the push may move the
                // whole vector.
                nodes[at].child[i] = int16_t(nodes.size());
                nodes.push_back(Node{});
            }
            at = size_t(nodes[at].child[i]);
        }
        // This catches the opposite order to the test in the loop: the new code is a duplicate, or
        // a prefix of a longer code added earlier.
        if (nodes[at].entry >= 0 || nodes[at].child[0] >= 0 || nodes[at].child[1] >= 0) collides = true;
        nodes[at].entry = int16_t(entries.size());
        entries.push_back(d);
    }
};

// The trie is built on first use and shared from then on. Initialisation of a function-local
// static is thread-safe, and the trie is const afterwards, so concurrent readers need no lock.
const CodeTrie& code_trie() {
    static const CodeTrie trie = [] {
        CodeTrie t;
        for (const auto& e : kFixedCodes) t.add(e.code, {e.action, e.p, e.v});
        for (const auto& r : kCodeRuns) {
            for (uint32_t n = r.first; n <= r.last; ++n) {
                std::string code(r.prefix);
                // The count is written with its highest bit first, the order in which BitReader
                // delivers bits: n = 5 in four bits appends 0101.
                for (uint32_t b = r.bits; b-- > 0;) code.push_back(((n >> b) & 1) ? '1' : '0');
                t.add(code, {r.action, 0, uint16_t(r.value + (n - r.first) * r.step)});
            }
        }
        return t;
    }();
    return trie;
}

}  // namespace

// Gives 190 for a proper prefix code and 0 when any two codes collide, so a single comparison
// checks both the size of the table and its consistency.
size_t coded_delta_table_size() { return code_trie().collides ? 0 : code_trie().entries.size(); }

// Pops the selector first, so that a stream handler finds its header on top of the stack. A true
// result means failure.
bool FntMachine::extension_call() {
    if (stack.empty()) return true;
    int32_t selector = stack.back();
    stack.pop_back();
    if (selector == kHookSelector) {
        // The automatic hinter's state is not traced.
        if (trace) trace->repeatable = false;
        // Without a hook the selector still succeeds and leaves the outline as it is.
        if (hook) auto_hint_callback(*zone[1], *hook);
        return false;
    }
    if (selector == kCodedDeltaSelector) return coded_delta_stream();
    if (selector == kRunDeltaSelector) return run_delta_stream();
    return failing_selector(selector);
}

// Lays out the operands as SHPIX expects them, point numbers below and the distance on top, then
// runs the instruction. They sit directly above the unread stream words, and SHPIX has to take off
// exactly these operands for the reader to continue at the right word.
bool FntMachine::shift_by_shpix(const std::vector<int32_t>& points, int32_t distance, bool set_loop) {
    // The room for the points and the distance is checked before anything is pushed, so a refused
    // shift leaves both the stack and loop unchanged.
    if (stack.size() + points.size() + 1 > kStackLimit) return true;
    stack.insert(stack.end(), points.begin(), points.end());
    stack.push_back(distance);
    // loop holds one less than the number of points, so three points store 2. Callers with a
    // single point pass false and leave loop alone.
    if (set_loop) loop = int32_t(points.size()) - 1;
    return op_shpix();
}

// Decodes one header word and then a sequence of prefix codes. The codes steer three variables,
// the distance delta, the first ppem of the band base and the point or contour index c, and the
// shifting actions apply them when the current ppem falls in the band.
bool FntMachine::coded_delta_stream() {
    if (stack.empty()) return true;
    const uint32_t w = uint32_t(stack.back());
    stack.pop_back();
    const uint32_t k = (w >> 8) & 15;
    // The exponent wraps round: k from 0 to 9 gives shifts 6 to 15, and k from 10 to 15 gives 0 to
    // 5. SHPIX counts in 1/64 pixel, so k = 0 counts in whole pixels. The header 0x8103 has k = 1,
    // shift 7 and start -3, hence a delta of -384, or -6 pixels.
    const uint32_t shift = k < 10 ? k + 6 : k - 10;
    int32_t start = int32_t(w & 255);
    if (w & 0x8000) {
        // A sign bit with magnitude 0 would be a useless minus zero, so it serves as an escape:
        // the full start value is then the next stack entry.
        if (start == 0) {
            if (stack.empty()) return true;
            start = stack.back();
            stack.pop_back();
        } else {
            start = -start;
        }
    }
    int32_t delta = int32_t(uint32_t(start) << shift);
    const int32_t unit = int32_t(1u << shift);
    // These are 64-bit so that long series of skips and band steps cannot overflow before they are
    // compared with the outline's limits.
    int64_t base = kFirstBand, c = 0;
    const int64_t ppem = measure_ppem();
    if (stack.empty()) return true;

    const GlyphOutline& g = *zone[1];
    // Ends at the last contour, so points stored after it are left out. An outline without
    // contours gives -1, which makes the loops that use it empty.
    auto last_point = [&]() -> int64_t {
        return g.contour_count() ? int64_t(g.contour_ends[g.contour_count() - 1]) : -1;
    };
    // The band includes base and excludes base + limit: with base 5 and limit 3 it covers 5, 6 and
    // 7 ppem.
    auto in_band = [&](int64_t limit) { return ppem - base >= 0 && ppem - base < limit; };
    const CodeTrie& trie = code_trie();
    BitReader bits{stack};
    std::vector<int32_t> points;
    size_t node = 0;
    // Each pass takes one bit and walks one step down the trie, so the loop ends at kEnd, at an
    // unmatched code or when the words run out.
    while (true) {
        uint32_t bit;
        if (bits.read(1, bit)) return true;
        int16_t next = trie.nodes[node].child[bit];
        if (next < 0) return true;  // a code with no entry: nothing can follow it
        node = size_t(next);
        if (trie.nodes[node].entry < 0) continue;
        const Decoded d = trie.entries[size_t(trie.nodes[node].entry)];
        // The next code starts again from the root. The entry was copied out first, because node
        // is what led to it.
        node = 0;
        points.clear();
        switch (d.action) {
            case Action::kEdge: {
                // The index is checked even when the band does not apply, so a bad stream fails at
                // each size and not just at the sizes it would have altered.
                if (g.contour_count() == 0 || c < 0 || c >= int64_t(g.point_count())) return true;
                if (in_band(d.p)) {
                    // Any horizontal part in the projection selects x, so a diagonal projection
                    // compares x coordinates. The edge is made of the on-curve points whose
                    // original coordinate equals that of point c exactly.
                    const bool x = projection.x != 0;
                    const int32_t at = x ? g.org_x[size_t(c)] : g.org_y[size_t(c)];
                    const int64_t last = std::min<int64_t>(last_point(), int64_t(g.point_count()) - 1);
                    for (int64_t i = 0; i <= last; ++i)
                        if (g.on_curve[size_t(i)] && (x ? g.org_x[size_t(i)] : g.org_y[size_t(i)]) == at)
                            points.push_back(int32_t(i));
                    if (shift_by_shpix(points, delta, true)) return true;
                }
                // The index advances whether or not the shift was applied, which keeps the
                // numbering in the stream independent of the size.
                ++c;
                break;
            }
            case Action::kContours: {
                // Here c counts contours, not points, and it is not advanced afterwards. With c =
                // 1 and p = 2 the action moves contours 1 and 2.
                const int64_t last = c + d.p - 1;
                if (c < 0 || last >= int64_t(g.contour_count())) return true;
                if (in_band(d.v)) {
                    for (int64_t i = g.contour_starts[size_t(c)]; i <= g.contour_ends[size_t(last)]; ++i)
                        points.push_back(int32_t(i));
                    if (shift_by_shpix(points, delta, true)) return true;
                }
                break;
            }
            case Action::kPoint:
                if (in_band(d.p)) {
                    points.push_back(int32_t(c));
                    if (shift_by_shpix(points, delta, false)) return true;
                }
                ++c;
                break;
            case Action::kRun:
                // A run applies at the single size base, because its parameter is spent on the
                // number of points. With c = 10 and p = 3 it moves points 10, 11 and 12, and c
                // then becomes 11, not 13.
                if (ppem == base) {
                    for (int64_t i = 0; i < d.p; ++i) points.push_back(int32_t(c + i));
                    if (shift_by_shpix(points, delta, true)) return true;
                }
                ++c;
                break;
            case Action::kWhole:
                // An outline without contours is passed over, since an empty list would set loop
                // to -1.
                if (in_band(d.p) && last_point() >= 0) {
                    for (int64_t i = 0; i <= last_point(); ++i) points.push_back(int32_t(i));
                    if (shift_by_shpix(points, delta, true)) return true;
                }
                break;
            case Action::kNextDelta: {
                // Deltas step upwards through a sequence that leaves out zero, which would move
                // nothing. With shift 6, going from -64 by 1 gives 0 and is corrected to 64; going
                // by 2 gives 64 and is corrected to 128.
                const bool was_negative = delta < 0;
                delta = wrap_add(delta, int32_t(uint32_t(d.v) << shift));
                if (was_negative && delta >= 0) delta = wrap_add(delta, unit);  // never 0
                // Each delta has its own list of bands, and each band its own indexes, so both
                // start over here. A band step resets just the index.
                base = kFirstBand;
                c = 0;
                break;
            }
            case Action::kNextBand:
                base += d.v;
                c = 0;
                break;
            case Action::kSkip: c += d.v; break;
            case Action::kEnd:
                // The rest of a partly read word is padding and is dropped. When used is 0 the
                // last word has already been popped, and popping again would take a value that
                // belongs to the glyph program.
                if (bits.used != 0 && !stack.empty()) stack.pop_back();
                return false;
        }
    }
}

// Decodes four header values and then two-bit codes: 0 skips, sets a repeat count or ends, 1
// shifts one point, 2 shifts a run, and 3 moves to another band or delta. Bits are decoded for
// bands that do not match too, since the codes vary in length and the reader must stay in step.
bool FntMachine::run_delta_stream() {
    if (stack.size() < 4) return true;
    const size_t n = stack.size();
    const int32_t d0 = stack[n - 1], step_value = stack[n - 2];
    const uint32_t h1 = uint32_t(stack[n - 3]), h2 = uint32_t(stack[n - 4]);
    stack.resize(n - 4);
    const int64_t ppem = measure_ppem();
    BitReader bits{stack};
    int64_t band = h1 & 255;
    const uint32_t jump_words = h2 & 1023, jump_bit = (h1 >> 9) & 15, jump_band = (h2 >> 10) & 63;
    // The header may hold a shortcut past the small sizes, taken when the ppem has reached its
    // band. With h2 = 0x5003 and ppem 20 or more, three words are dropped and reading resumes in
    // band 20 at bit jump_bit. Zero words and zero bits mean that there is no shortcut.
    if ((jump_words != 0 || jump_bit != 0) && int64_t(jump_band) <= ppem) {
        if (jump_words > stack.size()) return true;
        stack.resize(stack.size() - jump_words);
        bits.used = jump_bit;
        band = jump_band;
    }
    // r is a repeat count for the next skip, band step or delta step, which uses it and puts it
    // back to 1. Shifts leave it as it is.
    int64_t c = 0, r = 1;
    int32_t delta = d0;
    std::vector<int32_t> points;
    // Unlike the coded stream, this one empties the whole stack when it ends, because it can stop
    // with unread words left and does not know how many there are.
    auto end_stream = [&]() {
        stack.clear();
        return false;
    };
    while (true) {
        uint32_t code;
        if (bits.read(2, code)) return true;
        points.clear();
        switch (code) {
            case 0: {
                uint32_t b;
                if (bits.read(1, b)) return true;
                if (b == 0) {
                    // With a repeat count of 5 this skip advances by 80 points; the shorter skip
                    // below would advance by 40.
                    c += 16 * r;
                    r = 1;
                    break;
                }
                if (bits.read(1, b)) return true;
                if (b == 1) {
                    c += 8 * r;
                    r = 1;
                    break;
                }
                if (bits.read(1, b)) return true;
                if (b == 0) return end_stream();
                // The remaining bits choose a repeat count from 4 to 11. For v = 1 they give 6, 10
                // or 9, and for v = 2 they give 11, 8 or 7.
                uint32_t v;
                if (bits.read(2, v)) return true;
                if (v == 0) {
                    r = 5;
                } else if (v == 3) {
                    r = 4;
                } else {
                    if (bits.read(1, b)) return true;
                    if (b == 1) {
                        r = v == 1 ? 6 : 11;
                    } else {
                        if (bits.read(1, b)) return true;
                        r = (v == 1 ? 10 : 8) - int64_t(b);
                    }
                }
                break;
            }
            case 1: {
                // Offsets 10 = 0, 111 = 1, 011 = 2, 010 = 3, 001 = 4, 000 = 5, 1101 = 6, 1100 = 7.
                uint32_t a, b, offset;
                if (bits.read(1, a) || bits.read(1, b)) return true;
                if (a == 1) {
                    if (b == 0) {
                        offset = 0;
                    } else {
                        uint32_t e;
                        if (bits.read(1, e)) return true;
                        if (e == 1) {
                            offset = 1;
                        } else {
                            if (bits.read(1, e)) return true;
                            offset = e ? 6 : 7;
                        }
                    }
                } else {
                    uint32_t e;
                    if (bits.read(1, e)) return true;
                    // The two bits count downwards: b = 1 and e = 1 give 5 - 3 = 2, while two
                    // zeros give 5.
                    offset = 5 - (b * 2 + e);
                }
                if (band == ppem) {
                    points.push_back(int32_t(c + offset));
                    if (shift_by_shpix(points, delta, false)) return true;
                    c += offset + 2;  // a shifted point is never followed directly by another
                }
                break;
            }
            case 2: {
                uint32_t count, offset;
                if (bits.read(3, count) || bits.read(3, offset)) return true;
                if (band == ppem) {
                    // count is one less than the number of points, so three bits describe runs of
                    // 1 to 8.
                    for (uint32_t i = 0; i <= count; ++i) points.push_back(int32_t(c + offset + i));
                    if (shift_by_shpix(points, delta, true)) return true;
                    // A run shorter than eight must be followed by a gap, so that point is
                    // skipped: from c = 0, offset 2 and count 3 move points 2 to 5 and c becomes
                    // 7. A full run may continue directly: offset 2 and count 7 move 2 to 9 and c
                    // becomes 10.
                    c += count == 7 ? offset + 8 : offset + count + 2;
                }
                break;
            }
            default: {
                uint32_t b;
                if (bits.read(1, b)) return true;
                if (b == 0) {
                    band += r;
                    // Bands only go up, so once one lies above the current ppem no later one can
                    // match and the rest need not be decoded.
                    if (band > ppem) return end_stream();
                    c = 0;
                    r = 1;
                    delta = d0;
                } else {
                    c = 0;
                    // The steps are taken one at a time so that landing on zero is noticed at each
                    // of them: from -8 with a step of 8, two steps give 8 and then 16.
                    for (int64_t i = 0; i < r; ++i) {
                        delta = wrap_add(delta, step_value);
                        if (delta == 0) delta = step_value;
                    }
                    r = 1;
                }
                break;
            }
        }
    }
}

}  // namespace ostrel::itype
