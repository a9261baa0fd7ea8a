#include "testing/sample_story_voices.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/sample_story_media.hpp"

namespace ostrel::testing {
namespace {

constexpr uint32_t kVoiceRate = 48000;
constexpr double kVoiceTau = 6.283185307179586;

struct VoicedLine {
    const char* reading;  // the line's words in kana, which the speech program reads
    const char* voice;    // its voice and variant: Nanami's lighter, Minato's lower
    int pitch;            // 0..99
    double tone_pitch;    // Hz, for the tones without the program
};

constexpr std::array<VoicedLine, kStoryVoices.size()> kVoicedLines{{
    {"やっと、みつけた。ここから、まちがぜんぶみえるんだよ", "ja+f2", 60, 300},
    {"ね、きてよかったでしょ？", "ja+f2", 70, 320},
    {"おそいぞ、ふたりとも。もう、はなびのばしょとりは、すませたからな", "ja+m3", 35, 180},
    {"うわっ、はじまった！　いそげ、みのがすぞ！", "ja+m3", 45, 200},
    {"らいねんも、また、いっしょに、みにいってくれる？", "ja+f2", 55, 290},
}};

uint32_t voices_le(const std::string& b, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t k = 0; k < bytes; ++k) v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
    return v;
}

// Runs the speech program (found on PATH, no shell between) and collects what it writes;
// false when it cannot start or does not end cleanly. Its messages go to /dev/null.
bool voices_run_speech(std::initializer_list<const char*> args, std::string& out) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(chunk, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The line as the speech program says it, resampled to 48 kHz; empty when the program is
// absent, fails or gives something other than 16-bit mono PCM.
std::vector<float> spoken(const VoicedLine& line) {
    const std::string pitch = std::to_string(line.pitch);
    std::string wav;
    if (!voices_run_speech(
            {"espeak-ng", "-v", line.voice, "-s", "165", "-p", pitch.c_str(), "--stdout", line.reading}, wav) ||
        wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
        return {};
    // The chunks after the header: "fmt " names the format; "data" runs to the end (the
    // program writes to a pipe, so its length field is not the true one).
    uint32_t rate = 0, channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = voices_le(wav, at + 4, 4);
        if (wav.compare(at, 4, "fmt ") == 0 && at + 24 <= wav.size()) {
            channels = voices_le(wav, at + 10, 2);
            rate = voices_le(wav, at + 12, 4);
            bits = voices_le(wav, at + 22, 2);
        } else if (wav.compare(at, 4, "data") == 0) {
            if (channels != 1 || bits != 16 || rate == 0) return {};
            const size_t frames = (wav.size() - at - 8) / 2;
            const auto sample = [&](size_t i) {
                return float(int16_t(voices_le(wav, at + 8 + 2 * std::min(i, frames - 1), 2))) / 32768.0f;
            };
            if (frames == 0) return {};
            std::vector<float> out(frames * kVoiceRate / rate);
            for (size_t i = 0; i < out.size(); ++i) {
                const double p = double(i) * rate / kVoiceRate;
                const size_t k = size_t(p);
                const float f = float(p - double(k));
                out[i] = sample(k) * (1 - f) + sample(k + 1) * f;
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Without the program: a voice-pitched tone whose pitch and loudness move like syllables.
std::vector<float> tones(double pitch, size_t syllables) {
    const size_t syllable = kVoiceRate / 6;
    std::vector<float> out(syllables * syllable);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kVoiceRate;
        const size_t k = i / syllable;
        const double local = double(i % syllable) / syllable;
        const double f = pitch * (1.0 + 0.08 * std::sin(double(k) * 1.7));
        const double env = std::sin(3.14159 * local);
        out[i] = float(0.3 * env * (std::sin(kVoiceTau * f * t) + 0.4 * std::sin(kVoiceTau * 2 * f * t) +
                                    0.2 * std::sin(kVoiceTau * 3 * f * t)));
    }
    return out;
}

}  // namespace

const std::vector<float>& story_voice_samples(size_t index) {
    // Made once per process: both editions of the first title carry the same voices.
    static const std::array<std::vector<float>, kVoicedLines.size()> voices = [] {
        std::array<std::vector<float>, kVoicedLines.size()> out;
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = spoken(kVoicedLines[i]);
            if (out[i].empty()) out[i] = tones(kVoicedLines[i].tone_pitch, 6 + i % 3);
        }
        return out;
    }();
    return voices.at(index);
}

}  // namespace ostrel::testing
