#pragma once
// The screen survey: both titles' samples walked through input alone to each screen,
// question, notice and page; each stop's frame checked from what the engine drew (its
// UI texts and parts, and the message's text layout) and laid on a contact sheet.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/draw_trace.hpp"

namespace ostrel::survey {

using Box = text::DrawTrace::Box;

// One scripted input at a frame of a run (frames of 60 per second).
struct SurveyInput {
    enum class Kind : uint8_t { Key, Tap };
    uint32_t frame = 0;
    Kind kind = Kind::Key;
    int32_t usage = 0;  // Key: the keyboard usage
    float x = 0, y = 0; // Tap
};

// What a stop's frame must show besides the common checks.
enum class StopKind : uint8_t { Screen, Question, Notice };

// A frame to check and keep, after `frame` frames of its run.
struct SurveyShot {
    uint32_t frame = 0;
    std::string screen;  // the stop's name on the sheet and in the faults
    StopKind kind = StopKind::Screen;
};

// A run of the engine from a start on the stop's save folder.
struct SurveyRun {
    bool skip_intro = false;
    std::optional<std::string> start_scene;
    uint32_t frames = 0;
    std::vector<SurveyInput> input;
    std::vector<SurveyShot> shots;
};

// The save a stop's folder starts with.
enum class StartSave : uint8_t { Fresh, ProloguePlayed, EndingSeen };

// Runs on one save folder, in order.
struct SurveyStop {
    unsigned variant = 0;
    StartSave save = StartSave::Fresh;
    std::vector<SurveyRun> runs;
};

// What one shot drew.
struct SurveyFrame {
    std::string title;   // the sample's folder name
    std::string screen;
    StopKind kind = StopKind::Screen;
    std::string reached;  // the screen the engine reports
    text::DrawTrace trace;
    std::vector<text::DrawTrace::Text> message;  // the message's text layout, one entry per block
    // The parts whose pictures carry their words, as the sample writer names them.
    std::span<const std::string_view> worded;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// One fault of a frame.
struct SurveyFault {
    std::string title;
    std::string screen;
    std::string check;
    std::string text;
    std::string detail;  // the boxes

    // The identity a known fault is listed by: title, screen, check and text.
    std::string key() const { return title + " | " + screen + " | " + check + " | " + text; }
};

std::vector<SurveyFault> check_frame(const SurveyFrame& frame);

// Writes the frames as one PNG of labelled tiles.
void write_contact_sheet(const std::string& path, const std::vector<SurveyFrame>& frames);

}  // namespace ostrel::survey
