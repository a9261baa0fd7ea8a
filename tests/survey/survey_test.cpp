// The screen survey: each title's sample walked by keys and taps to its screens,
// questions, notices and pages, every stop's frame checked (tests/survey/survey_checks.cpp)
// and laid on a contact sheet per title in out/survey/ (OSTREL_SURVEY_OUT names another
// folder). Faults still open are listed below; the survey fails on a fault not in the
// list, and on a listed fault that no longer shows, so the list only shrinks. Each
// stop's faults are written beside its sheet (<title>-faults.txt) in the list's form.
// OSTREL_SURVEY_TIMES=1 prints each stop's time; OSTREL_SURVEY_STEP sets the frames of 60
// per second one engine frame runs (6; the list holds for that step).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qvostrel/engine.hpp"
#include "qvostrel/input.hpp"
#include "qvostrel/options.hpp"
#include "qvostrel/startup.hpp"
#include "testing/fixtures.hpp"
#include "testing/sample_game.hpp"
#include "testing/sample_notice_parts.hpp"
#include "testing/savedata_fixtures.hpp"
#include "tests/plugin/worker_fixture.hpp"
#include "tests/survey/survey.hpp"
#include "tests/ui/ui_harness.hpp"

namespace ostrel::survey {
namespace {

using Kind = SurveyInput::Kind;

SurveyInput key(uint32_t frame, int32_t usage) { return {frame, Kind::Key, usage, 0, 0}; }
SurveyInput tap(uint32_t frame, float x, float y) { return {frame, Kind::Tap, 0, x, y}; }
// Keyboard usages.
constexpr int32_t kEnter = 40, kDown = 81, kUp = 82, kLeft = 80, kRight = 79, kMenuKey = 16, kBacklogKey = 5;
constexpr int32_t kStartKey = 12, kSelectKey = 24;

std::vector<SurveyInput> keys(std::initializer_list<std::pair<uint32_t, int32_t>> list) {
    std::vector<SurveyInput> out;
    for (auto [f, u] : list) out.push_back(key(f, u));
    return out;
}
std::vector<SurveyInput> operator+(std::vector<SurveyInput> a, const std::vector<SurveyInput>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first title's stops, for its japanese (0) and overseas (1) samples.
std::vector<SurveyStop> first_title_stops(unsigned variant) {
    const auto to_extras = keys({{160, kDown}, {175, kDown}, {190, kDown}, {205, kEnter}});
    const auto extras_tab = [&](int downs) {
        std::vector<SurveyInput> in = to_extras + keys({{290, kLeft}});
        for (int i = 0; i < downs; ++i) in.push_back(key(305 + 15 * uint32_t(i), kDown));
        in.push_back(key(305 + 15 * uint32_t(downs), kEnter));
        return in;
    };
    return {
        // A first start runs the story from its prologue; a later one shows the logo movie.
        // The caution page after it is not surveyed: the movie lasts as long as its
        // pictures take to decode, which the walk's ticks do not wait for, so no tick is
        // sure to show the page.
        {variant, StartSave::Fresh, {{false, {}, 210, {}, {{60, "story start", StopKind::Screen}, {200, "first line", StopKind::Screen}}}}},
        {variant, StartSave::ProloguePlayed, {{false, {}, 50, {}, {{40, "logo movie", StopKind::Screen}}}}},
        {variant, StartSave::ProloguePlayed, {{true, {}, 200, {}, {{190, "title", StopKind::Screen}}}}},
        // The menu's title item saves the game and leaves without asking outside a replay:
        // the badge tells of the save as the menu fades out.
        {variant, StartSave::Fresh,
         {{false, "0", 270, keys({{120, kMenuKey}, {170, kDown}, {180, kDown}, {190, kDown}, {200, kDown}, {215, kEnter}}),
           {{260, "leaving for the title", StopKind::Notice}}}}},
        // The in-game menu over the first scene, its save page and a slot's question.
        {variant, StartSave::Fresh,
         {{false, "0", 400, keys({{120, kMenuKey}, {180, kEnter}, {260, kEnter}, {330, kEnter}}),
           {{170, "menu", StopKind::Screen}, {250, "save", StopKind::Screen}, {275, "saved notice", StopKind::Notice},
            {310, "saved", StopKind::Screen}, {360, "overwrite question", StopKind::Question}}}}},
        {variant, StartSave::Fresh,
         {{false, "0", 260, keys({{120, kMenuKey}, {170, kDown}, {180, kDown}, {190, kEnter}}),
           {{250, "config", StopKind::Screen}}}}},
        {variant, StartSave::Fresh,
         {{false, "MSGS", 240, keys({{40, kEnter}, {80, kEnter}, {120, kEnter}, {160, kEnter}, {200, kBacklogKey}}),
           {{230, "backlog", StopKind::Screen}}}}},
        // The mode panel pulled down over the story's first line, its hint showing.
        {variant, StartSave::Fresh, {{false, "0", 210, {tap(130, 960, 20)}, {{200, "mode panel", StopKind::Screen}}}}},
        {variant, StartSave::ProloguePlayed, {{true, {}, 320, to_extras, {{310, "gallery", StopKind::Screen}}}}},
        {variant, StartSave::ProloguePlayed, {{true, {}, 410, extras_tab(1), {{400, "music room", StopKind::Screen}}}}},
        {variant, StartSave::EndingSeen, {{true, {}, 410, extras_tab(2), {{400, "flowchart", StopKind::Screen}}}}},
        {variant, StartSave::ProloguePlayed, {{true, {}, 470, extras_tab(4), {{460, "endings", StopKind::Screen}}}}},
    };
}

// The second title's stops. Its cards draw their words as parts of their pictures, not
// as text, so they are checked as screens; its questions write their words and draw
// their answers as buttons.
std::vector<SurveyStop> second_title_stops() {
    constexpr unsigned kOrvain = 2;
    const SurveyRun unlock{false, "UNLK", 60, {}, {}};
    const auto to_extras = keys({{240, kRight}, {250, kEnter}});
    return {
        // The first start's two cards.
        {kOrvain, StartSave::Fresh, {{false, {}, 400, {}, {{200, "first start card", StopKind::Screen}, {390, "first start cards", StopKind::Screen}}}}},
        {kOrvain, StartSave::Fresh,
         {unlock, {true, {}, 510, keys({{200, kDown}, {215, kDown}, {245, kEnter}}),
           {{190, "title", StopKind::Screen}, {500, "settings", StopKind::Screen}}}}},
        {kOrvain, StartSave::Fresh,
         {{false, "5", 200, keys({{30, kMenuKey}, {60, kEnter}, {150, kEnter}}),
           {{55, "menu", StopKind::Screen}, {140, "save", StopKind::Screen}, {195, "save question", StopKind::Question}}}}},
        {kOrvain, StartSave::Fresh, {{false, "0", 300, {tap(150, 960, 20)}, {{290, "mode panel", StopKind::Screen}}}}},
        {kOrvain, StartSave::Fresh,
         {{false, "0", 230, keys({{120, kStartKey}, {160, kSelectKey}}), {{225, "quick load question", StopKind::Question}}}}},
        {kOrvain, StartSave::Fresh,
         {unlock,
          {true, {}, 560, keys({{200, kUp}, {215, kEnter}, {320, kDown}, {335, kEnter}, {480, kRight}, {495, kRight}, {510, kEnter}}),
           {{300, "extras", StopKind::Screen}, {450, "gallery", StopKind::Screen}, {555, "cg view", StopKind::Screen}}}}},
        {kOrvain, StartSave::Fresh,
         {unlock,
          {true, {}, 560, to_extras + keys({{340, kEnter}, {480, kUp}, {490, kEnter}}),
           {{470, "archive", StopKind::Screen}, {555, "archive list", StopKind::Screen}}}}},
        {kOrvain, StartSave::Fresh,
         {unlock, {true, {}, 460, to_extras + keys({{340, kDown}, {350, kDown}, {360, kEnter}}), {{450, "music room", StopKind::Screen}}}}},
    };
}

// The samples as `ostrel-mkgame` writes them for a player: the first title's story.
testing::SampleGameOptions survey_game_options() {
    testing::SampleGameOptions options;
    options.rule_images = true;
    options.story = true;
    return options;
}

// The engine of one stop, on the GPU backend that draws (the frames are kept).
struct SurveyEngine {
    explicit SurveyEngine(unsigned v) : variant(v) {}
    ~SurveyEngine() { stop(); }

    Result<void> start(const SurveyRun& run) {
        stop();
        context = qvostrel::test::test_worker_context(ui::test::engine_sample_game(variant, survey_game_options()).string(),
                                                      save_root.string());
        context.config.skip_intro = run.skip_intro;
        context.config.start_scene = run.start_scene;
        context.config.render_scale = 0.5f;
        // The sample's font has no Japanese: the host's folder of CJK fonts backs it, as
        // the demo's host does.
        const auto fonts = qvostrel::discover_fallback_fonts("/usr/share/fonts/opentype/noto");
        std::vector<const char*> paths;
        for (const std::string& f : fonts) paths.push_back(f.c_str());
        qvostrel::set_fallback_fonts(paths.data(), paths.size());
        return qvostrel::start_engine(context, picture);
    }
    void stop() {
        context.engine.reset();
        audio::host_pull_clear();
        reset_engine_globals();
    }
    qvostrel::EngineInstance& engine() { return *context.engine; }

    void pad(int32_t usage, bool pressed) {
        const auto button = qvostrel::hid_usage_to_pad_button(usage);
        if (!button) return;
        engine().button_latches.at(*button) = pressed;
        qvostrel::ui_on_pad_button(engine(), *button, pressed, false);
    }

    unsigned variant;
    testing::TempDir dir{"survey-save"};
    std::filesystem::path save_root = dir.path() / "save";
    qvostrel::WorkerContext context;
    std::vector<uint8_t> picture;
};

void survey_prepare_save(const std::filesystem::path& root, StartSave save) {
    if (save == StartSave::Fresh) return;
    std::filesystem::create_directories(root);
    testing::ScopedTitleVariant first_title(0);
    const auto image = testing::prologue_played_image();
    std::vector<uint8_t> bytes(image.bytes().begin(), image.bytes().end());
    // Ending bit 1 of the seen endings (the first byte of flag set G300).
    if (save == StartSave::EndingSeen) bytes.at(708) = 0x02;
    testing::write_file(root / "savedata000", bytes);
}

// The message's text layout as the host reads it, one text per block.
std::vector<text::DrawTrace::Text> survey_message(qvostrel::WorkerContext& context) {
    std::vector<text::DrawTrace::Text> out;
    text::text_layout_read(*context.text_layout, [&](uint64_t, bool has, text::TextLayoutState& g) -> int32_t {
        if (!has) return 0;
        for (const text::TextLayoutBlock& b : g.blocks) {
            text::DrawTrace::Text t;
            t.text = b.utf8_text;
            t.parts_before = 0;  // the story's text lies under every part of the screens
            t.box = {1e9f, 1e9f, -1e9f, -1e9f};
            for (const text::TextLayoutCluster& c : b.clusters) {
                t.box.x0 = std::min(t.box.x0, c.x), t.box.y0 = std::min(t.box.y0, c.y);
                t.box.x1 = std::max(t.box.x1, c.x + c.w), t.box.y1 = std::max(t.box.y1, c.y + c.h);
            }
            out.push_back(std::move(t));
        }
        return 0;
    });
    return out;
}

const uint32_t kSurveyStep = [] {
    const char* s = std::getenv("OSTREL_SURVEY_STEP");
    return s ? uint32_t(std::max(1, std::atoi(s))) : 6u;
}();

// Runs a stop's runs and returns its shots.
std::vector<SurveyFrame> survey_stop(const SurveyStop& stop, std::vector<std::string>& errors) {
    const std::string title_name(testing::sample_game_folder_name(stop.variant));
    std::vector<SurveyFrame> frames;
    SurveyEngine e(stop.variant);
    survey_prepare_save(e.save_root, stop.save);
    for (const SurveyRun& run : stop.runs) {
        if (auto r = e.start(run); !r) {
            errors.push_back(fmt::format("{}: start: {:#}", title_name, r.error()));
            return frames;
        }
        std::vector<SurveyInput> releases;
        size_t next_shot = 0;
        // Each engine frame runs kSurveyStep frames of 60 per second: the screens run on
        // time, and the walk draws a third of the frames.
        for (uint32_t frame = 0; frame < run.frames; frame += kSurveyStep) {
            for (const SurveyInput& in : releases) {
                if (in.kind == Kind::Key) e.pad(in.usage, false);
                else qvostrel::ui_on_touch_up(e.engine());
            }
            releases.clear();
            for (const SurveyInput& in : run.input) {
                if (in.frame / kSurveyStep != frame / kSurveyStep) continue;
                if (in.kind == Kind::Key) {
                    e.pad(in.usage, true);
                } else {
                    qvostrel::ui_on_pointer_moved(e.engine(), in.x, in.y);
                    qvostrel::ui_on_touch_down(e.engine());
                }
                releases.push_back(in);
            }
            if (auto r = qvostrel::engine_frame(e.engine(), e.picture, 16.666666f * kSurveyStep); !r) {
                errors.push_back(fmt::format("{}: frame {}: {:#}", title_name, frame, r.error()));
                return frames;
            }
            while (next_shot < run.shots.size() && run.shots[next_shot].frame / kSurveyStep == frame / kSurveyStep) {
                const SurveyShot& shot = run.shots[next_shot++];
                SurveyFrame f;
                f.title = title_name;
                f.screen = shot.screen;
                f.kind = shot.kind;
                f.worded = testing::sample_worded_notice_parts();
                {
                    text::ScopedDrawTrace trace(f.trace);
                    if (auto r = qvostrel::engine_render_frame(e.engine(), e.picture); !r)
                        errors.push_back(fmt::format("{} {}: render: {:#}", title_name, shot.screen, r.error()));
                }
                qvostrel::publish_text_layout(e.engine());
                f.message = survey_message(e.context);
                f.reached = qvostrel::observe_engine(e.engine()).screen;
                std::tie(f.width, f.height) = qvostrel::offscreen_size(0.5f);
                f.rgba = e.picture;
                if (f.rgba.size() != size_t(f.width) * f.height * 4)
                    errors.push_back(fmt::format("{} {}: a picture of {} bytes", title_name, shot.screen, f.rgba.size()));
                frames.push_back(std::move(f));
            }
        }
        e.stop();
    }
    return frames;
}

std::filesystem::path survey_out() {
    if (const char* o = std::getenv("OSTREL_SURVEY_OUT")) return o;
    if (const char* s = std::getenv("OSTREL_SOURCE_DIR")) return std::filesystem::path(s) / "out" / "survey";
    return std::filesystem::current_path() / "out" / "survey";
}

// A fault the survey knows is open: title, screen, check, text, and the issue item it
// belongs to.
struct KnownFault {
    const char* title;
    const char* screen;
    const char* check;
    const char* text;
    const char* item;
};

// clang-format off
const KnownFault kKnownFaults[] = {
#include "tests/survey/known_faults.inc"
};
// clang-format on

// A text as a C string literal's inside.
std::string survey_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

void survey_title(const std::string& sheet, const std::vector<SurveyStop>& stops) {
    std::vector<std::string> errors;
    std::vector<SurveyFrame> frames;
    for (const SurveyStop& stop : stops) {
        const auto began = std::chrono::steady_clock::now();
        for (SurveyFrame& f : survey_stop(stop, errors)) frames.push_back(std::move(f));
        if (std::getenv("OSTREL_SURVEY_TIMES"))
            fmt::print(stderr, "{} {}: {} ms\n", frames.empty() ? "" : frames.back().title,
                       frames.empty() ? "" : frames.back().screen,
                       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    }
    for (const std::string& e : errors) ADD_FAILURE() << e;
    write_contact_sheet((survey_out() / (sheet + ".png")).string(), frames);

    std::set<std::string> titles;
    for (const SurveyStop& s : stops) titles.insert(std::string(testing::sample_game_folder_name(s.variant)));
    std::map<std::string, const KnownFault*> known;
    for (const KnownFault& k : kKnownFaults)
        if (titles.contains(k.title))
            known[SurveyFault{k.title, k.screen, k.check, k.text, {}}.key()] = &k;
    std::set<std::string> found;
    std::string report;
    for (const SurveyFrame& f : frames) {
        for (const SurveyFault& fault : check_frame(f)) {
            found.insert(fault.key());
            report += fmt::format("{{\"{}\", \"{}\", \"{}\", \"{}\", \"?\"}},  // {}\n", fault.title, fault.screen,
                                  fault.check, survey_escape(fault.text), fault.detail);
            if (!known.contains(fault.key()))
                ADD_FAILURE() << "a new fault on " << f.title << " " << f.screen << " (shows " << f.reached
                              << "): " << fault.check << ": \"" << fault.text << "\" " << fault.detail;
        }
    }
    for (const auto& [k, fault] : known)
        if (!found.contains(k))
            ADD_FAILURE() << "a listed fault no longer shows (take it off the list): " << k << " (" << fault->item
                          << ")";
    testing::write_file(survey_out() / (sheet + "-faults.txt"), report);
}

TEST(FirstTitleSurvey, EveryScreenOfBothSamples) {
    std::vector<SurveyStop> stops = first_title_stops(0);
    for (SurveyStop& s : first_title_stops(1)) stops.push_back(std::move(s));
    survey_title("first-title", stops);
}

TEST(SecondTitleSurvey, EveryScreen) { survey_title("second-title", second_title_stops()); }

}  // namespace
}  // namespace ostrel::survey
