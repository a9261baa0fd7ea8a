/*
 * Builds the stage content of the sample games: image-table rows, archive entries with pixels,
 * seen-id rows and a scene script. The rows and the entries are generated from the same name
 * lists, so a picture added to a list gets both. Row order matters because the character pictures
 * have to land at a fixed index, while the archive entries carry their names. The size and anchor
 * in the table are independent of the pixel size of the textures.
 */
#include "testing/sample_game_stage.hpp"

#include <fmt/format.h>

#include "testing/bntx_writer.hpp"
#include "testing/jpeg_encoder.hpp"
#include "testing/scene_script_writer.hpp"

namespace ostrel::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPixels = 16;     // every picture is 16x16 pixels
constexpr uint8_t kNumberedFlag = 1;  // byte 67 bit 0 of an image-table row

// A full-stage picture of the 640x362 image space, anchored at its centre.
constexpr std::array<float, 2> kFull{640, 362}, kCentre{320, 181};

// Fills 16 x 16 x 4 = 1024 bytes in steps of four, so each copy of the colour covers exactly one
// pixel.
Bytes solid_bntx(const std::string& name, std::array<uint8_t, 4> colour) {
    Bytes px(size_t(kPixels) * kPixels * 4);
    for (size_t i = 0; i < px.size(); i += 4) std::copy(colour.begin(), colour.end(), px.begin() + ptrdiff_t(i));
    return write_bntx({BntxWriterTexture{name, format::BntxFormat::Rgba8, kPixels, kPixels, 1, px, false}});
}

}  // namespace

// A numbered variant has its own row, anchor and colour beside its base picture. X is anchored at
// 50, 50 and X_12_03 at 62, 53, which is 12 and 3 further; the differing colours tell on screen
// which of them was drawn.
const std::vector<StagePicture>& stage_pictures() {
    static const std::vector<StagePicture> pictures{
        {"STAGE_BLUE", kFull, kCentre, {30, 60, 200, 255}},
        {"STAGE_RED", {160, 90}, {80, 45}, {220, 40, 40, 255}},
        {"STAGE_GREEN", {160, 90}, {80, 45}, {40, 200, 60, 255}},
        {"BG10", kFull, kCentre, {90, 90, 90, 255}},
        {"BG10_03_12", kFull, {330, 190}, {100, 90, 90, 255}, true},
        {"BG10_02_05", kFull, {324, 187}, {90, 100, 90, 255}, true},
        {"BG10_02_00", kFull, {322, 181}, {90, 90, 100, 255}, true},
        {"X", {100, 100}, {50, 50}, {10, 10, 10, 255}},
        {"X_12_03", {100, 100}, {62, 53}, {20, 10, 10, 255}, true},
        {"X_05_03", {100, 100}, {55, 53}, {10, 20, 10, 255}, true},
        {"RULE_03", kFull, kCentre, {128, 128, 128, 255}},
        {"BG_ERROR", {64, 64}, {32, 32}, {255, 0, 255, 255}},
        {"img1242", {200, 180}, {100, 90}, {240, 240, 230, 255}},
        {"img1244", {20, 100}, {10, 95}, {20, 20, 20, 255}},
        {"img1244_02_02", {20, 100}, {10, 95}, {0, 0, 0, 255}, true},
        {"img1246", {16, 130}, {8, 125}, {20, 20, 20, 255}},
        {"img1246_02_02", {16, 130}, {8, 125}, {0, 0, 0, 255}, true},
    };
    return pictures;
}

const std::vector<std::string>& character_pictures() {
    static const std::vector<std::string> names{"KRS_A_01_02_A01", "KRS_L_01_02_A01", "KRS_M_01_02_A01",
                                                "KRS_S_01_02_A01"};
    return names;
}

// The number is padded to at least two digits: 7 gives BIG07 and 100 gives BIG100. Rows and
// archive entries both take the name from here, so they agree.
std::string large_picture_name(size_t i) { return fmt::format("BIG{:02}", i); }

