/*
 * Follows an image name from request to placed texture: the key that names a request, the lookup
 * in the image table and the archives, the decoding into stored blocks, plain pixels or graded
 * pixels, and the upload with its size, centre and scale. Most cases build a sample game, open its
 * store and hand the store's archive list to decode_image_entry. An archive that a case writes
 * itself goes to disk before the store is opened. Sample 2 pairs its main archive with a
 * high-definition one; sample 0 has no such pair.
 */
#include <gtest/gtest.h>

#include "assets/image_codec.hpp"
#include "assets/images.hpp"
#include "base/log.hpp"
#include "render/renderer.hpp"
#include "sample_game_helpers.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/gpu_model.hpp"
#include "ui/model/orvain_ui.hpp"

namespace ostrel::assets::test {
namespace {

using grade::GradeRequest;

// The values fill GradeRequest in member order. Swapping its two float members would still compile
// and would silently exchange what the calls below ask for.
GradeRequest preset(int32_t p, float a = 1.0f, float b = 1.0f, bool raw = false) { return {p, a, b, raw}; }

TEST_F(AssetStoreTest, TextureRequestKeys) {
    // The name is upper-cased in both the key and the request, so two spellings of one name share
    // one entry.
    EXPECT_EQ(texture_request_key("img3954", {}).key, "IMG3954");
    EXPECT_EQ(texture_request_key("img3954", {}).name, "IMG3954");
    // Presets below 2 and beyond the title's table are no preset.
    EXPECT_EQ(texture_request_key("a", preset(1)).key, "A");
    // A refused preset is also reset to 0 in the returned request, so a later step that reads the
    // grade does not meet 1 or 83.
    EXPECT_EQ(texture_request_key("a", preset(1)).grade.preset, 0);
    EXPECT_EQ(texture_request_key("a", preset(83)).grade.preset, 0);
    EXPECT_EQ(texture_request_key("a", preset(7)).key, "A" + grade::grade_cache_key(preset(7)));
    // Guards the line above: if the grade suffix were empty, that line would pass while graded and
    // plain pictures shared a key.
    EXPECT_NE(texture_request_key("a", preset(7)).key, "A");
    EXPECT_EQ(texture_request_key("a", preset(0, 1, 1, true)).key, "A#raw");
    // The two factors must take different places in the key: 0.5 with 1 is another picture than 1
    // with 0.5.
    EXPECT_NE(texture_request_key("a", preset(0, 0.5f)).key, texture_request_key("a", preset(0, 1, 0.5f)).key);
}

TEST_F(AssetStoreTest, ImageInfoAndThumbnailKeys) {
    SampleGame game(0);
    auto store = game.open_ok();
    ASSERT_TRUE(store->image_info("img0001"));
    EXPECT_EQ(store->image_info("img0001")->name, "IMG0001");
    EXPECT_EQ(store->image_info("thumb:IMG0002")->name, "IMG0002");
    // Prefixes are tried after the last "_", one cut at a time.
    EXPECT_EQ(store->image_info("IMG0003_A_63_00")->name, "IMG0003");
    // Cuts are made from the right only. IMG0003_A_63_00 shrinks to IMG0003_A_63, IMG0003_A and
    // then IMG0003, but NOPE_IMG0001 shrinks to NOPE and finds nothing. THUMBIMG0001 lacks the
    // colon of the thumbnail prefix and has no "_" to cut at.
    EXPECT_FALSE(store->image_info("THUMBIMG0001"));
    EXPECT_FALSE(store->image_info("NOPE_IMG0001"));

    // A thumbnail key drops the two-number suffix of records marked for it.
    store->exe_tables.images[1].thumb_suffix = true;
    // Enters the suffixed name under record 1, the record marked just above, so that looking up
    // the full name meets the mark.
    store->image_index["IMG0002_01_02"] = 1;
    EXPECT_EQ(store->thumbnail_key("img0002_01_02"), "THUMB:IMG0002");
    // A key that is already a thumbnail key comes back unchanged, so asking twice does no harm.
    // The name behind the prefix is still checked against the table, as the last line shows.
    EXPECT_EQ(store->thumbnail_key("THUMB:IMG0001"), "THUMB:IMG0001");
    // A name the image table does not know has no thumbnail.
    EXPECT_EQ(store->thumbnail_key("unknown_01_02"), std::nullopt);
    EXPECT_EQ(store->thumbnail_key("THUMB:unknown"), std::nullopt);
}

TEST_F(AssetStoreTest, ArchiveLists) {
    SampleGame first(0);
    const auto store = first.open_ok();
    auto list = store->image_archive_lists();
    ASSERT_EQ(list.archives.size(), 3u);  // allpac, allpaccg, allui
    EXPECT_EQ(list.archives[0], store->allpac);
    EXPECT_EQ(list.archives[2], store->allui);
    EXPECT_TRUE(list.hd_pairs.empty());

    SampleGame second(2);
    const auto orvain = second.open_ok();
    list = orvain->image_archive_lists();
    ASSERT_EQ(list.hd_pairs.size(), 1u);
    // The main archive comes first in the pair and the high-definition one second.
    EXPECT_EQ(list.hd_pairs[0].first, orvain->allpac);
    EXPECT_EQ(list.hd_pairs[0].second, orvain->allpachd);
    // This list differs from the one above: the high-definition archive stands among the archives
    // themselves, ahead of the other one.
    const auto hd = orvain->archives_with_images();
    ASSERT_EQ(hd.archives.size(), 2u);
    EXPECT_EQ(hd.archives[0], orvain->allpachd);
    EXPECT_TRUE(orvain->has_image("IMG0001"));
    EXPECT_TRUE(orvain->has_image("TITLE_PARTS_EN"));
    EXPECT_FALSE(orvain->has_image("NOPE"));
}

TEST_F(AssetStoreTest, DecodeImageEntry) {
    SampleGame game(1);
    const auto store = game.open_ok();
    const auto list = store->image_archive_lists();

    auto bntx = decode_image_entry(list, "IMG0001", {}, std::nullopt);
    ASSERT_TRUE(bntx) << bntx.error().chain();
    ASSERT_TRUE(std::holds_alternative<BntxImage>(bntx->value));
    // The entry comes back in its stored format, with convert set as a note for the upload. The
    // raw request below gets the same kind of image with convert clear.
    EXPECT_EQ(std::get<BntxImage>(bntx->value).texture.format, format::BntxFormat::Bc1Srgb);
    EXPECT_TRUE(std::get<BntxImage>(bntx->value).convert);
    const auto raw = decode_image_entry(list, "IMG0001", preset(0, 1, 1, true), std::nullopt);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(std::get<BntxImage>(raw->value).convert);

    for (const char* name : {"IMG0002", "IMG0003"}) {  // our JPEG decoder, then PNG
        SCOPED_TRACE(name);
        auto pixels = decode_image_entry(list, name, {}, std::nullopt);
        ASSERT_TRUE(pixels) << pixels.error().chain();
        const auto& p = std::get<PixelImage>(pixels->value);
        EXPECT_EQ(p.mode, 1);
        // Four bytes a pixel whatever the source was. The cast makes the product 64-bit before it
        // can overflow, and index 3 below is the first pixel's alpha.
        EXPECT_EQ(p.pixels.size(), size_t(p.width) * p.height * 4);
        EXPECT_EQ(p.pixels[3], 255);
        EXPECT_FALSE(p.band);
    }

    // The language band: a picture of 4 x 16 rows, language 2 of 4.
    auto band = decode_image_entry(list, "IMG0004", {}, LanguageStamp{2, 4});
    ASSERT_TRUE(band);
    const auto& b = std::get<PixelImage>(band->value);
    // 64 rows shared by 4 languages leave 16 each. The band records the whole height, 64, and the
    // first row taken, 2 x 16 = 32.
    EXPECT_EQ(b.height, 16u);
    EXPECT_EQ(b.band, (std::pair<uint32_t, uint32_t>{64, 32}));
    // Decodes the same entry without a language, to have the full picture to compare the band
    // with.
    const auto whole = decode_general_image(
        *store->allpac->read_entry(*store->allpac->find_entry("IMG0004")));
    ASSERT_TRUE(whole);
    // Skips 32 rows of 16 pixels at 4 bytes, 2048 bytes, and compares as many bytes as the band
    // holds.
    EXPECT_TRUE(std::equal(b.pixels.begin(), b.pixels.end(), whole->pixels.begin() + 32 * 16 * 4));

    // A grade other than the identity decodes and grades the pixels.
    auto graded = decode_image_entry(list, "IMG0001", preset(0, 0.5f), std::nullopt);
    ASSERT_TRUE(graded);
    // One factor away from 1 is enough, even with preset 0: the stored blocks are then no longer
    // passed on.
    EXPECT_TRUE(std::holds_alternative<GradedImage>(graded->value));

    // Thumbnails lie as many rows after THUMSTAND_TOP as their image after BG_TOP.
    auto thumb = decode_image_entry(list, "THUMB:IMG0002", {}, std::nullopt);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(std::get<BntxImage>(thumb->value).texture.name, "THUM0002");
    // BG_TOP is where the distance is counted from, at distance 0, and it has no thumbnail of its
    // own. Unknown names give the same error, with or without the prefix.
    EXPECT_EQ(decode_image_entry(list, "THUMB:BG_TOP", {}, std::nullopt).error().chain(), "not found");
    EXPECT_EQ(decode_image_entry(list, "THUMB:NOPE", {}, std::nullopt).error().chain(), "not found");
    EXPECT_EQ(decode_image_entry(list, "NOPE", {}, std::nullopt).error().chain(), "not found");
}

TEST_F(AssetStoreTest, DecodeErrors) {
    SampleGame game(0);
    // Has to be written before open_ok, so that the store opens with these three entries in place.
    testing::write_archive_files(game.dir.path(), "allpaccg",
                                 testing::write_archive({{"JUNK", {1, 2, 3, 4}},
                                                         {"EMPTY", testing::write_bntx({})},
                                                         {"BROKEN", {0xFF, 0xD8, 0xFF, 0xE0, 0}}}));
    const auto store = game.open_ok();
    const auto list = store->image_archive_lists();
    EXPECT_EQ(decode_image_entry(list, "JUNK", {}, std::nullopt).error().chain(),
              "decoding image: unrecognised image format");
    // A container without textures is recognised as BNTX and fails with its own message, which
    // carries no "decoding image" prefix.
    EXPECT_EQ(decode_image_entry(list, "EMPTY", {}, std::nullopt).error().chain(), "empty BNTX");
    // A JPEG our decoder refuses goes to the general decoder, whose error is shown.
    EXPECT_EQ(decode_image_entry(list, "BROKEN", {}, std::nullopt).error().chain().rfind("decoding image: jpeg: ", 0),
              0u);
}

TEST(JpegToRgba, PixelBufferMustMatchTheSizeExactly) {
    // Two RGB pixels, 6 bytes, become 8 bytes with an alpha of 255 after each triple.
    format::JpegImage good{2, 1, {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(jpeg_to_rgba(good), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    struct Case {
        format::JpegImage jpeg;
        const char* error;
    } cases[] = {
        {{2, 2, {}}, "JPEG pixels of 0 bytes for 2x2"},
        {{2, 2, std::vector<uint8_t>(4, 9)}, "JPEG pixels of 4 bytes for 2x2"},  // one byte a pixel
        {{2, 1, std::vector<uint8_t>(7, 9)}, "JPEG pixels of 7 bytes for 2x1"},
        // 65536 x 65536 x 3 overflows 32 bits to 0: the size is computed in 64.
        {{65536, 65536, {}}, "JPEG pixels of 0 bytes for 65536x65536"},
    };
    // Both too few and too many bytes are refused: 2x1 needs 6, so 7 fails. In the last case a
    // size that wrapped to 0 would match the empty buffer and let it through.
    for (const auto& c : cases) {
        auto r = jpeg_to_rgba(c.jpeg);
        ASSERT_FALSE(r.has_value()) << c.error;
        EXPECT_EQ(r.error().chain(), c.error);
    }
}

TEST_F(AssetStoreTest, SecondTitleHighDefinitionPairs) {
    SampleGame game(2);
    const auto store = game.open_ok();
    const auto list = store->image_archive_lists();
    auto hd = decode_image_entry(list, "IMG0001", {}, std::nullopt);
    ASSERT_TRUE(hd);
    EXPECT_TRUE(std::get<BntxImage>(hd->value).from_hd);
    // The caller asks for the main archive's name and gets the texture of the paired entry, which
    // has a name of its own.
    EXPECT_EQ(std::get<BntxImage>(hd->value).texture.name, "IMG0001HD");
    // The HD entry of this row is empty: the main archive's picture is used.
    auto plain = decode_image_entry(list, "IMG0003", {}, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::get<PixelImage>(plain->value).from_hd);
}

TEST_F(AssetStoreTest, UploadFormatsAndPlacement) {
    SampleGame game(0);
    const auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    // The BC1 format expected below depends on a device that takes block-compressed textures, so
    // this is settled first.
    ASSERT_TRUE(renderer->bc_supported());
    const auto list = store->image_archive_lists();
    const auto upload = [&](std::string_view name, const GradeRequest& grade) {
        auto decoded = decode_image_entry(list, name, grade, store->language_stamp(name));
        // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile in a
        // lambda that returns an image.
        EXPECT_TRUE(decoded) << decoded.error().chain();
        return upload_decoded_image(*store, *renderer, std::move(*decoded), name);
    };

    // Stored BC1 blocks go up as they are when the grade asks for no conversion.
    const auto raw = upload("IMG0001", preset(0, 1, 1, true));
    ASSERT_TRUE(raw.texture);
    // A Unorm format makes the sampler return the stored values with no sRGB decoding.
    EXPECT_EQ(raw.texture->texture->desc.format, gpu::TextureFormat::Bc1RgbaUnorm);
    EXPECT_EQ(raw.size, (std::array<float, 2>{640, 362}));
    EXPECT_EQ(raw.center, (std::array<float, 2>{320, 181}));
    EXPECT_EQ(raw.scale, 1.0f);

    const auto jpeg = upload("IMG0002", {});
    EXPECT_EQ(jpeg.scale, 0.5f);
    EXPECT_TRUE(jpeg.attr_bit1);

    // Without an image-table record: half the pixel size, 362/360 taller.
    const auto bare = upload("BG_TOP", {});
    // The size of 2 is half of 4 pixels, and 1.0055556 is 362/360, so the height is about 2.011.
    // The centre is half the size on both axes.
    EXPECT_EQ(bare.size, (std::array<float, 2>{2.0f, 2.0f * 1.0055556f}));
    EXPECT_EQ(bare.center, (std::array<float, 2>{1.0f, 1.0f * 1.0055556f}));
    EXPECT_FALSE(bare.attr_bit1);
}

TEST_F(AssetStoreTest, SecondTitlePlacement) {
    SampleGame game(2);
    const auto store = game.open_ok();
    auto renderer = testing::headless_renderer(64, 64);
    auto decoded = decode_image_entry(store->image_archive_lists(), "IMG0004", {}, store->language_stamp("IMG0004"));
    ASSERT_TRUE(decoded);
    const auto image = upload_decoded_image(*store, *renderer, std::move(*decoded), "IMG0004");
    // 16 x 16 band of 4 languages, not high-definition: factor 2/3.
    const float f = 0.6666667f;
    // Repeats the arithmetic step by step, with its cut to whole numbers, because the floats are
    // compared exactly. 16 / f gives 24 and 64 / f gives 96, so the width is 24 / 3 = 8 and the
    // height 96 / 4 x 362 / 1080, about 8.04.
    const float w = float(uint32_t(16.0f / f)), h = float(uint32_t(float(16u * 4u) / f));
    EXPECT_EQ(image.size[0], w * 1.0f / 3.0f);
    EXPECT_EQ(image.size[1], (h * 1.0f / 4.0f) * 362.0f / 1080.0f);
}

}  // namespace
}  // namespace ostrel::assets::test
