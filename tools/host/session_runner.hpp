#pragma once
// Drives one engine session through the descriptor's entry points and records what
// it produces: frames as PNG, audio as WAV, the state summary as JSON.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input_script.hpp"
#include "plugin_loader.hpp"

namespace host {

struct RunOptions {
    std::filesystem::path game;
    std::filesystem::path save;
    std::filesystem::path out;
    uint32_t frames = 0;
    std::optional<std::string> options_json;
    std::optional<std::filesystem::path> fonts;  // the host's font folder
    uint32_t frame_every = 30;                   // write every Nth frame, and the last
    std::vector<ScriptedInput> input;            // keys and taps played in at their frames
};

constexpr int32_t kSampleRate = 48000;
constexpr double kTickSeconds = 1.0 / 60.0;
constexpr int32_t kAudioFramesPerTick = 800;  // 48000 Hz / 60 ticks per second

// Creates, starts, ticks and destroys a session. Returns the process exit code.
int run_session(const PluginApi& api, const RunOptions& options);

}  // namespace host
