/*
 * Expands an MZX0 stream in one forward pass into a buffer sized before the first command runs.
 * The low two bits of a command byte choose repeat, back-reference, ring lookup or literal; the
 * upper six give a word count less one, or a ring slot. Commands share the last word written, a
 * ring of the 64 newest literal words, and a counter that decides when the last word is zeroed.
 */
#include "format/mzx.hpp"

#include <algorithm>
#include <cstring>

#include "base/bytes.hpp"

namespace ostrel::format {
namespace {
// The most one command can append: 64 words.
constexpr size_t kMaxCommandOutput = 128;
constexpr int32_t kClearInterval = 4096;
}  // namespace

Result<std::vector<uint8_t>> mzx_decompress(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "MZX0", 4) != 0) return fail("not an MZX0 stream");
    const uint64_t declared = load_u32le(bytes.data() + 4);
    std::vector<uint8_t> out;
    if (declared == 0 || bytes.size() == 8) return out;

    // The declared size only reserves room; never reserve more than the commands
    // present can produce (each command byte yields at most 128 bytes), so a forged
    // size cannot make a huge allocation. The extra 128 bytes hold the overshoot of
    // the last command, so the buffer never grows while decoding.
    const uint64_t producible = uint64_t(bytes.size() - 8) * kMaxCommandOutput;
    const size_t capacity = size_t(std::min(declared, producible)) + kMaxCommandOutput;
    out.resize(capacity);
    uint8_t* const base = out.data();
    size_t len = 0;

    const uint8_t* in = bytes.data();
    const size_t in_len = bytes.size();
    size_t pos = 8;
    uint16_t ring[64] = {};
    unsigned ring_pos = 0;
    uint8_t last_lo = 0, last_hi = 0;
    int32_t clear_counter = 0;

    while (pos < in_len) {
        // Tested only between commands, so one that crosses the limit finishes first and its
        // excess is dropped: 10 words left minus a 64-word repeat gives -54, and the count
        // restarts at 4096. The ring is not cleared.
        if (clear_counter <= 0) {
            last_lo = last_hi = 0;
            clear_counter = kClearInterval;
        }
        // For example, 0x0B gives op 3 and k 2: a literal of three words.
        const uint8_t cmd = in[pos];
        const unsigned op = cmd & 3;
        const unsigned k = cmd >> 2;
        switch (op) {
            case 0: {
                uint8_t* w = base + len;
                for (unsigned i = 0; i <= k; ++i) {
                    w[2 * i] = last_lo;
                    w[2 * i + 1] = last_hi;
                }
                len += 2 * (k + 1);
                pos += 1;
                break;
            }
            case 1: {
                if (pos + 1 >= in_len) {
                    out.resize(std::min<uint64_t>(len, declared));
                    return out;
                }
                // The distance is stored in words less one: 0 reaches back 2 bytes, 255 reaches
                // back 512.
                const size_t dist = 2 * size_t(in[pos + 1]) + 2;
                if (len < dist) return fail("MZX back-reference out of range");
                const size_t count = 2 * size_t(k) + 2;
                // Byte by byte: the copy may overlap the bytes it produces.
                uint8_t* w = base + len;
                const uint8_t* r = w - dist;
                for (size_t i = 0; i < count; ++i) w[i] = r[i];
                len += count;
                last_lo = base[len - 2];
                last_hi = base[len - 1];
                pos += 2;
                break;
            }
            case 2: {
                // k is an absolute slot, not an age; a slot that no literal has filled yet reads
                // as zero.
                const uint16_t word = ring[k];
                last_lo = uint8_t(word);
                last_hi = uint8_t(word >> 8);
                base[len] = last_lo;
                base[len + 1] = last_hi;
                len += 2;
                pos += 1;
                break;
            }
            default: {
                if (in_len - pos - 1 < 2) {
                    pos += 1;
                    break;
                }
                size_t p = pos + 1;
                uint8_t* w = base + len;
                unsigned words = 0;
                // A literal cut short by the end of the input keeps its complete words.
                while (words <= k && in_len - p >= 2) {
                    const uint8_t lo = in[p], hi = in[p + 1];
                    ring[ring_pos] = uint16_t(lo | (hi << 8));
                    ring_pos = (ring_pos + 1) & 63;
                    w[2 * words] = lo;
                    w[2 * words + 1] = hi;
                    last_lo = lo;
                    last_hi = hi;
                    ++words;
                    p += 2;
                }
                len += 2 * size_t(words);
                pos = p;
                break;
            }
        }
        // Stopping once the size is reached limits the overshoot to one command, which the spare
        // 128 bytes can hold.
        if (len >= declared) break;
        // A ring lookup counts as one word, because its k is a slot and not a length.
        clear_counter -= op == 2 ? 1 : int32_t(k) + 1;
    }
    out.resize(std::min<uint64_t>(len, declared));
    return out;
}

}  // namespace ostrel::format
