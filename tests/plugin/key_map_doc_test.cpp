// docs/keys.md's key tables are the engine's: rendered here from its translation tables
// (keyboard usages and gamepad key codes to pad buttons), they must equal the block
// between the document's markers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qvostrel/input.hpp"

namespace {

using namespace qvostrel;

// The pad buttons by the names the screens' help bars give them.
constexpr std::string_view kPadNames[] = {
    "Up",          "Down",        "Left",        "Right",
    "A",           "B",           "X",           "Y",
    "L",           "R",           "ZL",          "ZR",
    "R3 (right stick press)",     "L3 (left stick press)",
    "left stick up", "left stick down", "left stick left", "left stick right",
    "- (select)",  "+ (start)",   "scroll up (the host's)", "scroll down (the host's)",
    "hold to skip (the host's)",
};

const std::map<int32_t, std::string_view> kKeyNames = {
    {4, "A"},  {5, "B"},  {7, "D"},  {11, "H"}, {12, "I"}, {13, "J"}, {14, "K"}, {15, "L"},
    {16, "M"}, {18, "O"}, {19, "P"}, {22, "S"}, {23, "T"}, {24, "U"}, {26, "W"}, {28, "Y"},
    {40, "Enter"}, {41, "Esc"}, {42, "Backspace"}, {44, "Space"}, {79, "Right arrow"}, {80, "Left arrow"},
    {81, "Down arrow"}, {82, "Up arrow"}, {88, "Keypad Enter"}, {224, "Left Ctrl"}, {228, "Right Ctrl"},
};

// Android's names of the key codes a gamepad sends.
const std::map<int32_t, std::string_view> kAndroidNames = {
    {19, "DPAD_UP"},        {20, "DPAD_DOWN"},     {21, "DPAD_LEFT"},     {22, "DPAD_RIGHT"},
    {23, "DPAD_CENTER"},    {96, "BUTTON_A"},      {97, "BUTTON_B"},      {98, "BUTTON_C"},
    {99, "BUTTON_X"},       {100, "BUTTON_Y"},     {101, "BUTTON_Z"},     {102, "BUTTON_L1"},
    {103, "BUTTON_R1"},     {104, "BUTTON_L2"},    {105, "BUTTON_R2"},    {106, "BUTTON_THUMBL"},
    {107, "BUTTON_THUMBR"}, {108, "BUTTON_START"}, {109, "BUTTON_SELECT"}, {110, "BUTTON_MODE"},
};

std::string pad_cell(uint32_t button) {
    return std::string(kPadNames[button]) + " (" + std::to_string(button) + ")";
}

// The tables as docs/keys.md shows them, rows in pad-button order, then by code.
std::string rendered_tables() {
    std::ostringstream out;
    out << "| Key | USB HID usage (`--input FRAME:key:USAGE`) | Pad button |\n|---|---|---|\n";
    for (uint32_t button = 0; button < std::size(kPadNames); ++button) {
        for (int32_t usage = 0; usage <= 255; ++usage) {
            if (hid_usage_to_pad_button(usage) != button) continue;
            const auto name = kKeyNames.find(usage);
            EXPECT_NE(name, kKeyNames.end()) << "usage " << usage << " has no name here";
            out << "| " << (name == kKeyNames.end() ? "?" : name->second) << " | " << usage << " | "
                << pad_cell(button) << " |\n";
        }
    }
    out << "\n| Gamepad button | Android key code (`--input FRAME:pad:KEYCODE`) | Pad button |\n|---|---|---|\n";
    for (uint32_t button = 0; button < ostrel::ui::kPadButtonCount; ++button) {
        for (int32_t code = 19; code <= 511; ++code) {
            if (android_key_to_controller_button(code) != int32_t(button)) continue;
            const auto name = kAndroidNames.find(code);
            EXPECT_NE(name, kAndroidNames.end()) << "key code " << code << " has no name here";
            out << "| " << (name == kAndroidNames.end() ? "?" : name->second) << " | " << code << " | "
                << pad_cell(button) << " |\n";
        }
    }
    // Codes 0 to 18 name the pad buttons themselves.
    for (int32_t code = 0; code <= 18; ++code) EXPECT_EQ(android_key_to_controller_button(code), code);
    out << "| (the pad button of that number) | 0 to 18 | the same number |\n";
    return out.str();
}

TEST(KeyMapDocument, HoldsTheEnginesKeyTables) {
    // The face buttons are named as the gamepad names them.
    const std::pair<int32_t, std::string_view> faces[] = {
        {96, "A"}, {97, "B"}, {99, "X"}, {100, "Y"}, {102, "L"}, {103, "R"}, {104, "ZL"}, {105, "ZR"},
        {106, "L3 "}, {107, "R3 "}, {108, "+ "}, {109, "- "},
    };
    for (auto [code, name] : faces) {
        const auto button = android_key_to_controller_button(code);
        ASSERT_TRUE(button) << code;
        EXPECT_TRUE(kPadNames[*button].starts_with(name)) << code << " " << kPadNames[*button];
    }

    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through CTest, which names the source folder";
    const std::filesystem::path doc = std::filesystem::path(source) / "docs" / "keys.md";
    std::ifstream in(doc);
    ASSERT_TRUE(in) << doc;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view kBegin = "<!-- key tables: begin -->\n", kEnd = "<!-- key tables: end -->";
    const size_t begin = text.find(kBegin), end = text.find(kEnd);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    ASSERT_LT(begin, end);
    const std::string block = text.substr(begin + kBegin.size(), end - begin - kBegin.size());
    EXPECT_EQ(block, rendered_tables()) << "docs/keys.md's tables differ from the engine's; the engine's:\n"
                                        << rendered_tables();
}

}  // namespace
