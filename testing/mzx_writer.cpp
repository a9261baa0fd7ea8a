/*
 * Compresses bytes as 16-bit little-endian words with a greedy choice of command at each position.
 * The low two bits of a command byte select repeat, copy, ring or literal, and the upper six hold
 * the length minus one or the ring slot. `last`, `ring` and `counter` must change exactly as they
 * do in the decoder, or later commands would refer to different words.
 */
#include "testing/mzx_writer.hpp"

#include <algorithm>

namespace ostrel::testing {

std::vector<uint8_t> mzx_compress(std::span<const uint8_t> data, MzxStats* stats) {
    MzxStats local;
    MzxStats& st = stats ? *stats : local;
    std::vector<uint16_t> words((data.size() + 1) / 2);
    for (size_t i = 0; i < data.size(); ++i) words[i / 2] |= uint16_t(data[i] << (8 * (i % 2)));

    std::vector<uint8_t> out = {'M', 'Z', 'X', '0'};
    const uint32_t declared = uint32_t(data.size());
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(declared >> s));

    // The decoder's state, kept in step command by command.
    uint16_t ring[64] = {};
    unsigned ring_pos = 0;
    uint16_t last = 0;
    int32_t counter = 0;
    const size_t n = words.size();

    const auto repeat_run = [&](size_t w) {
        size_t len = 0;
        while (w + len < n && len < 64 && words[w + len] == last) ++len;
        return len;
    };
    const auto best_copy = [&](size_t w, size_t& best_dist) {
        size_t best = 0;
        // Distances stop at 256 because dist - 1 is stored in one byte. On equal lengths the
        // nearest match stays.
        for (size_t dist = 1; dist <= 256 && dist <= w; ++dist) {
            size_t len = 0;
            // Overlapping copies read words they produce: words[w + i - dist] == words[w + i]
            // holds for the produced ones by induction.
            while (w + len < n && len < 64 && words[w + len - dist] == words[w + len]) ++len;
            if (len > best) {
                best = len;
                best_dist = dist;
                if (len == 64) break;
            }
        }
        return best;
    };
    const auto ring_slot = [&](uint16_t word) -> int {
        for (int k = 0; k < 64; ++k)
            if (ring[k] == word) return k;
        return -1;
    };

    size_t w = 0;
    while (w < n) {
        // Checked only between commands, so one may run past the 4096th word. The ring survives
        // the reset; only `last` is cleared.
        if (counter <= 0) {
            last = 0;
            counter = 4096;
        }
        const size_t rep = repeat_run(w);
        size_t dist = 0;
        const size_t copy = best_copy(w, dist);
        const int slot = ring_slot(words[w]);
        size_t emitted;
        bool ring_command = false;
        // A repeat wins ties, taking one byte where a copy takes two. It leaves `last` alone,
        // since the words equal it already.
        if (rep >= 1 && rep >= copy) {
            out.push_back(uint8_t((rep - 1) << 2 | 0));
            emitted = rep;
            ++st.repeats;
        } else if (copy >= 2) {
            out.push_back(uint8_t((copy - 1) << 2 | 1));
            out.push_back(uint8_t(dist - 1));
            last = words[w + copy - 1];
            emitted = copy;
            ++st.copies;
        } else if (slot >= 0) {
            out.push_back(uint8_t(slot << 2 | 2));
            last = words[w];
            emitted = 1;
            ring_command = true;
            ++st.ring_hits;
        } else {
            // Literal words until the next word can be had more cheaply.
            const size_t head = out.size();
            // Placeholder, patched once the run's length is known. Three equal new words A become
            // a literal of one (03, then A's two bytes) and a repeat of two (04).
            out.push_back(0);
            size_t count = 0;
            do {
                const uint16_t word = words[w + count];
                out.push_back(uint8_t(word));
                out.push_back(uint8_t(word >> 8));
                ring[ring_pos] = word;
                ring_pos = (ring_pos + 1) & 63;
                last = word;
                ++count;
                if (w + count >= n || count == 64) break;
                const uint16_t next = words[w + count];
                size_t d = 0;
                // A 2-word copy does not end the run; only one of three or more does.
                if (next == last || ring_slot(next) >= 0 || best_copy(w + count, d) >= 3) break;
            } while (true);
            out[head] = uint8_t((count - 1) << 2 | 3);
            emitted = count;
            ++st.literals;
        }
        w += emitted;
        // A ring command counts one word, the others k + 1 (the words they emit).
        counter -= ring_command ? 1 : int32_t(emitted);
    }
    return out;
}

}  // namespace ostrel::testing
