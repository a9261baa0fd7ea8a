// The host's key codes translated into the engine's buttons.

#include <gtest/gtest.h>

#include "qvostrel/input.hpp"

namespace {

using namespace qvostrel;

TEST(InputTables, KeyboardUsagesToPadButtons) {
    const std::pair<int32_t, std::optional<uint32_t>> cases[] = {
        {82, 0u},  {81, 1u},  {80, 2u},  {79, 3u},  {40, 4u},  {44, 4u},  {88, 4u},  {41, 5u},  {42, 5u},
        {5, 6u},   {16, 7u},  {11, 8u},  {13, 9u},  {23, 10u}, {28, 11u}, {18, 12u}, {19, 13u}, {26, 14u},
        {22, 15u}, {4, 16u},  {7, 17u},  {24, 18u}, {12, 19u}, {14, 20u}, {15, 21u}, {224, 22u}, {228, 22u},
        {6, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt}, {225, std::nullopt},
    };
    for (auto [usage, button] : cases) EXPECT_EQ(hid_usage_to_pad_button(usage), button) << usage;
}

TEST(InputTables, AndroidKeyCodesToControllerButtons) {
    const std::pair<int32_t, std::optional<int32_t>> cases[] = {
        {0, 0},   {5, 5},   {18, 18}, {19, 0},  {20, 1},  {21, 2},  {22, 3},  {23, 4},  {96, 4},  {98, 4},
        {97, 5},  {99, 6},  {100, 7}, {101, 7}, {102, 8}, {103, 9}, {104, 10}, {105, 11}, {106, 13}, {107, 12},
        {108, 19}, {110, 19}, {109, 18}, {50, std::nullopt}, {-1, std::nullopt}, {-2, std::nullopt},
        {111, std::nullopt},
    };
    for (auto [code, button] : cases) EXPECT_EQ(android_key_to_controller_button(code), button) << code;
}

TEST(InputTables, DeviceIdsAndScrollFractions) {
    EXPECT_EQ(gamepad_device_id(0), 1);
    EXPECT_EQ(gamepad_device_id(-5), 1);
    EXPECT_EQ(gamepad_device_id(7), 7);
    EXPECT_EQ(gamepad_device_id(4294967295LL), -1);          // low 32 bits of 0xFFFFFFFF
    EXPECT_EQ(gamepad_device_id(int64_t{1} << 40), -1);       // saturated first
    EXPECT_EQ(gamepad_device_id(2147483648LL), INT32_MIN);
    EXPECT_FALSE(scroll_is_fractional(1.0f));
    EXPECT_FALSE(scroll_is_fractional(-3.0f));
    EXPECT_TRUE(scroll_is_fractional(0.5f));
    EXPECT_FALSE(scroll_is_fractional(2.00001f));
}

}  // namespace
