#pragma once
// Writers of the sound archive and the files inside it (wave sound sets, wave
// archives, waves in PCM8, PCM16 and DSP ADPCM): the inverse of the audio readers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::testing {

struct BlockParams {
    uint16_t kind = 0;
    std::string magic;  // 4 characters
    std::vector<uint8_t> body;
};
// A block file: the 0x40-byte header with its block table, then each block (aligned
// to 32 bytes) with its 8-byte header.
std::vector<uint8_t> write_block_file(std::string_view magic, const std::vector<BlockParams>& blocks);

enum class WaveEncoding : uint8_t { Pcm8 = 0, Pcm16 = 1, Adpcm = 2 };

struct WaveParams {
    WaveEncoding encoding = WaveEncoding::Pcm16;
    uint32_t rate = 32000;
    std::vector<std::vector<int16_t>> channels;  // PCM8 keeps the high byte
    bool loop = false;
    uint32_t loop_start = 0;
    std::optional<uint32_t> frame_count;  // the loop end field; the channel length by default
    std::array<int16_t, 16> coefficients{};  // ADPCM only
};

// Eight coefficient pairs that suit ordinary audio, for ADPCM waves.
std::array<int16_t, 16> default_adpcm_coefficients();
// DSP ADPCM frames (8 bytes, 14 samples) chosen per frame for the least error.
std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& samples, const std::array<int16_t, 16>& coefficients);

std::vector<uint8_t> write_fwav(const WaveParams& wave);
std::vector<uint8_t> write_fwar(const std::vector<std::vector<uint8_t>>& waves);
// wave_ids: (wave archive item id, wave index); sound_notes: per sound, the wave id
// index of each note (an empty list writes a sound without notes).
std::vector<uint8_t> write_fwsd(const std::vector<std::pair<uint32_t, uint32_t>>& wave_ids,
                                const std::vector<std::vector<uint32_t>>& sound_notes);

struct ArchiveWaveSound {
    std::string name;
    WaveParams wave;
    uint8_t volume = 127;
};
struct ArchiveStreamSound {
    std::string name;
    std::string path;
    std::optional<std::pair<uint32_t, uint32_t>> loop;
    uint8_t volume = 127;
};
struct ArchivePlacedWave {
    uint32_t index = 0;  // the sound index
    ArchiveWaveSound sound;
};
struct SoundArchiveParams {
    std::vector<ArchiveWaveSound> waves;      // sound indices 0..W-1
    std::vector<ArchiveStreamSound> streams;  // sound indices W..W+S-1
    // Wave sounds at given indices past the streams, in rising order; the indices
    // between hold no sound.
    std::vector<ArchivePlacedWave> placed_waves;
};

inline uint32_t sound_item_id(uint32_t index) { return 0x01000000u | index; }
inline constexpr uint32_t kWaveArchiveItem = 0x05000000u;

// The archive: STRG (names of every sound), INFO (sound, wave archive and file tables
// among eight), FILE (one wave sound set and one wave archive holding every wave).
// File 0 is the set, file 1 the archive, files 2.. the external streams.
std::vector<uint8_t> write_sound_archive(const SoundArchiveParams& params);

// Samples of a sine wave, for tests.
std::vector<int16_t> sine_wave(double frequency, uint32_t rate, size_t count, double amplitude);

}  // namespace ostrel::testing
