#pragma once
// The status every worker reply carries: frame statistics, the fixed-size status
// block, timings and frame geometry, and the current message when it changed; and the
// locked mirror of the last status that state queries read when the worker cannot be
// asked.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace qvostrel {

struct FrameStats {
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    uint32_t frame_stride = 0;
    uint32_t logical_width = 1920;
    uint32_t logical_height = 1080;
    uint32_t sample_rate = 0;
    uint32_t title_variant = 0;
    uint32_t language = 0;
    uint32_t language_count = 0;
    uint32_t running = 0;
    uint32_t paused = 0;
    uint32_t auto_mode = 0;
    uint32_t skip_mode = 0;
    uint32_t on_game_screen = 0;
    uint32_t choice_active = 0;
    uint32_t movie_playing = 0;
    uint32_t in_menu = 0;
    uint32_t window_hidden = 0;
    int32_t pointer_x = 0;
    int32_t pointer_y = 0;
    uint64_t frames_read_back = 0;
    uint64_t frames_ticked = 0;
    uint64_t frame_serial = 0;
    uint64_t save_writes = 0;
    uint64_t warnings = 0;
    uint64_t errors = 0;
};

// Texts follow the fixed-text rule (fill_fixed_text).
struct StatusBlock {
    char title[256];
    char build[32];
    char language[16];
    char screen[64];
    char scene_name[128];
    char copy_text[2048];
    char recent_log[4096];
    uint32_t scene_index;
    uint32_t pc;
    uint32_t movie_playing;
    uint32_t corvaline;
    uint64_t frames;
    uint64_t steps;
    uint64_t saves;
    uint64_t audio_frames;
    uint64_t warnings;
    uint64_t errors;
};
static_assert(sizeof(StatusBlock) == 6704);

struct FrameTimings {
    double update_ms = 0;
    double compose_ms = 0;
    double readback_ms = 0;
};

// The status blocks a session and its worker share, so that no answer carries one: the
// worker fills the block the session does not read, and the session turns to it when
// the answer arrives. Only the session moves `read`, under its request lock and before
// it sends its next request, so the worker never writes the block being read. The log
// text of a block is not the worker's to fill: the session's copy of the block builds
// it from the ring (Session::copy_status_block).
struct StatusBlocks {
    StatusBlock block[2]{};
    std::atomic<uint32_t> read{0};
    uint32_t for_worker() const { return 1 - read.load(); }
    StatusBlock& for_session() { return block[read.load()]; }
};

struct StatusSnapshot {
    uint64_t message_serial = 0;
    std::optional<std::string> message_text;  // present only when the message changed
    FrameStats stats;
    uint32_t status_block = 0;  // the shared block this answer filled
    FrameTimings timings;
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    uint32_t frame_stride = 0;
};

struct SharedStatusData {
    std::string build;
    std::string language;
    std::string screen;
    std::string scene_name;
    std::optional<std::string> fault_document;
    std::optional<std::string> fault_message;
    FrameStats stats;
    uint32_t scene_index = 0;
    uint32_t pc = 0;
    float render_scale = 1.0f;
    bool movie_playing = false;
    bool corvaline = false;
};

struct SharedStatus {
    std::mutex lock;
    SharedStatusData data;
};

// Copies at most capacity - 1 bytes of `text` cut back to a character boundary, NULs
// written as spaces, the rest of the field zero.
void fill_fixed_text(char* field, size_t capacity, std::string_view text);
template <size_t N>
void fill_fixed_text(char (&field)[N], std::string_view text) {
    fill_fixed_text(field, N, text);
}
// As fill_fixed_text on a field that holds an earlier fill (or only zeros), leaving a
// field that already reads `text` untouched: a status block refilled every frame
// writes only the texts that changed.
void refill_fixed_text(char* field, size_t capacity, std::string_view text);
template <size_t N>
void refill_fixed_text(char (&field)[N], std::string_view text) {
    refill_fixed_text(field, N, text);
}
// The text of a fixed field, up to its first NUL.
template <size_t N>
std::string_view fixed_text(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string_view(field, n);
}

// "japanese", "overseas", "orvain"; "" for other values.
const char* build_word(uint32_t variant);
// "en", "zc", "zt" for 1..3, else "ja".
const char* status_language_code(uint64_t language);
// The display title of a variant in a language.
const char* display_title(uint32_t variant, uint64_t language);

}  // namespace qvostrel
