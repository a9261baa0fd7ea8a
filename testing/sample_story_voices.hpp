#pragma once
// The story's voiced lines (kStoryVoices, in their order) as 48 kHz mono samples: spoken
// from their kana readings by espeak-ng when the writing host has that program (the
// writer's own tool, never the engine's), else a voice-pitched tone per syllable.

#include <cstddef>
#include <vector>

namespace ostrel::testing {

// The samples of voice `index` (below kStoryVoices.size()).
const std::vector<float>& story_voice_samples(size_t index);

}  // namespace ostrel::testing
