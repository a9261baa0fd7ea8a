#pragma once
// Remembers the last executed submission and tells when the next one would leave every
// texture and buffer exactly as they already are: the same commands, reading contents
// that have not changed since the remembered one began, and writing resources that
// still hold what it left. Such a submission can be dropped. A steady picture (nothing
// moves, nothing was uploaded) is then recorded each frame but drawn once.

#include <cstdint>
#include <vector>

#include "gpu/gpu.hpp"

namespace ostrel::gpu {

class SubmissionMemo {
public:
    // True when running `next` now would change nothing.
    bool repeats(const CommandBuffer& next) const;
    // True when `next` has the remembered submission's commands and, of everything they
    // read or write, only `texture`'s contents changed since (a picture uploaded into
    // it): with no further upload, running it once more would change nothing.
    bool repeats_but_for(const CommandBuffer& next, const TextureObj* texture) const;
    // Before `buffer` runs: notes the contents it reads before overwriting them.
    void before_run(const CommandBuffer& buffer);
    // After it ran: what it wrote gets a new version and it becomes the remembered
    // submission; the one it replaces is handed back (for its capacity).
    CommandBuffer after_run(CommandBuffer buffer);
    // Forgets the remembered submission and releases its objects.
    CommandBuffer forget();

private:
    struct Expect {
        const uint64_t* version;
        uint64_t value;
    };
    void read(const TextureObj* t);
    bool valid_ = false;
    CommandBuffer remembered_;
    // The versions the remembered submission's reads and writes must still have; the
    // objects are kept alive by `remembered_`.
    std::vector<Expect> expect_;
    std::vector<const TextureObj*> overwritten_;  // scratch of before_run
};

}  // namespace ostrel::gpu
