#pragma once
// The entropy-coded layer of the baseline JPEG decoder: canonical Huffman tables with a
// 9-bit lookahead, and the bit reader over the scan data (byte stuffing undone, zero
// bits supplied at a marker or past the end, and counted).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.hpp"

namespace ostrel::format {

inline constexpr unsigned kJpegLookaheadBits = 9;

// A canonical Huffman table of a DHT segment.
struct JpegHuffmanTable {
    std::vector<uint8_t> symbols;
    // Indexed by the next 9 bits: code length (0 = longer than 9) in the high byte,
    // symbol in the low byte.
    std::array<uint16_t, 512> lookup{};
    // Per code length 1..16 (index 0 unused, 17 a sentinel): the largest code of that
    // length (-1 when none) and the offset from a code to its symbol index.
    std::array<int32_t, 18> max_code{};
    std::array<int32_t, 18> value_offset{};
    // For AC coefficients: indexed by the next 9 bits, when a code and the value bits
    // of its symbol fit in them together: the extended value in the high 16 bits, the
    // run in bits 8..11 and the total length in the low byte. 0 otherwise.
    std::array<int32_t, 512> fast_ac{};
};

// Builds a table from the 16 code-length counts and the symbols. False when the counts
// over-fill the code space.
bool build_jpeg_huffman(const uint8_t* counts, std::span<const uint8_t> symbols, JpegHuffmanTable& t);

// n (0..16) raw bits as a T.81 signed value (EXTEND).
inline int32_t jpeg_extend(uint32_t v, unsigned n) {
    return n != 0 && v < (1u << (n - 1)) ? int32_t(v) + 1 - (1 << n) : int32_t(v);
}

class JpegBitReader {
public:
    explicit JpegBitReader(std::span<const uint8_t> data) : data_(data) {}

    void reset(size_t pos) {
        pos_ = pos;
        buffer_ = 0;
        bits_ = 0;
        marker_ = false;
        padding_bits_ = 0;
    }
    size_t pos() const { return pos_; }
    // The zero bits taken since the last reset that no data byte supplied (read past a
    // marker or the end of the data). The padding is always the buffer's tail, so
    // whatever of it is no longer buffered was taken.
    size_t overrun_bits() const { return padding_bits_ > bits_ ? padding_bits_ - bits_ : 0; }

    // Tops the buffer up to more than 56 valid bits. A marker, or the end of the data,
    // supplies zero bytes from then on.
    void fill() {
        if (bits_ > 56) return;
        // Whole bytes at once when none of the next eight is FF (a stuffed byte or a marker).
        if (!marker_ && data_.size() - pos_ >= 8) {
            const uint64_t word = load_u64be(data_.data() + pos_);
            if (!has_ff(word)) {
                const unsigned n = (64 - bits_) / 8;
                buffer_ |= (word & (~uint64_t(0) << (64 - 8 * n))) >> bits_;
                bits_ += 8 * n;
                pos_ += n;
                return;
            }
        }
        while (bits_ <= 56) {
            uint64_t b = 0;
            if (!marker_ && pos_ < data_.size()) {
                b = data_[pos_];
                if (b == 0xFF) {
                    if (pos_ + 1 < data_.size() && data_[pos_ + 1] == 0x00) {
                        pos_ += 2;
                    } else {
                        marker_ = true;
                        b = 0;
                        padding_bits_ += 8;
                    }
                } else {
                    ++pos_;
                }
            } else {
                padding_bits_ += 8;
            }
            buffer_ |= b << (56 - bits_);
            bits_ += 8;
        }
    }
    // Makes sure a symbol and its value bits (at most 32) can be taken.
    void ensure32() {
        if (bits_ < 32) fill();
    }

    // The next n (1..16) bits; fill() must have run since at least n bits were taken.
    uint32_t peek(unsigned n) const { return uint32_t(buffer_ >> (64 - n)); }
    void consume(unsigned n) {
        buffer_ <<= n;
        bits_ -= n;
    }
    // n (0..16) bits as a T.81 signed value (EXTEND).
    int32_t receive_extend(unsigned n) {
        if (n == 0) return 0;
        const uint32_t v = peek(n);
        consume(n);
        return jpeg_extend(v, n);
    }

    // The next symbol, or -1 for a bit pattern no code of the table matches. Needs
    // ensure32() (or fill()) before.
    int decode(const JpegHuffmanTable& t) {
        const uint16_t e = t.lookup[peek(kJpegLookaheadBits)];
        if (e >> 8) {
            consume(e >> 8);
            return uint8_t(e);
        }
        return decode_long(t);
    }

private:
    static bool has_ff(uint64_t w) {
        const uint64_t x = ~w;  // a byte FF becomes 00
        return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
    }

    int decode_long(const JpegHuffmanTable& t) {
        for (unsigned l = kJpegLookaheadBits + 1; l <= 16; ++l) {
            const int32_t code = int32_t(peek(l));
            if (code <= t.max_code[l]) {
                const int64_t index = int64_t(code) + t.value_offset[l];
                if (index < 0 || index >= int64_t(t.symbols.size())) return -1;
                consume(l);
                return t.symbols[size_t(index)];
            }
        }
        return -1;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    unsigned bits_ = 0;
    bool marker_ = false;
    size_t padding_bits_ = 0;
};

}  // namespace ostrel::format
