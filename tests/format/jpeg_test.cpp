/*
 * Checks the JPEG decoder against libjpeg-turbo and against small files built byte by byte. For
 * the oracle cases, a synthetic picture is encoded by the library, sometimes patched, then decoded
 * by both sides and compared sample by sample. The hand-made files are joined from marker segments
 * whose Huffman codes are short enough to work out the expected pixels or the exact error text on
 * paper. Library errors leave by longjmp, so the functions that call setjmp deal in raw pointers,
 * and wrappers around them own the vectors and report failures to gtest.
 */
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/jpeg.hpp"

#include <jpeglib.h>

namespace ostrel::format {
namespace jpeg_test {
namespace {

using Bytes = std::vector<uint8_t>;

// libjpeg-turbo must use its plain C code paths (the accurate integer IDCT and the
// table colour conversion) to be an exact oracle; it reads this once, before its first use.
const bool kForceNoSimd = (setenv("JSIMD_FORCENONE", "1", 1), true);

// The defaults describe a baseline 4:4:4 YCbCr file with a JFIF header, so a test sets only what
// it wants to differ. jpeg_space is ignored when components is 1.
struct EncodeOptions {
    int components = 3;  // 1 grey, 3 colour
    J_COLOR_SPACE jpeg_space = JCS_YCbCr;
    int quality = 85;
    bool force_baseline = true;
    int sampling = 1;  // luma sampling factor (2 = 4:2:0)
    unsigned restart_interval = 0;
    bool jfif = true;
    // Only forces the segment on. An RGB file gets its Adobe segment from jpeg_set_colorspace even
    // while this is false.
    bool adobe = false;
    bool optimize = false;
    bool progressive = false;
    bool arithmetic = false;
    bool scan_per_component = false;  // sequential, one scan for each component
};

// The manager must stay the first member: libjpeg keeps a pointer to mgr alone, and on_jpeg_error
// casts that pointer back to the whole struct to reach jump and message.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces the library's default handler, which would end the process. An error_exit handler must
// not return to libjpeg, so the text is saved first and control then jumps to the setjmp in
// encode_raw or reference_raw.
void on_jpeg_error(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, e->message);
    longjmp(e->jump, 1);
}

// A picture with smooth gradients, hard edges and noise, so that every coefficient
// range and the clamping of the IDCT output are exercised.
Bytes test_picture(int w, int h, int channels, uint32_t seed) {
    // The generator's sequence is fixed by the C++ standard and is reduced with a plain remainder,
    // so a seed gives the same picture on every platform.
    std::mt19937 rng(seed);
    Bytes px(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // The max keeps a one-pixel-wide picture from dividing by zero, and the mask wraps
                // the ramp into sharp steps. With w = 17, x = 8, y = 3, c = 1 this is 127 + 80 + 9
                // = 216.
                int v = (x * 255 / std::max(w - 1, 1) + c * 80 + y * 3) & 255;
                // One 5 x 3 tile in four, shifted by one tile per channel, becomes a checkerboard
                // of 0 and 255, which puts large values into the high frequencies.
                if (((x / 5) + (y / 3) + c) % 4 == 0) v = (x + y) % 2 ? 255 : 0;
                // Noise of -15 to 15 can carry a value outside a byte, hence the clamp on the next
                // line.
                v += int(rng() % 31) - 15;
                px[(size_t(y) * w + x) * channels + c] = uint8_t(std::clamp(v, 0, 255));
            }
    return px;
}

// Plain C frames only between setjmp and longjmp.
bool encode_raw(const EncodeOptions& o, int w, int h, const uint8_t* pixels, unsigned char** out, unsigned long* size,
                char* message) {
    // No object with a destructor may live in this frame, because longjmp would skip it. That is
    // why the pixels come in as a pointer and the result leaves through out and size, with the
    // caller owning the malloc'd buffer.
    jpeg_compress_struct cinfo;
    JpegError err;
    // The error manager goes in before jpeg_create_compress, since creation can itself raise an
    // error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = on_jpeg_error;
    // setjmp returns 0 when first called, and 1 when on_jpeg_error jumps back here from any
    // library call below.
    if (setjmp(err.jump)) {
        std::strcpy(message, err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space to be set already, and overwrites the coding parameters, so each option
    // has to be applied after it.
    jpeg_set_defaults(&cinfo);
    // This also chooses the JFIF and Adobe flags and the sampling factors for the colour space, so
    // the lines that override those must come later.
    if (o.components == 3) jpeg_set_colorspace(&cinfo, o.jpeg_space);
    // Without the baseline limit, table entries may exceed 255. At quality 1 the standard tables
    // are scaled by 50, so an entry of 16 becomes 800 and the file needs 16-bit tables.
    jpeg_set_quality(&cinfo, o.quality, o.force_baseline ? TRUE : FALSE);
    for (int c = 0; c < cinfo.num_components; ++c) {
        // The library's default for YCbCr is 2 x 2 luma sampling, so the factor is written even
        // when it is 1.
        cinfo.comp_info[c].h_samp_factor = c == 0 ? o.sampling : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? o.sampling : 1;
    }
    cinfo.restart_interval = o.restart_interval;
    cinfo.write_JFIF_header = o.jfif ? TRUE : FALSE;
    if (o.adobe) cinfo.write_Adobe_marker = TRUE;
    cinfo.optimize_coding = o.optimize ? TRUE : FALSE;
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    if (o.progressive) jpeg_simple_progression(&cinfo);
    // Each entry names one component and covers coefficients 0 to 63 at full precision, which
    // makes three complete sequential scans. It is static because the library keeps the pointer
    // while compressing.
    static const jpeg_scan_info kScanPerComponent[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    if (o.scan_per_component) cinfo.scan_info = kScanPerComponent, cinfo.num_scans = o.components;
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = w * o.components;
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The const_cast is there
    // only because JSAMPROW has no const form; the library reads the row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Gives an empty vector when the encoder fails. The failure is recorded with EXPECT because ASSERT
// cannot be used in a function that returns a value.
Bytes encode(const EncodeOptions& o, int w, int h, uint32_t seed = 1) {
    Bytes pixels = test_picture(w, h, o.components, seed);
    // A null buffer with size 0 makes jpeg_mem_dest allocate one with malloc, so it is released
    // with free once the bytes are copied.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = encode_raw(o, w, h, pixels.data(), &out, &size, message);
    Bytes file;
    if (ok) file.assign(out, out + size);
    std::free(out);
    EXPECT_TRUE(ok) << message;
    return file;
}

// libjpeg-turbo's RGB output with the accurate integer IDCT; `space` overrides the
// colour space it would pick from the markers (JCS_UNKNOWN keeps its choice).
bool reference_raw(const uint8_t* data, size_t size, J_COLOR_SPACE space, uint8_t* out, size_t out_size,
                   char* message) {
    // The same setjmp rule as in encode_raw holds here: only plain C objects in this frame.
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = on_jpeg_error;
    if (setjmp(err.jump)) {
        std::strcpy(message, err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // The override must sit between these two calls: jpeg_read_header sets the guess from the
    // markers, and jpeg_start_decompress picks the converter from whatever value is there.
    if (space != JCS_UNKNOWN) cinfo.jpeg_color_space = space;
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    // The output size is known only after the start, and out has exactly out_size bytes, so a
    // mismatch has to stop here before any row is written.
    if (size_t(cinfo.output_width) * cinfo.output_height * 3 != out_size) {
        std::strcpy(message, "size mismatch");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// pixels_size comes from the decoder under test, so a disagreement about the picture's dimensions
// shows up as a "size mismatch" failure.
Bytes reference(const Bytes& file, size_t pixels_size, J_COLOR_SPACE space = JCS_UNKNOWN) {
    Bytes out(pixels_size);
    char message[JMSG_LENGTH_MAX] = {};
    EXPECT_TRUE(reference_raw(file.data(), file.size(), space, out.data(), out.size(), message)) << message;
    return out;
}

// Rewrites the component ids of the frame header and of every scan header.
void set_component_ids(Bytes& file, const uint8_t (&ids)[3]) {
    // The encoder's ids are remembered from the frame header so that the scan header, which refers
    // to components by id, can be mapped to the same positions.
    uint8_t old[3] = {};
    bool frame = false;
    // Starts after the two SOI bytes and steps from segment to segment. A segment takes 2 marker
    // bytes plus its length, and that length counts its own two bytes.
    for (size_t i = 2; i + 4 < file.size();) {
        if (file[i] != 0xFF) return;
        const uint8_t marker = file[i + 1];
        const size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
        if (marker == 0xC0 || marker == 0xC1) {
            // From the FF byte, the marker, length, precision, height, width and component count
            // take 10 bytes. Three-byte component entries follow, each starting with its id.
            for (int c = 0; c < 3; ++c) old[c] = file[i + 10 + 3 * c], file[i + 10 + 3 * c] = ids[c];
            frame = true;
        }
        if (marker == 0xDA) {
            ASSERT_TRUE(frame);
            for (int c = 0; c < file[i + 4]; ++c)
                for (int k = 0; k < 3; ++k)
                    if (file[i + 5 + 2 * c] == old[k]) {
                        // The break after this stops a freshly written id from being matched
                        // again. With old ids 1, 2, 3 and new ids 2, 3, 1, the first selector
                        // would otherwise go from 1 to 2 and on to 3.
                        file[i + 5 + 2 * c] = ids[k];
                        break;
                    }
            return;  // one scan in these fixtures
        }
        i += 2 + length;
    }
    FAIL() << "no scan header";
}

// One encoder setup with its expected agreement. Red and blue must be equal to the reference in
// each case; only green has a tolerance.
struct OracleCase {
    std::string name;
    EncodeOptions options;
    int width, height;
    int green_tolerance;  // 1 where the pixels are converted from YCbCr
    // Set where the decoder's colour rule is to be checked against a chosen space instead of the
    // library's own guess.
    J_COLOR_SPACE reference_space = JCS_UNKNOWN;
    uint8_t ids[3] = {0, 0, 0};  // component ids written over the encoder's when patch_ids is set
    bool patch_ids = false;
};

class JpegOracle : public ::testing::TestWithParam<OracleCase> {};

// The seed is derived from the size, for example 17 * 7 + 9 = 128, so differently sized cases get
// different noise. Any id patch is applied before both decoders read the file, so they see
// identical bytes.
TEST_P(JpegOracle, MatchesLibjpegTurbo) {
    const OracleCase& c = GetParam();
    Bytes file = encode(c.options, c.width, c.height, uint32_t(c.width * 7 + c.height));
    ASSERT_FALSE(file.empty());
    if (c.patch_ids) set_component_ids(file, c.ids);
    auto ours = decode_jpeg(file);
    ASSERT_TRUE(ours) << ours.error().chain();
    EXPECT_EQ(ours->width, uint32_t(c.width));
    EXPECT_EQ(ours->height, uint32_t(c.height));
    ASSERT_EQ(ours->pixels.size(), size_t(c.width) * c.height * 3);
    Bytes want = reference(file, ours->pixels.size(), c.reference_space);
    int worst_green = 0;
    for (size_t i = 0; i < want.size(); i += 3) {
        ASSERT_EQ(ours->pixels[i], want[i]) << "red at pixel " << i / 3;
        ASSERT_EQ(ours->pixels[i + 2], want[i + 2]) << "blue at pixel " << i / 3;
        // Green is the one channel computed from both chroma planes, so its worst difference is
        // gathered over the whole picture and judged once at the end.
        worst_green = std::max(worst_green, std::abs(int(ours->pixels[i + 1]) - int(want[i + 1])));
    }
    EXPECT_LE(worst_green, c.green_tolerance);
}

EncodeOptions grey(int quality = 85) {
    EncodeOptions o;
    o.components = 1;
    o.quality = quality;
    return o;
}
EncodeOptions ycc(int quality = 85) {
    EncodeOptions o;
    o.quality = quality;
    return o;
}
// Takes the options by value and returns the changed copy, so a case can be written as one
// expression. The plain function pointer accepts only lambdas without captures.
EncodeOptions with(EncodeOptions o, void (*f)(EncodeOptions&)) {
    f(o);
    return o;
}

// Most sizes are not multiples of 8, so partly used blocks at the right and bottom edges are
// covered. For ids_123_adobe_0 the reference space is forced because libjpeg would follow the
// Adobe transform and choose RGB; the RGB planes are then read as YCbCr by both sides, hence the
// tolerance of 1.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpegOracle,
    ::testing::Values(
        OracleCase{"grey_17x9", grey(), 17, 9, 0},
        OracleCase{"grey_q100_64x48", grey(100), 64, 48, 0},
        OracleCase{"grey_q5_optimized", with(grey(5), [](EncodeOptions& o) { o.optimize = true; }), 40, 31, 0},
        OracleCase{"ycc_1x1", ycc(), 1, 1, 1},
        OracleCase{"ycc_33x20", ycc(90), 33, 20, 1},
        OracleCase{"ycc_q100_optimized", with(ycc(100), [](EncodeOptions& o) { o.optimize = true; }), 48, 40, 1},
        OracleCase{"ycc_extended_16bit_tables", with(ycc(1), [](EncodeOptions& o) { o.force_baseline = false; }), 24,
                   16, 1},
        OracleCase{"ycc_restart_4", with(ycc(), [](EncodeOptions& o) { o.restart_interval = 4; }), 57, 23, 1},
        OracleCase{"grey_restart_1", with(grey(60), [](EncodeOptions& o) { o.restart_interval = 1; }), 30, 30, 0},
        // One scan per component: the planes are kept whole until the end of the file.
        OracleCase{"ycc_scan_per_component", with(ycc(), [](EncodeOptions& o) { o.scan_per_component = true; }), 41, 27, 1},
        OracleCase{"ycc_large_noisy", ycc(97), 203, 61, 1},
        OracleCase{"rgb_adobe", with(ycc(), [](EncodeOptions& o) { o.jpeg_space = JCS_RGB, o.jfif = false; }), 35, 19, 0},
        OracleCase{"ycc_adobe_transform_1",
                   with(ycc(), [](EncodeOptions& o) { o.jfif = false, o.adobe = true; }), 20, 12, 1},
        // Ids 1, 2, 3 mean YCbCr even next to an Adobe transform of 0.
        OracleCase{"ids_123_adobe_0", with(ycc(), [](EncodeOptions& o) { o.jpeg_space = JCS_RGB, o.jfif = false; }), 16, 16, 1,
                   JCS_YCbCr, {1, 2, 3}, true},
        // Other ids, no JFIF and an Adobe transform of 0 mean RGB.
        OracleCase{"ids_012_adobe_0", with(ycc(), [](EncodeOptions& o) { o.jpeg_space = JCS_RGB, o.jfif = false; }), 16, 16, 0,
                   JCS_RGB, {0, 1, 2}, true}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.name; });

// These files are well formed and come from a real encoder, so the refusal rests on the coding
// mode or the sampling, not on damage. The whole error chain is compared, so added context would
// fail the test too.
TEST(Jpeg, RefusedKindsFromAnEncoder) {
    struct Case {
        const char* name;
        EncodeOptions options;
        const char* error;
    };
    const Case cases[] = {
        {"progressive", with(ycc(), [](EncodeOptions& o) { o.progressive = true; }), "not a baseline JPEG (SOF2)"},
        {"arithmetic", with(ycc(), [](EncodeOptions& o) { o.arithmetic = true; }), "not a baseline JPEG (SOF9)"},
        {"420", with(ycc(), [](EncodeOptions& o) { o.sampling = 2; }), "subsampled JPEG"},
    };
    for (const Case& c : cases) {
        Bytes file = encode(c.options, 32, 32);
        ASSERT_FALSE(file.empty()) << c.name;
        auto r = decode_jpeg(file);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().chain(), c.error) << c.name;
    }
}

// ---- Hand-made files -------------------------------------------------------------

Bytes segment(uint8_t marker, const Bytes& payload) {
    // The stored length includes its own two bytes but not the marker: a payload of 2 bytes gives
    // 00 04.
    Bytes s{0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}
Bytes sof(uint16_t w, uint16_t h, const std::vector<std::array<uint8_t, 3>>& comps, uint8_t marker = 0xC0) {
    // Precision 8 comes first, then height before width, the reverse of the parameter order. Each
    // component is its id, its sampling factors as two nibbles, and its quantisation slot.
    Bytes p{8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), uint8_t(comps.size())};
    for (auto& c : comps) p.insert(p.end(), c.begin(), c.end());
    return segment(marker, p);
}
// A table with one code of each given length, in order.
Bytes dht(uint8_t class_slot, const std::vector<std::pair<int, uint8_t>>& codes) {
    // The high nibble of class_slot is the class, 0 for DC and 1 for AC, and the low nibble is the
    // slot.
    Bytes p{class_slot};
    Bytes counts(16, 0), symbols;
    // Symbols are stored in the order given while the counts are grouped by length, so the pairs
    // must be listed by rising length or symbols would land on the wrong codes.
    for (auto [len, sym] : codes) ++counts[len - 1], symbols.push_back(sym);
    p.insert(p.end(), counts.begin(), counts.end());
    p.insert(p.end(), symbols.begin(), symbols.end());
    return segment(0xC4, p);
}
Bytes dqt(uint8_t slot, uint8_t value) {
    // A high nibble of 0 means 8-bit entries, so the payload is this byte and 64 equal values.
    // Equal values make the zigzag order irrelevant.
    Bytes p{slot};
    p.resize(65, value);
    return segment(0xDB, p);
}
Bytes sos(const std::vector<std::pair<uint8_t, uint8_t>>& comps) {
    // In each pair the selector holds the DC slot in its high nibble and the AC slot in its low
    // one. The closing 0, 63, 0 is the full coefficient range of a sequential scan.
    Bytes p{uint8_t(comps.size())};
    for (auto [id, sel] : comps) p.push_back(id), p.push_back(sel);
    p.insert(p.end(), {0, 63, 0});
    return segment(0xDA, p);
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Bytes kSoi{0xFF, 0xD8}, kEoi{0xFF, 0xD9};

// DC table: "0" = category 0, "10" = category 4. AC table: "0" = end of block.
Bytes small_tables() { return cat({dht(0x00, {{1, 0}, {2, 4}}), dht(0x10, {{1, 0x00}})}); }

// A 32 x 8 greyscale file of four DC-only blocks; each block adds 8 to the DC
// predictor (quantisation 8 makes that +8 in every sample).
Bytes restart_file(bool with_rst, bool fill_byte = false) {
    // A block is 10 for category 4, 1000 for the value 8, and 0 for end of block. DC 8 times
    // quantisation 8 is 64, and an eighth of that is added to 128, so the two blocks give 136 and
    // then 144.
    Bytes data{0xA1, 0x43};  // 1010000 1010000 + padding ones
    Bytes rst = with_rst ? Bytes{0xFF, 0xD0} : Bytes{};
    // The DRI payload sets an interval of two blocks, so the second copy of the data forms an
    // interval of its own.
    return cat({kSoi, dqt(0, 8), sof(32, 8, {{1, 0x11, 0}}), small_tables(), segment(0xDD, {0, 2}),
                sos({{1, 0x00}}), data, rst, data, fill_byte ? Bytes{0xFF} : Bytes{}, kEoi});
}

// Reads the red channel only, which is enough for grey files, and expects a width that is a
// multiple of 8. A block that is not flat is reported, but its first sample is still returned.
std::vector<int> block_values(const JpegImage& img) {
    std::vector<int> v;
    for (uint32_t b = 0; b < img.width / 8; ++b) {
        const uint8_t first = img.pixels[b * 8 * 3];
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = b * 8; x < b * 8 + 8; ++x)
                EXPECT_EQ(img.pixels[(y * img.width + x) * 3], first) << "block " << b << " is not flat";
        v.push_back(first);
    }
    return v;
}

// The third block returns to 136 because its DC difference counts from 0 again; a predictor
// carried over from 144 would give 152.
TEST(Jpeg, RestartIntervalResetsPredictors) {
    auto img = decode_jpeg(restart_file(true));
    ASSERT_TRUE(img) << img.error().chain();
    EXPECT_EQ(block_values(*img), (std::vector<int>{136, 144, 136, 144}));
}

// After two blocks the decoder wants a marker and finds data. The last two blocks then read as
// zero bits, category 0 and end of block, on a reset predictor, which gives 128 and not 144.
TEST(Jpeg, MissingRestartMarkerDecodesTheRestFromZeroBits) {
    auto img = decode_jpeg(restart_file(false));
    ASSERT_TRUE(img) << img.error().chain();
    EXPECT_EQ(block_values(*img), (std::vector<int>{136, 144, 128, 128}));
}

// The file ends in FF FF D9, so the first FF must be taken as filler and not as the start of a
// marker.
TEST(Jpeg, FillByteBeforeAMarkerIsSkipped) {
    auto img = decode_jpeg(restart_file(true, true));
    ASSERT_TRUE(img) << img.error().chain();
    EXPECT_EQ(block_values(*img), (std::vector<int>{136, 144, 136, 144}));
}

// The colour space follows every marker of the file: an Adobe segment after the scan
// data still makes the planes RGB, as it does before the scan.
TEST(Jpeg, AdobeSegmentAfterTheScanStillDecidesTheColourSpace) {
    Bytes file = encode(with(ycc(), [](EncodeOptions& o) { o.jpeg_space = JCS_RGB, o.jfif = false; }), 37, 21);
    // With ids other than 1, 2, 3 and no JFIF header, the Adobe segment is what settles the colour
    // space.
    set_component_ids(file, {0, 1, 2});
    auto before = decode_jpeg(file);
    ASSERT_TRUE(before) << before.error().chain();
    EXPECT_EQ(before->pixels, reference(file, before->pixels.size(), JCS_RGB));

    Bytes moved = file;
    // Walks the segments up to APP14 (marker EE). The segment is cut out whole, marker included,
    // and put back just ahead of the two EOI bytes.
    size_t at = 2;
    while (at + 4 < moved.size() && moved[at + 1] != 0xEE) at += 2 + (size_t(moved[at + 2]) << 8 | moved[at + 3]);
    ASSERT_EQ(moved[at + 1], 0xEE);
    const Bytes app14(moved.begin() + ptrdiff_t(at), moved.begin() + ptrdiff_t(at + 2 + (size_t(moved[at + 2]) << 8 | moved[at + 3])));
    moved.erase(moved.begin() + ptrdiff_t(at), moved.begin() + ptrdiff_t(at + app14.size()));
    ASSERT_EQ(moved[moved.size() - 1], 0xD9);
    moved.insert(moved.end() - 2, app14.begin(), app14.end());
    auto after = decode_jpeg(moved);
    ASSERT_TRUE(after) << after.error().chain();
    // If the planes were converted before the late segment was read, they would be treated as
    // YCbCr and the pixels would differ.
    EXPECT_EQ(after->pixels, before->pixels);
}

TEST(Jpeg, ZeroBlocksAndUndefinedQuantisationGive128) {
    // Zero data bits: every block is DC 0 with an immediate end of block.
    for (bool define_quant : {true, false}) {
        // 17 x 9 pixels take 3 x 2 blocks of two bits each, so the 12 bits needed fit in the four
        // zero bytes and no block reads past the data.
        Bytes file = cat({kSoi, define_quant ? dqt(1, 50) : Bytes{}, sof(17, 9, {{1, 0x11, 1}}), small_tables(),
                          sos({{1, 0x00}}), Bytes(4, 0), kEoi});
        auto img = decode_jpeg(file);
        ASSERT_TRUE(img) << img.error().chain();
        ASSERT_EQ(img->pixels.size(), 17u * 9 * 3);
        for (uint8_t v : img->pixels) ASSERT_EQ(v, 128);
    }
    // A non-zero DC with no quantisation table defined still gives 128.
    Bytes file = cat({kSoi, sof(8, 8, {{1, 0x11, 2}}), small_tables(), sos({{1, 0x00}}), Bytes{0xA1, 0x43}, kEoi});
    auto img = decode_jpeg(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels[0], 128);
}

// Picture after picture into one image: its buffer is kept while large enough, each
// decode gives exactly a fresh decode's pixels whatever the buffer held before (the
// one-scan path and the whole-plane path), and a failure leaves no picture behind.
TEST(Jpeg, DecodeIntoReusesTheBufferAndLeavesNoStalePixels) {
    const Bytes large = encode(ycc(), 64, 48, 5);
    const Bytes small = encode(grey(), 13, 7, 6);
    const Bytes per_component = encode(with(ycc(), [](EncodeOptions& o) { o.scan_per_component = true; }), 41, 27, 7);
    JpegImage image;
    // 9216 bytes is exactly what the largest picture needs, so no decode in the loop has a reason
    // to allocate.
    image.pixels.assign(64 * 48 * 3, 0xA5);
    const uint8_t* buffer = image.pixels.data();
    // The order shrinks the picture, grows it along the whole-plane path, and returns to full
    // size, where a buffer that had given up its capacity would have to move.
    for (const Bytes* file : {&large, &small, &per_component, &large}) {
        auto fresh = decode_jpeg(*file);
        ASSERT_TRUE(fresh) << fresh.error().chain();
        auto done = decode_jpeg_into(*file, image);
        ASSERT_TRUE(done) << done.error().chain();
        EXPECT_EQ(image.width, fresh->width);
        EXPECT_EQ(image.height, fresh->height);
        EXPECT_EQ(image.pixels, fresh->pixels);
        EXPECT_EQ(image.pixels.data(), buffer) << "the buffer was replaced";
        // Overwrites the finished picture so that a sample the next decode fails to write shows up
        // as 5A.
        std::fill(image.pixels.begin(), image.pixels.end(), uint8_t(0x5A));
    }
    auto failed = decode_jpeg_into(cat({kSoi, kEoi}), image);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().chain(), "no frame");
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_TRUE(image.pixels.empty());
    // The failed decode empties the picture but must keep the capacity for the next one.
    EXPECT_GE(image.pixels.capacity(), 64u * 48 * 3);
}

// A frame header that declares millions of blocks over a few hundred bytes of data (the
// blocks past the data's end would decode from zero bits): the decode fails at once, in
// time the file's size bounds, not the frame's. The file is a seed of the fuzz corpus
// (fuzz_jpeg/huge_frame_short_data.jpg).
TEST(Jpeg, AHugeFrameOverShortDataFailsAtOnce) {
    Bytes file = encode(grey(60), 32, 24, 3);
    size_t at = 2;
    while (at + 8 < file.size() && file[at + 1] != 0xC0) at += 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
    ASSERT_EQ(file[at + 1], 0xC0);
    // These dimensions must stay within the pixel limit; otherwise the header would be refused as
    // "unsupported JPEG frame" and the length check would not be reached.
    const uint16_t width = 10877, height = 4104;
    // Height sits at offset 5 from the marker's FF and width at offset 7, high byte first: 4104 is
    // written as 10 08 and 10877 as 2A 7D.
    file[at + 5] = uint8_t(height >> 8), file[at + 6] = uint8_t(height);
    file[at + 7] = uint8_t(width >> 8), file[at + 8] = uint8_t(width);
    ASSERT_LT(file.size(), 1024u);
    const auto started = std::chrono::steady_clock::now();
    auto img = decode_jpeg(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().chain(), "truncated JPEG");
    // Decoding its 701 k blocks took a second here (a minute under the sanitizers).
    EXPECT_LT(seconds, 0.25);
}

// Blocks past the end of the data decode from zero bits up to a block's worth of them
// (2048 bits: here 1024 blocks of two); one more is a cut-short file. A comment after
// the scan leaves the file long enough to code every block.
TEST(Jpeg, ZeroBitsPastTheDataStopAfterABlocksWorth) {
    for (const auto& [blocks, decodes] : {std::pair{1024, true}, std::pair{1025, false}}) {
        // The scan has no data bytes, so every bit read is a zero past its end. 1025 blocks need
        // 2050 bits, or 257 bytes, and the 300-byte comment keeps the file longer than that, so
        // the refusal has to come from the count of zero bits.
        const Bytes file = cat({kSoi, dqt(0, 8), sof(uint16_t(8 * blocks), 8, {{1, 0x11, 0}}), small_tables(),
                                sos({{1, 0x00}}), segment(0xFE, Bytes(300, 'c')), kEoi});
        auto img = decode_jpeg(file);
        ASSERT_EQ(bool(img), decodes) << blocks << " blocks";
        if (decodes) {
            EXPECT_EQ(img->pixels.front(), 128);
            EXPECT_EQ(img->pixels.back(), 128);
        } else {
            EXPECT_EQ(img.error().chain(), "truncated JPEG");
        }
    }
}

// The two SOI bytes are enough for a yes, even though decoding such a file fails with "marker
// expected".
TEST(Jpeg, IsJpeg) {
    EXPECT_TRUE(is_jpeg(kSoi));
    EXPECT_FALSE(is_jpeg(Bytes{0xFF}));
    EXPECT_FALSE(is_jpeg(Bytes{0xFF, 0xD9}));
}

TEST(Jpeg, ErrorTexts) {
    // A valid one-block frame and a full set of tables, shared by the cases below so that each of
    // those files breaks in just one place.
    const Bytes frame = sof(8, 8, {{1, 0x11, 0}});
    const Bytes tables = cat({dqt(0, 1), small_tables()});
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    // Each file is sound up to the fault its name gives. In "corrupt code" the data starts with
    // 11, while the DC codes are 0 and 10. In "16-bit DQT too short" the payload has 100 bytes
    // where 1 + 64 * 2 = 129 are needed. "DHT over-full" asks for three codes of one bit, and only
    // two exist. The 4000 blocks of "data too short for the frame" need at least 8000 bits, far
    // more than the file holds.
    const Case cases[] = {
        {"empty", {}, "not a JPEG"},
        {"one byte", {0xFF}, "not a JPEG"},
        {"no SOI", {0xFF, 0xD9, 0xFF, 0xD9}, "not a JPEG"},
        {"SOI alone", kSoi, "marker expected"},
        {"no FF", cat({kSoi, {0x00, 0xD9}}), "marker expected"},
        {"ends without EOI", cat({kSoi, segment(0xFE, {1, 2})}), "marker expected"},
        {"final FF", cat({kSoi, {0xFF}}), "truncated JPEG"},
        {"short length", cat({kSoi, {0xFF, 0xFE, 0x00}}), "truncated JPEG"},
        {"length below 2", cat({kSoi, {0xFF, 0xFE, 0x00, 0x01}, kEoi}), "truncated JPEG"},
        {"body past end", cat({kSoi, {0xFF, 0xFE, 0x00, 0x10, 1, 2}}), "truncated JPEG"},
        {"12-bit", cat({kSoi, segment(0xC0, {12, 0, 8, 0, 8, 1, 1, 0x11, 0})}), "not an 8-bit JPEG"},
        {"short frame", cat({kSoi, segment(0xC1, {8, 0, 8, 0, 8})}), "not an 8-bit JPEG"},
        {"width 0", cat({kSoi, sof(0, 8, {{1, 0x11, 0}})}), "unsupported JPEG frame"},
        {"height 0", cat({kSoi, sof(8, 0, {{1, 0x11, 0}})}), "unsupported JPEG frame"},
        {"two components", cat({kSoi, sof(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}})}), "unsupported JPEG frame"},
        {"components cut", cat({kSoi, segment(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11})}),
         "unsupported JPEG frame"},
        {"too many pixels", cat({kSoi, sof(65535, 65535, {{1, 0x11, 0}})}), "unsupported JPEG frame"},
        {"2x1 sampling", cat({kSoi, sof(8, 8, {{1, 0x21, 0}})}), "subsampled JPEG"},
        {"quant slot 4", cat({kSoi, sof(8, 8, {{1, 0x11, 4}})}), "subsampled JPEG"},
        {"SOF3", cat({kSoi, sof(8, 8, {{1, 0x11, 0}}, 0xC3)}), "not a baseline JPEG (SOF3)"},
        {"SOF15", cat({kSoi, sof(8, 8, {{1, 0x11, 0}}, 0xCF)}), "not a baseline JPEG (SOF15)"},
        {"DQT slot 4", cat({kSoi, dqt(4, 1)}), "bad DQT"},
        {"DQT too short", cat({kSoi, segment(0xDB, Bytes(64, 0))}), "bad DQT"},
        {"16-bit DQT too short", cat({kSoi, segment(0xDB, [] { Bytes p(100, 0); p[0] = 0x10; return p; }())}),
         "bad DQT"},
        {"DHT class 2", cat({kSoi, dht(0x20, {{1, 0}})}), "bad DHT"},
        {"DHT slot 4", cat({kSoi, dht(0x04, {{1, 0}})}), "bad DHT"},
        {"DHT counts past payload", cat({kSoi, segment(0xC4, [] { Bytes p(18, 0); p[1] = 5; return p; }())}),
         "bad DHT"},
        {"DHT over-full", cat({kSoi, dht(0x00, {{1, 0}, {1, 1}, {1, 2}})}), "bad DHT"},
        {"DRI short", cat({kSoi, segment(0xDD, {0})}), "bad DRI"},
        {"SOS short", cat({kSoi, frame, segment(0xDA, {2, 1, 0, 2})}), "bad SOS"},
        {"SOS empty", cat({kSoi, frame, segment(0xDA, {})}), "bad SOS"},
        {"scan before frame", cat({kSoi, tables, sos({{1, 0}})}), "scan before frame"},
        {"scan of no component", cat({kSoi, frame, tables, sos({{9, 0}})}), "scan of no component"},
        {"missing DC", cat({kSoi, frame, sos({{1, 0x00}}), Bytes(2, 0), kEoi}), "missing DC table"},
        {"missing AC", cat({kSoi, frame, dht(0x00, {{1, 0}}), sos({{1, 0x00}}), Bytes(2, 0), kEoi}),
         "missing AC table"},
        {"corrupt code", cat({kSoi, frame, tables, sos({{1, 0x00}}), {0xFE, 0xFE}, kEoi}), "corrupt Huffman code"},
        {"DC category 17", cat({kSoi, frame, dht(0x00, {{1, 17}}), dht(0x10, {{1, 0}}), sos({{1, 0x00}}), {0}, kEoi}),
         "corrupt Huffman code"},
        {"no frame", cat({kSoi, tables, kEoi}), "no frame"},
        {"no scan", cat({kSoi, frame, tables, kEoi}), "no scan"},
        {"data too short for the frame", cat({kSoi, sof(8 * 4000, 8, {{1, 0x11, 0}}), tables, sos({{1, 0x00}}), kEoi}),
         "truncated JPEG"},
        {"second frame", cat({kSoi, frame, frame, kEoi}), "second JPEG frame"},
        {"selector 4", cat({kSoi, frame, tables, sos({{1, 0x04}})}), "bad Huffman table selector"},
        {"selector 0x40", cat({kSoi, frame, tables, sos({{1, 0x40}})}), "bad Huffman table selector"},
    };
    for (const Case& c : cases) {
        auto r = decode_jpeg(c.file);
        ASSERT_FALSE(r) << c.name;
        // The exact text is compared, so rewording a message in the decoder means changing this
        // table as well.
        EXPECT_EQ(r.error().chain(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace jpeg_test
}  // namespace ostrel::format
