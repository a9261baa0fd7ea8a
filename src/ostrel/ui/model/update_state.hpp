#pragma once
// The records the per-frame update keeps between frames: its clocks, the requests it
// carries out once a fade ends, the intro's page values and the title's notice.

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel::render {
struct GpuTexture;
}

namespace ostrel::ui {

// The first title's intro: the page alpha v, the hold timer t, the second value w (the
// fade into the game starts from it) and the prologue page k.
struct IntroPages {
    bool hold_ended = false;
    float alpha = 0;   // v
    float hold = 0;    // t, title frames
    float carry = 0;   // w
    uint64_t page = 0;  // k, 0 or 1
    std::shared_ptr<render::GpuTexture> caution;  // loaded once; empty when missing
};

// The notice the title shows once every ending has been seen.
struct EndingsNotice {
    static constexpr uint8_t kSlidingIn = 1, kHolding = 2, kFadingOut = 3;
    int32_t state = 0;  // 0 none, 1 shown
    uint8_t phase = kSlidingIn;
    float alpha = 0;
    float offset = 0;  // the slide, 60 to 0
    float hold = 0;    // title frames
};

// A cache release a save recorded for its completion to run.
struct CacheRelease {
    static constexpr uint8_t kNone = 0, kRelease = 1;
    uint8_t kind = kNone;
    uint64_t value = 0;
};

struct UpdateState {
    // The flowchart-open request: after the menu panel has faded, after the change fade,
    // none.
    static constexpr uint8_t kFlowchartAfterMenu = 0, kFlowchartAfterChange = 1, kNoFlowchartRequest = 2;
    // The exit fade's threshold when nothing set another.
    static constexpr float kExitThreshold = 1.2f;

    float step_clock = 0;          // 60 Hz UI steps owed, at most 4
    float language_clock = 0;      // ms toward the next language-change step
    float orvain_title_clock = 0;  // ms toward the second title's next title step
    float exit_threshold = kExitThreshold;
    bool quit_after_fade = false;  // the screen fades out, then the game ends to the title
    bool loaded = false;           // a deferred load succeeded; the faded screen leaves to the game
    std::optional<uint64_t> title_load;      // a load the title performs once current again
    uint8_t flowchart_request = kNoFlowchartRequest;
    float common_window_alpha = 0;
    float confirm_alpha = 0;
    float screen_time = 0;  // seconds on the current screen
    float delete_frames = 0;
    CacheRelease cache_release;
    IntroPages intro;
    bool on_title = false;  // the first title's title was current last frame
    EndingsNotice endings_notice;
    // The session arms the game's timed jump from this every frame: set while the story
    // shows with nothing over it.
    bool story_in_view = false;
};

}  // namespace ostrel::ui
