// The message fonts of a game folder: the main and bubble sets, the bitmap font, the
// host's custom font, refused and missing fonts.

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "game/model/message_fonts.hpp"
#include "globals/engine_globals.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "testing/sample_game_fixture.hpp"

namespace ostrel::game::test {
namespace {

namespace fs = std::filesystem;
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A sample game of one title whose folders the test changes before opening it.
struct FontFolder {
    explicit FontFolder(unsigned variant) : game(variant) {
        reset_engine_globals();
        set_title_variant(TitleVariant(variant));
        renderer = testing::headless_renderer(64, 36);
    }
    ~FontFolder() {
        set_custom_font(std::nullopt, 0);
        set_system_font_paths({});
        reset_engine_globals();
    }

    // Replaces an entry folder's files with one font file.
    void put(const std::string& entry, const std::string& name, std::vector<uint8_t> bytes) {
        const fs::path dir = game.path(entry);
        fs::remove_all(dir);
        fs::create_directories(dir);
        testing::write_file(dir / name, bytes);
    }
    Result<MessageFonts> load() { return load_message_fonts(*game.open_ok(), *renderer); }

    testing::SampleGame game;
    std::unique_ptr<render::Renderer> renderer;
};

// The font with its head table's magic number spoilt.
std::vector<uint8_t> refused_font() {
    auto bytes = testing::read_file(kDejaVu);
    const uint16_t tables = uint16_t(bytes[4] << 8 | bytes[5]);
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* rec = bytes.data() + 12 + 16 * i;
        if (std::memcmp(rec, "head", 4) != 0) continue;
        const size_t head = size_t(rec[8]) << 24 | size_t(rec[9]) << 16 | size_t(rec[10]) << 8 | rec[11];
        bytes[head + 12] ^= 0xFF;
    }
    return bytes;
}

TEST(MessageFonts, FirstTitleWithOnlyTheMainEntry) {
    FontFolder f(0);
    log::ScopedCapture capture;
    auto fonts = f.load();
    ASSERT_TRUE(fonts) << fonts.error().chain();
    EXPECT_EQ(fonts->main.font_count(), 1u);
    EXPECT_TRUE(fonts->main.bitmap_font);
    EXPECT_EQ(fonts->main.custom_primary, 0);
    EXPECT_FALSE(fonts->bubble);
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "no bubble font"));
    EXPECT_FALSE(find_refused_font(*f.game.open_ok()));
}

TEST(MessageFonts, WithoutTheBitmapFontTheOutlineFontsDraw) {
    FontFolder f(0);
    fs::remove(f.game.path("exfont_nx01.bffnt"));
    log::ScopedCapture capture;
    auto fonts = f.load();
    ASSERT_TRUE(fonts) << fonts.error().chain();
    EXPECT_FALSE(fonts->main.bitmap_font);
    EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "exfont: "));
}

TEST(MessageFonts, RefusedOrMissingFontsFailWithTheirPath) {
    struct Case {
        const char* name;
        std::string entry;  // the folder that gets the refused font
    };
    for (const Case& c : {Case{"main", "ja"}, Case{"second", "ja2"}, Case{"bubble", "ja3"}}) {
        FontFolder f(0);
        f.put(c.entry, "font.ttf", refused_font());
        const fs::path path = f.game.path(c.entry) / "font.ttf";
        EXPECT_EQ(find_refused_font(*f.game.open_ok()), path) << c.name;
        auto fonts = f.load();
        ASSERT_FALSE(fonts) << c.name;
        EXPECT_EQ(fonts.error().message(), refused_font_error(path)) << c.name;
        EXPECT_TRUE(fonts.error().message().starts_with(path.string() + ": ")) << c.name;
    }
    FontFolder f(0);
    fs::remove_all(f.game.path("ja"));
    EXPECT_EQ(f.load().error().message(), "no font in ja");
    f.put("ja", "junk.ttf", std::vector<uint8_t>(64, 7));
    auto junk = f.load();
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().chain(), (f.game.path("ja") / "junk.ttf").string() + ": invalid font: no head table");
}

