/*
 * Runs a plug-in session from creation to destruction at a fixed tick and saves what it produces.
 * run_session creates and starts the engine, then opens the output folder and the recording; each
 * tick plays scripted input, advances the engine, may store a picture and appends one tick of
 * sound. After the loop the state text is read while the handle still lives, then the handle is
 * destroyed and the recording closed. A failure inside the loop sets the exit code but still
 * passes through that closing part.
 */
#include "session_runner.hpp"

#include <cstdio>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "png_writer.hpp"
#include "run_checks.hpp"
#include "wav_writer.hpp"

namespace host {
namespace {

// Frames larger than this are refused rather than allocated.
constexpr int64_t kMaxFrameBytes = int64_t{16384} * 16384 * 4;

bool write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close, because buffered text may reach the disk only then and a full disk
    // would otherwise go unnoticed.
    if (!out) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

struct CallbackState {
    bool exit_requested = false;
};

void on_log(void* user_data, int32_t level, const char* tag, const char* line) {
    static const char* const kWords[] = {"debug", "info", "warn", "error"};
    // A level outside 0 to 3 is shown as an error rather than used as an index beyond the table.
    const char* word = (level >= 0 && level <= 3) ? kWords[level] : "error";
    std::fprintf(stderr, "[%s %s] %s\n", word, tag ? tag : "", line ? line : "");
}

int32_t on_event(void* user_data, const char* name, const char* payload) {
    auto* state = static_cast<CallbackState*>(user_data);
    std::printf("event: %s %s\n", name ? name : "", payload ? payload : "");
    if (name != nullptr && std::string_view(name) == QVOSTREL_EVENT_REQUEST_EXIT) state->exit_requested = true;
    return 0;
}

// Fetches the current frame through the acquire slot, or the copy slot when the
// plug-in lends no frames. Returns false when there is no frame.
struct Frame {
    // Not owned: it points into the plug-in's frame or into take_frame's copy buffer, which the
    // next call may overwrite or reallocate.
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// When the acquire slot exists, its failure is final and the copy slot is not tried. The caller
// keeps `copy` between calls so that its memory is reused, and it must outlive the use of `frame`.
bool take_frame(const PluginDescriptor& d, PluginHandle* handle, std::vector<uint8_t>& copy, Frame& frame) {
    if (d.acquire_frame != nullptr) {
        FrameView view{};
        if (d.acquire_frame(handle, &view) != 1) return false;
        // Dividing the stride, instead of multiplying the width by 4, keeps the test from
        // overflowing; a row must hold at least `width` four-byte pixels.
        if (view.pixels == nullptr || view.width <= 0 || view.height <= 0 || view.stride / 4 < view.width)
            return false;
        frame = {view.pixels, view.width, view.height, view.stride};
        return true;
    }
    if (d.copy_frame == nullptr) return false;
    int32_t width = 0, height = 0;
    // A call without a buffer asks for the size: the plug-in must answer -2 and fill in both
    // dimensions.
    if (d.copy_frame(handle, nullptr, 0, &width, &height) != -2 || width <= 0 || height <= 0) return false;
    const int64_t bytes = int64_t{width} * 4 * height;
    if (bytes > kMaxFrameBytes) return false;
    copy.resize(static_cast<size_t>(bytes));
    // The byte count must match the size asked for earlier. For 1280 x 720 that is 3686400 bytes
    // with a stride of 5120; any other result counts as no frame.
    if (d.copy_frame(handle, copy.data(), copy.size(), &width, &height) != bytes) return false;
    frame = {copy.data(), width, height, width * 4};
    return true;
}

// The JSON state summary, growing the buffer until it fits.
std::optional<std::string> state_summary(const PluginDescriptor& d, PluginHandle* handle) {
    if (d.state_summary == nullptr) return std::nullopt;
    // Tries 64 KiB, 256 KiB and so on up to 64 MiB. Only -2 leads to a larger buffer; other
    // negative results, or a length that reaches the buffer size, end the search without a
    // summary.
    for (size_t size = 64 * 1024; size <= 64 * 1024 * 1024; size *= 4) {
        std::vector<char> buffer(size);
        const int32_t n = d.state_summary(handle, buffer.data(), buffer.size());
        if (n >= 0 && static_cast<size_t>(n) < size) return std::string(buffer.data(), static_cast<size_t>(n));
        if (n != -2) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Needs a non-null api.descriptor. Returns 0 when all steps succeed and 1 otherwise; a frame that
// cannot be fetched is skipped and does not count as a failure.
int run_session(const PluginApi& api, const RunOptions& options) {
    const PluginDescriptor& d = *api.descriptor;
    if (d.create == nullptr || d.start == nullptr || d.tick == nullptr || d.destroy == nullptr) {
        std::fprintf(stderr, "error: the plug-in lacks one of the create, start, tick and destroy entry points\n");
        return 1;
    }
    if (!options.input.empty() && d.input_event == nullptr) {
        std::fprintf(stderr, "error: --input needs the plug-in's input_event entry point\n");
        return 1;
    }
    // These strings back the raw pointers in `params`, so they are locals of the whole function
    // and outlive the handle.
    const std::string game = options.game.string();
    const std::string save = options.save.string();
    const std::string fonts = options.fonts ? options.fonts->string() : std::string();
    HostParams params{};
    params.game_root = game.c_str();
    params.save_root = save.c_str();
    params.options_json = options.options_json ? options.options_json->c_str() : nullptr;
    params.font_root = options.fonts ? fonts.c_str() : nullptr;
    params.sample_rate = kSampleRate;
    params.display_mode = 0;
    params.text_scale = 1.0f;
    params.mute = 0;
    CallbackState callback_state;
    HostCallbacks callbacks{};
    // on_event casts this pointer back to CallbackState, so the two must keep the same type, and
    // the object must live until destroy has returned.
    callbacks.user_data = &callback_state;
    callbacks.log = on_log;
    callbacks.event = on_event;

    PluginHandle* handle = d.create(&params, &callbacks);
    if (handle == nullptr) {
        // There is no handle yet, so the error text is asked for with null and nothing needs
        // destroying.
        std::fprintf(stderr, "error: create failed: %s\n", plugin_error_text(api, nullptr).c_str());
        return 1;
    }
    // The output folder is made only once the engine has started: a run that cannot
    // start leaves none behind.
    if (d.start(handle) != 0) {
        // The error text is fetched through the handle and must therefore be read before destroy.
        std::fprintf(stderr, "error: start failed: %s\n", plugin_error_text(api, handle).c_str());
        if (auto problem = game_folder_problem(options.game)) std::fprintf(stderr, "error: %s\n", problem->c_str());
        d.destroy(handle);
        return 1;
    }
    std::optional<WavWriter> wav;
    {
        std::error_code ec;
        // Creating the subfolder also creates options.out itself, which audio.wav and state.json
        // need.
        std::filesystem::create_directories(options.out / "frames", ec);
        if (ec) {
            std::fprintf(stderr, "error: cannot create %s: %s\n", (options.out / "frames").c_str(),
                         ec.message().c_str());
            d.destroy(handle);
            return 1;
        }
        auto created = WavWriter::create(options.out / "audio.wav", kSampleRate, 2);
        if (!created) {
            std::fprintf(stderr, "error: %s\n", created.error().c_str());
            d.destroy(handle);
            return 1;
        }
        wav.emplace(std::move(*created));
    }
    int exit_code = 0;

    // Two channels of 800 samples, 1600 values per tick; 60 ticks make one second at 48000 Hz.
    std::vector<int16_t> audio(static_cast<size_t>(kAudioFramesPerTick) * 2);
    std::vector<uint8_t> frame_copy;
    uint32_t ticked = 0, written = 0;
    for (uint32_t i = 1; exit_code == 0 && i <= options.frames; ++i) {
        // Input goes in before the tick, with the tick number counted from 1, so that this tick
        // can react to it.
        send_scripted_input(d, handle, options.input, i);
        const int32_t r = d.tick(handle, kTickSeconds);
        if (r < 0) {
            std::fprintf(stderr, "error: tick %u failed: %s\n", i, plugin_error_text(api, handle).c_str());
            exit_code = 1;
            break;
        }
        ticked = i;
        // A tick result of 0 means the engine has ended; the picture and sound of that tick are
        // still recorded before the loop is left.
        const bool last = r == 0 || i == options.frames;
        Frame frame;
        // With 100 frames and frame_every at 30, ticks 30, 60, 90 and 100 are stored. frame_every
        // must not be 0, as it is the divisor.
        if ((i % options.frame_every == 0 || last) && take_frame(d, handle, frame_copy, frame)) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%05u.png", i);
            if (auto ok = write_png_rgba(options.out / "frames" / name, frame.pixels, frame.width, frame.height,
                                         frame.stride);
                !ok) {
                std::fprintf(stderr, "error: %s\n", ok.error().c_str());
                exit_code = 1;
                break;
            }
            ++written;
        }
        // Clearing first turns whatever the plug-in does not fill into silence, so the recording
        // grows by 800 frames per tick and stays in step with the pictures.
        std::fill(audio.begin(), audio.end(), int16_t{0});
        if (d.audio_pull != nullptr) d.audio_pull(handle, audio.data(), nullptr, kAudioFramesPerTick);
        if (auto ok = wav->write(audio); !ok) {
            std::fprintf(stderr, "error: %s\n", ok.error().c_str());
            exit_code = 1;
            break;
        }
        if (r == 0) {
            std::printf("engine ended after %u frames\n", i);
            break;
        }
    }

    std::string summary;
    // state.json is written in either case; the fallback names the engine and the reason. This
    // must come before destroy, since the summary is read through the handle.
    if (auto text = state_summary(d, handle)) {
        summary = *text + "\n";
    } else {
        nlohmann::ordered_json state = {
            {"engine", d.engine_id},
            {"version", d.version_text},
            {"abi", api.abi_version()},
            {"session", true},
            {"reason", "the plug-in gave no state summary"},
        };
        summary = state.dump(2) + "\n";
    }
    if (!write_text(options.out / "state.json", summary)) exit_code = 1;
    d.destroy(handle);

    // The recording does not depend on the handle. Finishing it here, not in the destructor, lets
    // a failed header or close reach the exit code.
    if (auto done = wav->finish(); !done) {
        std::fprintf(stderr, "error: %s\n", done.error().c_str());
        exit_code = 1;
    }
    std::printf("frames: %u ticked, %u written; audio: %llu frames\n", ticked, written,
                static_cast<unsigned long long>(wav->frames_written()));
    return exit_code;
}

}  // namespace host
