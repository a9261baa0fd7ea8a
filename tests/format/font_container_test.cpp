/*
 * Checks restoring fonts from a container that hides them by XOR with a 32-bit key. The container
 * is a signature, a declared length and a payload of four-byte words; the settings supply
 * signature and key. A wrong signature or a short header gives no result, while odd lengths are
 * settled by padding and cutting.
 */
#include <numeric>

#include <gtest/gtest.h>

#include "format/font_container.hpp"
#include "testing/font_container_writer.hpp"

namespace ostrel::format {
namespace font_container_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte i holds i + 1 modulo 256, so a shifted or swapped word is visible.
Bytes font_bytes(size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), uint8_t(1));
    return b;
}

constexpr FontContainerSettings kSettings{0x11223344, 0xA5C3F00F};

TEST(FontContainer, RoundTripsFontsOfEveryLengthModuloFour) {
    // Lengths that are not multiples of four leave a partial last word, which must be padded and
    // then cut off again.
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 1000u, 1003u}) {
        const Bytes font = font_bytes(n);
        auto restored = unscramble_font_container(testing::write_font_container(font, kSettings), kSettings);
        ASSERT_TRUE(restored) << n;
        EXPECT_EQ(*restored, font) << n;
    }
}

TEST(FontContainer, KnownBytes) {
    // Signature 0x11223344, key 0xA5C3F00F; declared length 5 stored big-endian under
    // the key; payload words 0x04030201 and 0x00000005 under the key.
    const Bytes file{0x44, 0x33, 0x22, 0x11, 0x0F, 0xF0, 0xC3, 0xA0, 0x0E, 0xF2,
                     0xC0, 0xA1, 0x0A, 0xF0, 0xC3, 0xA5};
    EXPECT_EQ(testing::write_font_container(font_bytes(5), kSettings), file);
    EXPECT_EQ(unscramble_font_container(file, kSettings), font_bytes(5));
}

TEST(FontContainer, NotAContainer) {
    const Bytes truetype{0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x04};
    EXPECT_FALSE(unscramble_font_container(truetype, kSettings));
    EXPECT_FALSE(unscramble_font_container(Bytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0}, kSettings));  // 7 bytes
    EXPECT_FALSE(unscramble_font_container(Bytes{}, kSettings));
}

TEST(FontContainer, EightBytesGiveAnEmptyFont) {
    // The header is complete but no payload follows. The large declared length does not matter,
    // because the result never exceeds the restored words.
    auto r = unscramble_font_container(Bytes{0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF}, kSettings);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
}

TEST(FontContainer, DeclaredLengthCutsTheRestoredWords) {
    // 8 + 10 payload bytes restore three words (12 bytes, the last padded).
    const Bytes font = font_bytes(12);
    for (auto [declared, expected] : {std::pair{100u, 12u}, std::pair{11u, 11u}, std::pair{0u, 0u}}) {
        Bytes file = testing::write_font_container(font, kSettings, declared);
        // Cuts the payload inside its third word, leaving two real bytes there.
        file.resize(8 + 10);
        auto r = unscramble_font_container(file, kSettings);
        ASSERT_TRUE(r);
        Bytes want(font.begin(), font.begin() + expected);
        // The zero padding of the last word restores as the key's own bytes.
        const uint8_t key_bytes[4] = {0x0F, 0xF0, 0xC3, 0xA5};
        // Zero XOR key is the key, so bytes 10 and 11 become C3 and A5.
        for (size_t i = 10; i < want.size(); ++i) want[i] = key_bytes[i % 4];
        EXPECT_EQ(*r, want) << declared;
    }
}

TEST(FontContainer, SettingsDecideWhatIsAContainer) {
    const Bytes file = testing::write_font_container(font_bytes(8), kSettings);
    EXPECT_FALSE(unscramble_font_container(file, {0x11223345, 0xA5C3F00F}));
    // Nothing in the container verifies the key, so a wrong one still succeeds and returns
    // scrambled bytes.
    auto r = unscramble_font_container(file, {0x11223344, 0});  // another key restores other bytes
    ASSERT_TRUE(r);
    EXPECT_NE(*r, font_bytes(8));
}

TEST(FontContainerSettingsTest, DefaultsAreThePlaceholders) {
    const FontContainerSettings defaults;
    EXPECT_EQ(defaults.signature, FontContainerSettings::kDefaultSignature);
    EXPECT_EQ(defaults.key, FontContainerSettings::kDefaultKey);
}

}  // namespace
}  // namespace font_container_test
}  // namespace ostrel::format