void add_stage_image_rows(std::vector<BundleImage>& images, size_t large) {
    for (const StagePicture& p : stage_pictures())
        images.push_back({p.name, p.size[0], p.size[1], p.anchor[0], p.anchor[1], 0, 0,
                          uint8_t(p.numbered ? kNumberedFlag : 0), 0});
    // These rows use the full-stage size in table units, 640x362, although the JPEG behind them is
    // 1920x1080.
    for (size_t i = 0; i < large; ++i)
        images.push_back({large_picture_name(i), kFull[0], kFull[1], kCentre[0], kCentre[1], 0, 0, 0, 0});
    // Grows the table to 2701 rows, indices 0 to 2700, so the first character picture gets index
    // 2701. The size test keeps resize from cutting off rows of a longer table; the fixed index
    // therefore holds only while no more than 2701 rows come before.
    if (images.size() < kCharacterPictureIndex) images.resize(kCharacterPictureIndex);
    for (const std::string& name : character_pictures()) images.push_back({name, 160, 300, 80, 150, 0, 0, 0, 0});
}

std::vector<ArchiveWriterEntry> stage_archive_entries(size_t large) {
    std::vector<ArchiveWriterEntry> entries;
    for (const StagePicture& p : stage_pictures()) entries.push_back({p.name + ".bntx", solid_bntx(p.name, p.colour)});
    for (size_t i = 0; i < large; ++i) {
        // A photograph-like picture: smooth gradients with fine detail, so it decodes
        // as slowly as a real background.
        constexpr uint32_t w = 1920, h = 1080;
        Bytes rgb(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                // The gradient reaches 254 and the detail adds up to 16, so the cast wraps sums
                // above 255: 270 becomes 14. The values depend only on x, y and i, which makes the
                // picture the same on every run.
                p[0] = uint8_t(x * 255 / w + (x * y + i * 31) % 17);
                p[1] = uint8_t(y * 255 / h + (x ^ y) % 13);
                p[2] = uint8_t((x + y + i * 40) % 256);
            }
        entries.push_back({large_picture_name(i) + ".jpg", encode_baseline_jpeg(w, h, rgb)});
    }
    for (const std::string& name : character_pictures())
        entries.push_back({name + ".bntx", solid_bntx(name, {200, 180, 160, 255})});
    return entries;
}

ArchiveWriterEntry noise_parts_entry() {
    std::vector<BntxWriterTexture> textures;
    for (const char* name : {"noisehd0", "noisehd1"}) {
        Bytes px(size_t(kPixels) * kPixels * 4);
        // The last character of the name seeds the pattern, so the two textures differ by one in
        // every byte: byte 1 is 37 + 48 = 85 in the first and 86 in the second. The cast wraps at
        // 256, and alpha varies along with the colours.
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + name[7]);
        textures.push_back({name, format::BntxFormat::Rgba8, kPixels, kPixels, 1, px, false});
    }
    return {"NOISE_PARTS.bntx", write_bntx(textures)};
}

std::vector<std::pair<std::string, uint32_t>> stage_image_name_ids() {
    std::vector<std::pair<std::string, uint32_t>> rows;
    // All the names get the id 2750, which is none of their own table indices (2701 to 2704), so a
    // lookup that falls back to the index gives a different result.
    for (const std::string& name : character_pictures()) rows.emplace_back(name, kCharacterPictureSeenId);
    return rows;
}

std::string stage_scene_script() {
    SceneScriptWriter s;
    s.label("STAGE_START");
    // A background and a picture grouped under it, shown through a rule transition.
    // (Slot 0 would get priority 0, which hides a layer.)
    s.command("STCH", {"1", "STAGE_BLUE"});
    // Arguments go by position, so the blanks hold places: the final 1, the background's slot, has
    // to stay twelfth for the grouping.
    s.command("STCH", {"2", "STAGE_RED", "160", "100", "", "", "", "", "", "", "", "1"});
    s.command("FADS", {"2", "400", "3"});
    // A shake of the background and a sway of the red picture.
    s.command("SQK2", {"1", "4", "4", "100", "300"});
    s.command("STQK", {"2", "1", "6", "6", "400", "600"});
    // Waits 600, the last number given to the sway, before the red picture is placed elsewhere.
    s.command("WTTM", {"600"});
    // The red picture moves; a green one fades in half-transparent; a small clock.
    s.command("SCH2", {"2", "STAGE_RED", "320", "160"});
    s.command("STCH", {"3", "STAGE_GREEN", "120", "200", "", "128"});
    s.command("FADS", {"3", "300"});
    // Longer than the 300 given to the fade before it.
    s.command("WTTM", {"400"});
    s.command("CKDP", {"10", "3", "30", "-420", "-400", "300"});
    // END_ comes after this wait, so a run without input does not finish the scene.
    s.command("WTIN");
    s.command("END_");
    return s.text();
}

}  // namespace ostrel::testing
