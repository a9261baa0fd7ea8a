#pragma once
// An MZX0 encoder: repeat, back-reference, ring and literal commands, mirroring the
// decoder's ring, last word and 4096-word clear rule.

#include <cstdint>
#include <span>
#include <vector>

namespace ostrel::testing {

struct MzxStats {
    size_t repeats = 0, copies = 0, ring_hits = 0, literals = 0;
};

// The declared size is the input's size; an odd input is padded by one zero byte,
// which the decoder drops.
std::vector<uint8_t> mzx_compress(std::span<const uint8_t> data, MzxStats* stats = nullptr);

}  // namespace ostrel::testing
