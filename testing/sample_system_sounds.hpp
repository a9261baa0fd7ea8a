#pragma once
// The sample games' system sounds: the short chimes the screens play on a cursor move,
// a choice, a cancel and the like, at the sound indices each title's screens name.

#include <cstdint>
#include <vector>

#include "testing/sound_archive_writer.hpp"

namespace ostrel::testing {

// The wave sounds of one title's system sounds, placed at their sound indices.
std::vector<ArchivePlacedWave> sample_system_sounds(bool second_title);

}  // namespace ostrel::testing