TEST(MessageFonts, EntriesKindsAndOpenTypeSlots) {
    FontFolder f(0);
    const auto bold = testing::read_file(kDejaVuBold);
    f.put("ja2", "second.otf", bold);
    f.put("ja3", "bubble.ttf", bold);
    auto fonts = f.load();
    ASSERT_TRUE(fonts) << fonts.error().chain();
    EXPECT_EQ(fonts->main.kinds, (std::vector<uint8_t>{0, 1, 2}));
    // The second entry's OpenType name gives its kind and the bubble kind the
    // positioning table; the main entry (".ttf") keeps the classic one.
    EXPECT_EQ(fonts->main.gpos_kerning, (std::vector<uint8_t>{0, 1, 1}));
    ASSERT_TRUE(fonts->bubble);
    EXPECT_EQ(fonts->bubble->kinds, (std::vector<uint8_t>{2, 0, 1}));
    EXPECT_EQ(fonts->bubble->gpos_kerning, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_TRUE(fonts->bubble->bitmap_font);
    EXPECT_EQ(fonts->bubble->message_font, 0);  // the game marks the set it installs
}

TEST(MessageFonts, TheHostsCustomFont) {
    FontFolder f(0);
    f.put("ja3", "bubble.ttf", testing::read_file(kDejaVuBold));
    testing::TempDir dir;
    const fs::path junk = dir.path() / "junk.ttf";
    testing::write_file(junk, std::vector<uint8_t>(64, 7));
    {
        set_custom_font(junk, 1);
        log::ScopedCapture capture;
        auto fonts = f.load();
        ASSERT_TRUE(fonts) << fonts.error().chain();
        EXPECT_EQ(fonts->main.custom_primary, 0);
        EXPECT_EQ(fonts->main.kinds, (std::vector<uint8_t>{0, 2}));
        EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "custom font failed to parse (invalid font"));
        EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "; using game font"));
    }
    set_custom_font(kDejaVuBold, 1);
    auto fonts = f.load();
    ASSERT_TRUE(fonts) << fonts.error().chain();
    // The custom font first, the game's main entry after it as kind 0.
    EXPECT_EQ(fonts->main.kinds, (std::vector<uint8_t>{0, 0, 2}));
    EXPECT_EQ(fonts->main.custom_primary, 1);
    EXPECT_EQ(fonts->main.custom_forced, 1);
    ASSERT_TRUE(fonts->bubble);
    EXPECT_EQ(fonts->bubble->kinds, (std::vector<uint8_t>{0, 2, 0}));
    EXPECT_EQ(fonts->bubble->custom_primary, 1);
    set_custom_font(kDejaVuBold, 0);
    EXPECT_EQ(f.load()->main.custom_forced, 0);
}

TEST(MessageFonts, SecondTitleBubblesUseTheSystemFontChain) {
    FontFolder f(2);
    // Without the sample's bubble entries.
    for (const char* entry : {"ja3", "en3", "zc3", "zt3"}) fs::remove_all(f.game.path(entry));
    {
        log::ScopedCapture capture;
        auto fonts = f.load();
        ASSERT_TRUE(fonts) << fonts.error().chain();
        // No console or system fonts on this machine: no bubble set.
        EXPECT_FALSE(fonts->bubble);
        EXPECT_TRUE(capture.capture().contains(log::Level::Warn, "bubble font: no usable font"));
    }
    set_system_font_paths({kDejaVuBold.string(), kDejaVu.string()});
    auto fonts = f.load();
    ASSERT_TRUE(fonts) << fonts.error().chain();
    // The system fonts follow the main entry in the main set, each with its own kind.
    EXPECT_EQ(fonts->main.kinds, (std::vector<uint8_t>{0, 1, 2}));
    ASSERT_TRUE(fonts->bubble);
    EXPECT_EQ(fonts->bubble->kinds, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(fonts->bubble->gpos_kerning, (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(fonts->bubble->bitmap_font);
}

}  // namespace
}  // namespace ostrel::game::test
