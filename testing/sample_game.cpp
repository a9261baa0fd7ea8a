#include "testing/sample_game.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>


#include "base/ascii.hpp"
#include "fx/particles.hpp"
#include "testing/archive_writer.hpp"
#include "testing/bc_writer.hpp"
#include "testing/bffnt_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/byte_writer.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/fixtures.hpp"
#include "testing/jpeg_encoder.hpp"
#include "testing/movie_fixture.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/png_encoder.hpp"
#include "testing/sample_orvain_drawn_pages.hpp"
#include "testing/sample_orvain_game_parts.hpp"
#include "testing/sample_orvain_help_parts.hpp"
#include "testing/sample_orvain_messages.hpp"
#include "testing/sample_orvain_story_parts.hpp"
#include "testing/sample_orvain_archive_parts.hpp"
#include "testing/sample_orvain_story.hpp"
#include "testing/sample_orvain_title_parts.hpp"
#include "testing/opus_container_writer.hpp"
#include "testing/sample_game_stage.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_story.hpp"
#include "testing/sample_story_flowchart.hpp"
#include "testing/sample_story_conf_parts.hpp"
#include "testing/sample_story_media.hpp"
#include "testing/sample_story_movie.hpp"
#include "testing/sample_story_messages.hpp"
#include "testing/sample_ui_parts.hpp"
#include "testing/scene_script_writer.hpp"
#include "testing/scene_table_writer.hpp"
#include "testing/script_text_writer.hpp"
#include "testing/sample_system_sounds.hpp"
#include "testing/sound_archive_writer.hpp"
#include "testing/title_tables_writer.hpp"

namespace ostrel::testing {

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of w x h RGBA pixels: a diagonal gradient tinted by `tint`.
Bytes gradient(uint32_t w, uint32_t h, uint32_t tint) {
    Bytes px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = uint8_t((x * 255 / std::max(w - 1, 1u) + tint) & 0xFF);
            p[1] = uint8_t((y * 255 / std::max(h - 1, 1u) + tint * 3) & 0xFF);
            p[2] = uint8_t((tint * 40) & 0xFF);
            p[3] = 255;
        }
    return px;
}

Bytes rgba_bntx(const std::string& name, uint32_t w, uint32_t h, uint32_t tint) {
    return write_bntx({BntxWriterTexture{name, format::BntxFormat::Rgba8Srgb, w, h, 1, gradient(w, h, tint), true}});
}

Bytes bc1_bntx(const std::string& name, uint32_t w, uint32_t h) {
    Bytes data;
    Indices16 indices{};
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 4);
    for (uint32_t by = 0; by < h / 4; ++by)
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
            const auto block = bc1_block(rgb565(31, bx * 8 % 64, by * 4 % 32), rgb565(0, 10, 31), indices);
            data.insert(data.end(), block.begin(), block.end());
        }
    return write_bntx({BntxWriterTexture{name, format::BntxFormat::Bc1Srgb, w, h, 1, data, true}});
}

// A baseline JPEG of an RGBA picture (alpha dropped).
Bytes encode_jpeg(uint32_t w, uint32_t h, const Bytes& rgba) {
    Bytes rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return encode_baseline_jpeg(w, h, rgb);
}

// The system messages: message n reads "M<n>" in every language.
constexpr size_t kSystemMessages = 1499;
std::vector<std::string> system_messages_in_engine_order() {
    std::vector<std::string> strings;
    strings.reserve(kSystemMessages);
    for (size_t n = 0; n < kSystemMessages; ++n) strings.push_back(fmt::format("M{}", n));
    return strings;
}
// The first title's files hold the last message at place 217 and messages 217 and on
// one place later; the asset store puts them back in order.
std::vector<std::string> in_file_order(std::vector<std::string> strings, unsigned variant) {
    if (variant != 2) std::rotate(strings.begin() + 217, strings.end() - 1, strings.end());
    return strings;
}

}  // namespace

Bytes write_system_messages(const std::vector<std::vector<std::string>>& languages) {
    const size_t n = languages.size();
    const size_t count = languages.empty() ? 0 : languages[0].size();
    size_t size = 16 + 8 * n + 8 * n * count;
    for (const auto& strings : languages)
        for (const auto& s : strings) size += s.size() + 1;
    Bytes out(size);
    ByteWriter w(out);
    w.u32_at(0, uint32_t(n));
    w.u32_at(4, uint32_t(count));
    size_t table = 16 + 8 * n;
    size_t text = table + 8 * n * count;
    for (size_t l = 0; l < n; ++l) {
        w.u64_at(16 + 8 * l, table);
        for (size_t k = 0; k < count; ++k) {
            w.u64_at(table + 8 * k, text);
            std::memcpy(&out[text], languages[l][k].data(), languages[l][k].size());
            text += languages[l][k].size() + 1;
        }
        table += 8 * count;
    }
    return out;
}

namespace {

// The second title's gallery pictures: rows at the end of the image table (their seen
// bits) and solid entries of the HD archive, where the gallery looks for them.
// The playable sample's pictures are drawn, at this size.
constexpr uint32_t kOrvainCgStoryW = 640, kOrvainCgStoryH = 360;

void add_orvain_cg_picture_rows(std::vector<BundleImage>& images, bool story) {
    const float w = float(story ? kOrvainCgStoryW : kOrvainCgSamplePictureTexels),
                h = float(story ? kOrvainCgStoryH : kOrvainCgSamplePictureTexels);
    for (const OrvainCgSamplePicture& p : kOrvainCgSamplePictures)
        images.push_back({p.name, w, h, w / 2, h / 2, 0, 0, 0, 0});
}

void add_orvain_cg_picture_entries(std::vector<ArchiveWriterEntry>& hd, bool story) {
    const uint32_t texels = kOrvainCgSamplePictureTexels;
    for (size_t k = 0; k < kOrvainCgSamplePictures.size(); ++k) {
        const OrvainCgSamplePicture& p = kOrvainCgSamplePictures[k];
        BntxWriterTexture texture{p.name, format::BntxFormat::Rgba8, texels, texels, 1, {}, false};
        if (story) {
            Canvas c = orvain_cg_story_picture(k, kOrvainCgStoryW, kOrvainCgStoryH);
            texture.width = c.w, texture.height = c.h, texture.data = std::move(c.px);
        } else {
            texture.data.resize(size_t(texels) * texels * 4);
            for (size_t i = 0; i < texture.data.size(); i += 4)
                std::copy(p.colour.begin(), p.colour.end(), texture.data.begin() + ptrdiff_t(i));
        }
        hd.push_back({std::string(p.name) + ".bntx", write_bntx({texture})});
    }
}

// The control-help labels' rectangles, `per_language` for each language: numbered ones,
// or for the story the first labels' cells of the drawn label sheet.
Bytes controller_help(uint32_t languages, int16_t per_language, bool story) {
    static constexpr uint16_t kDrawn[3][4] = {{8, 8, 56, 36}, {64, 8, 112, 36}, {120, 8, 168, 36}};
    Bytes out(8 + 8 * size_t(per_language) * languages);
    out[0] = uint8_t(per_language);
    out[1] = uint8_t(uint16_t(per_language) >> 8);
    for (size_t i = 0; i < size_t(per_language) * languages; ++i)
        for (int v = 0; v < 4; ++v) {
            const size_t label = i % size_t(per_language);
            const uint16_t value =
                story && label < 3 ? kDrawn[label][v] : uint16_t(i * 16 + size_t(v) * 4);
            out[8 + 8 * i + size_t(v) * 2] = uint8_t(value);
            out[8 + 8 * i + size_t(v) * 2 + 1] = uint8_t(value >> 8);
        }
    return out;
}

// The controller-help table of drawn label sheets: each language's rectangles, all
// languages the same count.
Bytes controller_help_table(const std::vector<std::vector<std::array<uint16_t, 4>>>& languages) {
    const size_t per_language = languages.empty() ? 0 : languages[0].size();
    Bytes out(8);
    out[0] = uint8_t(per_language);
    out[1] = uint8_t(per_language >> 8);
    for (const auto& rects : languages)
        for (const auto& r : rects)
            for (const uint16_t v : r) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    return out;
}

// Border shapes: alpha rises from the left edge to the centre of the middle row. With
// the rule images, the twelve gradations follow the two shapes; without them the second
// title's set runs to index 4 (its part 242) in square shapes.
// The second title's part 4 is the music room's light beam: the room stretches a row of
// it (texels 0..255 of row 127) over the screen's height, so with `beam` it is a soft
// pale band, faint at its middle and clear at its edges.
Bytes border_parts(unsigned variant, bool rule_images, bool beam) {
    std::vector<BntxWriterTexture> textures;
    const auto add = [&](const std::string& name, uint32_t w, uint32_t h) {
        Bytes px(size_t(w) * h * 4, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) px[(size_t(y) * w + x) * 4 + 3] = uint8_t(std::min(x * 16u, 255u));
        textures.push_back({name, format::BntxFormat::Rgba8, w, h, 1, px, true});
    };
    for (uint32_t i = 0; i < 2; ++i) add(fmt::format("border{}", i), 16 << i, 16 << i);
    if (rule_images)
        for (const std::string& name : fx::rule_image_names()) add(name, 8, 8);
    else if (variant == 2)
        for (uint32_t i = 2; i <= 4; ++i) add(fmt::format("border{}", i), 16, 16);
    if (beam && textures.size() > 4) {
        constexpr uint32_t kBeamW = 256, kBeamH = 256;
        Bytes row(kBeamW * 4);
        for (uint32_t x = 0; x < kBeamW; ++x) {
            const double d = (double(x) - 127.5) / 48.0;
            const uint8_t px[4] = {205, 230, 255, uint8_t(std::lround(70.0 * std::exp(-d * d)))};
            std::memcpy(&row[x * 4], px, 4);
        }
        Bytes px;
        px.reserve(row.size() * kBeamH);
        for (uint32_t y = 0; y < kBeamH; ++y) px.insert(px.end(), row.begin(), row.end());
        textures[4] = {"border4", format::BntxFormat::Rgba8, kBeamW, kBeamH, 1, std::move(px), false};
    }
    return write_bntx(textures);
}

// Variables, conditions, indexed and plain jumps, a timed wait, a staff sequence and a
// counted loop, ending with END_. Every branch a faulty interpreter could take sets
// F199.
std::string control_flow_script() {
    SceneScriptWriter s;
    s.label("FLOW_START");
    s.command("WKST", {"F100", "0", "5"});
    s.command("WKAD", {"F100", "3"});
    s.command("WKOR", {"F100", "16"});
    s.command("IF__", {"F100", "eq", "24", "FLOW_BAD"});
    s.command("GOTS", {"F101", "FLOW_A", "FLOW_B"});
    s.label("FLOW_B");
    s.command("WKST", {"F199", "0", "1"});
    s.label("FLOW_A");
    s.command("WKST", {"F102", "0", "F100"});
    s.command("WTTM", {"1000"});
    s.command("XSTP");
    s.command("WKST", {"F103", "0", "F36"});
    s.command("XRSM");
    s.label("FLOW_LOOP");
    s.command("WKAD", {"F104", "1"});
    s.command("IF__", {"F104", "ge", "3", "FLOW_LOOP"});
    s.command("GOTO", {"FLOW_END"});
    s.label("FLOW_BAD");
    s.command("WKST", {"F199", "0", "1"});
    s.label("FLOW_END");
    s.command("END_");
    return s.text();
}

// Commands that never wait: a counter and a jump back, forever.
std::string busy_script() {
    SceneScriptWriter s;
    s.label("BUSY_LOOP");
    s.command("WKAD", {"F110", "1"});
    s.command("IF__", {"F110", "ne", "0", "BUSY_LOOP"});
    s.command("GOTO", {"BUSY_LOOP"});
    return s.text();
}

Bytes part_set(const std::vector<std::string>& names, uint32_t tint) {
    std::vector<BntxWriterTexture> textures;
    for (size_t i = 0; i < names.size(); ++i)
        textures.push_back(
            {names[i], format::BntxFormat::Rgba8, 8, 8, 1, gradient(8, 8, tint + uint32_t(i)), false});
    return write_bntx(textures);
}

// A backlog part of the second title's status set: one solid colour; the background
// (part 70) is larger, so that it shows beside every other part of the page.
BntxWriterTexture backlog_part(uint32_t id) {
    const uint32_t size = id == kBacklogBackgroundPart ? 64 : 8;
    const auto c = sample_backlog_part_colour(id);
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (size_t p = 0; p < pixels.size(); p += 4) std::copy(c.begin(), c.end(), pixels.begin() + ptrdiff_t(p));
    return {sample_backlog_part_name(id), format::BntxFormat::Rgba8, size, size, 1, std::move(pixels), false};
}

// The message window's parts; the second title's set also carries its pages' parts up to
// the controller-help bar's icon sheet (index 26) and label sheet (index 27), which are
// drawn by cell and so have their full size.
// The story's set has the ordinary pages' click icons (parts 2 and 3) as drawn sheets;
// `help` holds the second title's drawn help sheets (icons, labels) where it has them.
// The second title's story draws the frame of its unstyled window 0: part 59 at index 9,
// or part 62 at index 12 in the English set.
// The second title's story window: style 3 of its window styles, drawn with part 85.
constexpr uint16_t kFramedWindowStyle = 3, kFramedWindowPart = 85;
constexpr size_t kFramedWindowIndex = kFramedWindowPart - kDispPartIdOffset;
// The second title's choice rows cut their buttons from the eighth part.
constexpr uint32_t kOrvainChoiceButtonIndex = 7;

// `fonts` (the playable second title's) draws its pages' status parts: the configuration's
// ground (index 1) and the backlog's parts.
Bytes disp_part_set(unsigned variant, bool story, const std::string& code, std::vector<BntxWriterTexture> help = {},
                    LabelFonts* fonts = nullptr) {
    const bool english = code == "en";
    std::vector<BntxWriterTexture> textures;
    const std::string_view window[] = {"window", "name_box", "click_icon"};
    for (size_t i = 0; i < std::size(window); ++i)
        textures.push_back(
            {std::string(window[i]), format::BntxFormat::Rgba8, 8, 8, 1, gradient(8, 8, 40 + uint32_t(i)), false});
    if (story && variant != 2) {
        textures[2] = click_icon_sheet("click_icon");
        textures.push_back(click_icon_sheet("click_page"));
        // The unstyled windows' frames: styles 0 to 2 at 8 to 10, the multi-language
        // edition's English ones at 11 to 13; the story uses style 0.
        while (textures.size() < 14) {
            const size_t i = textures.size();
            if (i == 8 || i == 11)
                textures.push_back(page_window_sheet(fmt::format("window_page_{:02}", i)));
            else
                textures.push_back({fmt::format("disp_{:02}", i), format::BntxFormat::Rgba8, 8, 8, 1,
                                    std::vector<uint8_t>(8 * 8 * 4, 0), false});
        }
    }
    if (variant == 2) {
        if (story) textures[2] = orvain_click_icon_sheet("click_icon", false);
        if (fonts) textures[1] = orvain_conf_story_ground();
        for (uint32_t i = 3; i < 26; ++i) {
            const uint32_t id = i + kDispPartIdOffset;
            if (story && i == 3) {  // the click-wait icon's other look
                textures.push_back(orvain_click_icon_sheet("click_icon_alt", true));
                continue;
            }
            if (story && i == kOrvainChoiceButtonIndex) {
                textures.push_back(orvain_choice_button_sheet("choice_buttons"));
                continue;
            }
            if (id >= kFirstBacklogPart && id <= kLastBacklogPart) {
                auto drawn = fonts ? orvain_backlog_story_part(id, code, *fonts) : std::nullopt;
                textures.push_back(drawn ? std::move(*drawn) : backlog_part(id));
                continue;
            }
            if (story && i == (english ? 12u : 9u)) {
                textures.push_back(page_window_sheet(fmt::format("window_page_{:02}", i), 40));
                continue;
            }
            textures.push_back({fmt::format("disp_{:02}", i), format::BntxFormat::Rgba8, 8, 8, 1,
                                gradient(8, 8, 40 + i), false});
        }
        if (help.empty()) {
            textures.push_back({"conthelp_icon", format::BntxFormat::Rgba8, 336, 192, 1, gradient(336, 192, 70), false});
            textures.push_back({"conthelp_text", format::BntxFormat::Rgba8, 512, 256, 1, gradient(512, 256, 71), false});
        }
        for (BntxWriterTexture& t : help) textures.push_back(std::move(t));
        if (story) {
            // The story's framed window style draws part 85; the rows before it are clear.
            if (textures.size() > kFramedWindowIndex) throw std::runtime_error("the framed window's row is taken");
            while (textures.size() < kFramedWindowIndex)
                textures.push_back({fmt::format("disp_{:02}", textures.size()), format::BntxFormat::Rgba8, 8, 8, 1,
                                    std::vector<uint8_t>(8 * 8 * 4, 0), false});
            textures.push_back(framed_window_sheet("window_framed"));
        }
    }
    return write_bntx(textures);
}

// The console's bitmap font: the space (no ink) and '!' (glyphs 0 and 1; the width table
// is indexed by glyph, not by code). A cell's top lies 38.5 texels above the baseline at
// size 40, so the cells are 44 high and the mark stands on row 38. The sheet is stored
// bottom row first.
BffntWriterFont console_font() {
    BffntWriterFont font;
    font.cell_width = 24, font.cell_height = 44;
    BntxWriterTexture sheet{"sheet", format::BntxFormat::R8, 64, 48, 1, std::vector<uint8_t>(64 * 48, 0), false};
    const auto ink = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) sheet.data[size_t(sheet.height - 1 - y) * sheet.width + x] = 255;
    };
    // Glyph 1's cell starts at (26, 1): its 5 inked columns, drawn 3 right of the pen.
    ink(26, 1 + 10, 31, 1 + 31);
    ink(26, 1 + 34, 31, 1 + 39);
    font.sheet = write_bntx({std::move(sheet)});
    font.widths = {{0, 1, {{0, 0, 12}, {3, 5, 12}}}};
    font.maps = {{0x20, 0x21, 0, 0, {}, {}}};
    return font;
}

// One 8x8 texture per name, each a solid colour of its own counted from `colour`; then
// the screens' parts of the set (sample_ui_parts.hpp).
Bytes solid_part_set(const std::vector<std::string>& names, uint32_t& colour,
                     std::vector<BntxWriterTexture> screen_parts = {}) {
    std::vector<BntxWriterTexture> textures;
    for (const auto& name : names) {
        const uint32_t c = colour++;
        std::vector<uint8_t> pixels(8 * 8 * 4);
        for (size_t p = 0; p < pixels.size(); p += 4) {
            pixels[p] = uint8_t(c * 37), pixels[p + 1] = uint8_t(c * 101), pixels[p + 2] = uint8_t(c * 11 + 7);
            pixels[p + 3] = 255;
        }
        textures.push_back({name, format::BntxFormat::Rgba8, 8, 8, 1, std::move(pixels), false});
    }
    for (auto& t : screen_parts) textures.push_back(std::move(t));
    return write_bntx(textures);
}

std::vector<int16_t> tone(double frequency, size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::lround(8000.0 * std::sin(6.283185307179586 * frequency * double(i) / 32000.0)));
    return out;
}

Bytes opus_stream(double frequency) {
    OpusContainerParams params;
    params.rate = 48000;
    params.channels = 2;
    params.bitrate = 24000;
    const size_t frames = 48000 / 5;
    params.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        params.samples[2 * i] = params.samples[2 * i + 1] =
            float(0.25 * std::sin(6.283185307179586 * frequency * double(i) / 48000.0));
    return write_opus_container(params).bytes;
}

// ---- music, a sound effect and a movie, played by one scene

void add_sound_movie_facts(SampleGameFacts& facts) {
    facts.sound_movie_scene = facts.scene_names.size();
    facts.scene_names.push_back("MOVI");
    // Movie 7 has the same file in every language and a short fade.
    facts.movie_number = 7;
    facts.movie_file = "phaseout";
    // The stream items follow the three wave sounds: bgm01 is item 3, MPLY's id 4.
    facts.music_id = 4;
    facts.sound_effect = "se01";
    facts.stream_sounds.push_back("se01");
}

std::string sound_movie_script(const SampleGameFacts& facts) {
    SceneScriptWriter s;
    s.command("MPLY", {std::to_string(facts.music_id)});
    s.command("SEPL", {"0", "0", facts.sound_effect});
    s.command("VPL2", {"voice01"});
    s.command("TOMP", {std::to_string(facts.movie_number)});
    s.command("TOMW");
    s.command("WKST", {"F120", "0", "1"});
    s.command("END_");
    return s.text();
}

// Adds a line to the script text, `ja` in Japanese (language 0) and `other` in every other
// language, and returns the message text that refers to it.
std::string script_text_line(std::vector<std::vector<std::string>>& lines, const std::string& ja,
                             const std::string& other) {
    const size_t id = lines[0].size();
    for (size_t l = 0; l < lines.size(); ++l) lines[l].push_back(l == 0 ? ja : other);
    return fmt::format("${}", id);
}

// ---- the message scene: Japanese and English lines with ruby, a line cut at "@n", line
// mode with a line ending in "@k" and text appended to it, the click icon's kind and a
// styled (bubble) window. The texts come from the script text, so a language change
// shows the same lines in the other language.
std::string message_scene_script(std::vector<std::vector<std::string>>& lines) {
    const auto text = [&](const std::string& ja, const std::string& other) {
        return script_text_line(lines, ja, other);
    };
    const auto id = [](size_t n) { return fmt::format("M{:04}", n); };
    SceneScriptWriter s;
    s.label("MSG_START");
    // Ordinary pages first (a start at a scene turns the line mode on).
    s.command("WKST", {"F822", "0", "0"});
    s.message(id(0), text("ようこそ、\x01星空\x02\x03ほしぞら\x04の町へ。",
                          "Welcome to the town under the \x01starry sky\x02\x03stars\x04."));
    s.message(id(1), text("風が吹いている。", "The wind is blowing.") + "@n");
    s.message(id(2), text("そして、夜が明けた。", "And then the night was over."));
    s.command("WKST", {"F822", "0", "1"});
    s.command("WKST", {"F823", "0", "1"});
    s.message(id(3), text("一行目の台詞。", "The first line of the talk.") + "@k");
    s.command("WKST", {"F823", "0", "2"});
    s.message(id(4), text("二行目の台詞、", "The second line, "));
    s.command("MSAD", {text("そして続き。", "and what follows.")});
    s.command("WNTY", {"1"});
    s.command("WKST", {"F823", "0", "1"});
    s.command("WKST", {"F1105", "0", "9"});
    s.message(id(5), text("吹き出しの中の言葉。", "Words inside a bubble."));
    s.command("WKST", {"F1105", "0", "0"});
    s.command("WKST", {"F822", "0", "0"});
    s.command("CLO4", {"200"});
    s.command("CLO6", {"200"});
    s.message(id(6), text("メッセージの終わり。", "The end of the messages."));
    s.command("END_");
    return s.text();
}

// ---- the demo scene: what the engine shows and plays without input, paced by timed
// waits. Music starts, a background and a picture fade in, a Japanese line with ruby and
// an English line each stay a while, the picture moves with a sound effect, and the music
// fades out before the end. Its lines end in "@n", so they wait for their text, not for a
// click.
std::string demo_scene_script(std::vector<std::vector<std::string>>& lines, const SampleGameFacts& facts) {
    SceneScriptWriter s;
    s.label("DEMO_START");
    s.command("WKST", {"F822", "0", "0"});  // ordinary pages, not line mode
    s.command("MPLY", {std::to_string(facts.music_id)});
    s.command("STCH", {"1", "STAGE_BLUE"});
    s.command("FADS", {"0", "1000"});
    s.command("STCH", {"2", "STAGE_RED", "120", "80"});
    s.command("FADS", {"0", "600"});
    s.message("DEMO0", script_text_line(lines, "\x01星空\x02\x03ほしぞら\x04の下で、物語が始まる。",
                                        "Under the \x01starry sky\x02\x03stars\x04, a story begins.") +
                           "@n");
    s.command("WTTM", {"2500"});
    s.message("DEMO1", script_text_line(lines, "This line is in English.", "This line is in English.") + "@n");
    s.command("WTTM", {"2500"});
    s.command("STCL", {"0", "2", "", "", "360", "120", "1500"});
    s.command("SEPL", {"0", "0", facts.sound_effect});
    s.command("WTTM", {"2000"});
    s.command("MFAD", {"`001:1000"});
    s.command("WTTM", {"1000"});
    s.command("END_");
    return s.text();
}

// The movie: one second of two colours with a 440 Hz tone, at its script number's file
// (and the second title's four openings and logo, and the first title's prologue of the movie
// list).
void add_sound_movie_files(const std::filesystem::path& dir, const SampleGameFacts& facts,
                           SoundArchiveParams& sounds) {
    sounds.streams = {{"STRM_BGM01", "stream/bgm01.opus", std::nullopt, 127},
                      {"STRM_SE01", "stream/se01.opus", std::nullopt, 127}};
    write_file(dir / "stream" / "se01.opus", opus_stream(880));
    // Encoded once per process: many tests write sample games.
    static const Bytes movie = [] {
        MovieFixtureSpec spec;
        spec.frames = 30;
        spec.colours = {{200, 30, 30}, {30, 30, 200}};
        return encode_fixture_movie(spec);
    }();
    write_file(dir / "movie" / (facts.movie_file + ".mp4"), movie);
    // The movie list's first row: the prologue in the edition's first language.
    if (facts.variant == 0) write_file(dir / "movie" / "prologue.mp4", movie);
    if (facts.variant == 1) write_file(dir / "movie" / "prologue_en.mp4", movie);
    if (facts.variant == 2) {
        for (const char* code : {"ja", "en", "zc", "zt"})
            write_file(dir / "movie" / fmt::format("opening_{}.mp4", code), movie);
        // The second title's logo movie, before its title screen.
        write_file(dir / "movie" / "logo.mp4", movie);
    }
}

std::string variant_archive(unsigned variant, const std::string& base) {
    if (variant == 1) return "w_" + base;
    if (variant == 2 && base == "allpac") return "jallpac";
    return base;
}

std::vector<std::string> language_codes(unsigned variant) {
    if (variant == 0) return {"ja"};
    return {"ja", "en", "zc", "zt"};
}

}  // namespace

std::string_view sample_game_folder_name(unsigned variant) {
    static constexpr std::string_view kNames[] = {"japanese", "overseas", "orvain"};
    return variant < 3 ? kNames[variant] : std::string_view();
}

SampleGameFacts sample_game_facts(unsigned variant) {
    SampleGameFacts facts;
    facts.variant = variant;
    facts.language_count = uint32_t(language_codes(variant).size());
    facts.scene_names = {"S000", "S001", "S002", "FLOW", "BUSY"};
    facts.control_flow_scene = 3;
    facts.busy_scene = 4;
    for (uint64_t index = kFirstNumberedScene; index <= kLastNumberedScene; ++index)
        facts.scene_names.push_back(fmt::format("S{:03}", index));
    facts.message_scene = facts.scene_names.size();
    facts.scene_names.push_back(kMessageSceneName);
    facts.records_scene = facts.scene_names.size();
    facts.scene_names.push_back("RECS");
    if (variant == 2) {
        facts.teatime_scene = facts.scene_names.size();
        facts.scene_names.push_back("TEA");
        facts.backlog_scene = facts.scene_names.size();
        facts.scene_names.push_back("BLOG");
        facts.unlock_scene = facts.scene_names.size();
        facts.scene_names.push_back("UNLK");
    }
    // The first scene's choice and where its options lead.
    facts.choice_options = {"To the next scene", "Stay here"};
    facts.choice_branch_scenes = {1, 2};
    facts.images = {"IMG0001", "IMG0002", "IMG0003", "IMG0004"};
    facts.language_image = "IMG0004";
    facts.system_sound_ids = {sound_item_id(0), sound_item_id(1)};
    facts.stream_sounds = {"voice01", "bgm01"};
    facts.archive_voices = {"voice02"};
    facts.system_messages = system_messages_in_engine_order();
    if (variant == 2) facts.system_messages = orvain_system_messages(facts.system_messages)[0];
    // The stage pictures and their scene.
    facts.stage_scene = facts.scene_names.size();
    facts.scene_names.push_back(kStageSceneName);
    add_sound_movie_facts(facts);
    facts.demo_scene = facts.scene_names.size();
    facts.scene_names.push_back(kDemoSceneName);
    if (variant == 2) add_orvain_story_facts(facts);
    if (variant != 2) {
        facts.archive_scene = facts.scene_names.size();
        facts.scene_names.push_back("ARCH");
    }
    return facts;
}

SampleGameFacts write_sample_game(const std::filesystem::path& dir, unsigned variant,
                                  const SampleGameOptions& options) {
    if (variant > 2) throw std::runtime_error("no such title variant");
    SampleGameFacts facts = sample_game_facts(variant);
    // The second title's archive scenes, after every other named scene.
    if (variant == 2 && options.archive_scenes) {
        facts.archive_scene = facts.scene_names.size();
        facts.scene_names.push_back("ARCH");
        facts.replay_scene = facts.scene_names.size();
        facts.scene_names.push_back("RPLY");
    }
    const auto codes = language_codes(variant);
    std::filesystem::create_directories(dir);

    // Variant markers are the archives' names files themselves.
    // ---- scripts: a message, a click wait, a choice and a jump
    std::vector<std::string> scripts;
    std::vector<std::vector<std::string>> lines(codes.size());
    auto line = [&](const std::string& text) {
        const size_t id = lines[0].size();
        for (size_t l = 0; l < codes.size(); ++l) lines[l].push_back(fmt::format("[{}] {}", codes[l], text));
        return fmt::format("{:05}", id);
    };
    // The second title's scene 0 is the first scene of its story.
    if (variant == 2) {
        scripts.push_back(orvain_story_opening_script(lines));
    } else {
        SceneScriptWriter s;
        s.label("START");
        s.message(line("Welcome to the sample game."), "");
        s.command("WTIN");
        s.command("SELR", {"0", "To the next scene"});
        s.command("SELR", {"1", "Stay here"});
        s.command("SELD", {"F100"});
        // The choice's branch: the second option (F100 = 1) goes to the last scene at
        // once, the first one on to the next scene.
        s.command("IF__", {"F100", "eq", "1", "START_ON"});
        s.command("JUMP", {"102"});
        s.label("START_ON");
        s.command("JUMP", {"101", "NEXT"});
        scripts.push_back(s.text());
    }
    {
        SceneScriptWriter s;
        s.label("NEXT");
        s.message(line("This is the second scene."), "");
        s.command("WTIN");
        s.command("JUMP", {"102"});
        scripts.push_back(s.text());
    }
    {
        SceneScriptWriter s;
        s.message(line("The end."), "");
        s.command("WTIN");
        s.command("END_");
        scripts.push_back(s.text());
    }
    scripts.push_back(control_flow_script());
    scripts.push_back(busy_script());
    // Numbered scenes for starts at a scene index or a label: a click wait before the
    // label "top" and one after it.
    for (uint64_t index = kFirstNumberedScene; index <= kLastNumberedScene; ++index) {
        SceneScriptWriter s;
        s.message(line(fmt::format("Scene {} begins.", index)), "");
        s.label(kSampleLabel);
        s.message(line(fmt::format("Scene {} from its label.", index)), "");
        s.command("END_");
        scripts.push_back(s.text());
    }
    // In the order of the names above; the stage scene is inserted at its place below.
    scripts.push_back(message_scene_script(lines));
    // The records scene: global G variables (kept in the save file's system area), an F
    // variable (kept only in slots), then two messages (passing the first marks it read).
    {
        SceneScriptWriter s;
        s.command("WKST", {"G020", "0", "1234"});
        s.command("WKST", {"G100", "0", "-7"});
        s.command("WKST", {"F100", "0", "5"});
        s.message(line("The records are set."), "");
        s.message(line("The first message is read."), "");
        s.command("END_");
        scripts.push_back(s.text());
    }
    // The second title's tea-time selection: leaving it (row 3) goes on to the message.
    if (facts.teatime_scene != 0) {
        SceneScriptWriter s;
        s.label("TEA");
        s.command("TTCT", {"8"});
        s.message(line("Back from tea."), "");
        s.command("END_");
        scripts.push_back(s.text());
    }
    // The second title's backlog scene: eight lines from the script text, the third
    // voiced, lines 2, 4 and 6 shown in line mode (F823 1) so that they can be jumped to.
    if (facts.backlog_scene != 0) {
        SceneScriptWriter s;
        for (int i = 1; i <= 8; ++i) {
            s.command("WKST", {"F823", "0", i % 2 == 0 && i <= 6 ? "1" : "0"});
            if (i == 3) s.command("VPLY", {"voice01"});
            s.message(fmt::format("M{:04}", 100 + i),
                      script_text_line(lines, fmt::format("履歴の{}行目。", i), fmt::format("Backlog line {}.", i)));
        }
        s.command("END_");
        scripts.push_back(s.text());
    }
    // The second title's unlock scene: every flag that opens the extras' pictures,
    // tracks and archive items, and the story marked as begun (G010), so that a later
    // start shows the title's menu instead of the first start's cards and new game.
    if (facts.unlock_scene != 0) {
        SceneScriptWriter s;
        s.command("WKST", {"G010", "0", "1"});
        s.command("WKST", {"G138", "0", std::to_string(0x7F)});
        s.command("WKST", {"G134", "0", std::to_string(0x302)});
        s.command("WKST", {"G142", "0", std::to_string(0x4000)});
        s.command("END_");
        scripts.push_back(s.text());
    }
    scripts.push_back(sound_movie_script(facts));
    scripts.push_back(demo_scene_script(lines, facts));
    if (variant == 2)
        for (std::string& script : orvain_story_scripts(lines)) scripts.push_back(std::move(script));
    if (facts.archive_scene != 0 && options.story && variant != 2) {
        scripts.push_back(first_title_story_archive_script());
    } else if (facts.archive_scene != 0) {
        SceneScriptWriter s;
        s.message(line("A replayed part of the story."), "");
        s.command(variant == 2 ? "END_" : "WTIN");
        scripts.push_back(s.text());
    }
    if (facts.replay_scene != 0) {
        SceneScriptWriter s;
        s.message(line("A tea-time replayed."), "");
        s.command("END_");
        scripts.push_back(s.text());
    }
    for (size_t i = 0; i < options.extra_scenes; ++i) {
        facts.scene_names.push_back(fmt::format("X{:04}", i));
        SceneScriptWriter s;
        s.message(line(fmt::format("Extra scene {}.", i)), "");
        s.command("WTIN");
        scripts.push_back(s.text());
    }
    // The first title's story: its prologue is scene 0, its other scenes follow every
    // other scene.
    const bool story = options.story && variant != 2;
    std::vector<uint16_t> story_ids;
    if (story) {
        StoryFacts told = first_title_story(lines, codes);
        scripts[0] = told.scenes[0].script;
        facts.story_scenes.push_back(0);
        story_ids.push_back(told.scenes[0].id);
        for (size_t i = 1; i < told.scenes.size(); ++i) {
            facts.story_scenes.push_back(facts.scene_names.size());
            facts.scene_names.push_back(told.scenes[i].name);
            scripts.push_back(told.scenes[i].script);
            story_ids.push_back(told.scenes[i].id);
        }
        facts.story_lines = std::move(told.first_language);
        facts.story_choice_options = std::move(told.choice_options);
        if (variant == 1) append_option_label_lines(lines, codes);
    }
    scripts.insert(scripts.begin() + ptrdiff_t(facts.stage_scene), stage_scene_script());
    write_file(dir / "allscr.mrg", write_allscr(facts.scene_names, scripts));
    write_file(dir / "script_text.mrg", write_script_text(lines));

    // ---- executable tables and title tables
    ExeBundleFixture bundle;
    bundle.build_index = variant;
    bundle.images = {
        {"IMG0001", 640, 362, 320, 181, 0, 0, 0, 0},
        {"IMG0002", 48, 32, 24, 16, 1, 2, 0, 0},
        {"IMG0003", 16, 16, 8, 8, 0, 0, 0, 0},
        {"IMG0004", 16, 16, 8, 8, 0, 0, 2, 0},  // language-dependent
    };
    for (size_t i = 0; i < options.extra_image_names; ++i)
        bundle.images.push_back({fmt::format("EXT{:05}", i), 32, 32, 16, 16, 0, 0, 0, 0});
    if (story) add_story_image_rows(bundle.images);
    add_stage_image_rows(bundle.images, options.large_pictures);
    if (variant == 2) {
        add_orvain_cg_picture_rows(bundle.images, options.story);
        add_orvain_story_image_rows(bundle.images);
    }
    // Scene 0 carries the id a fresh first-title save starts at.
    bundle.scene_ids = {kPrologueSceneId, 101, 102, 103, 104};
    if (facts.archive_scene != 0) {
        bundle.scene_ids.resize(facts.archive_scene + 1, 0);
        bundle.scene_ids[facts.archive_scene] = kArchiveSceneId;
    }
    if (facts.replay_scene != 0) {
        bundle.scene_ids.resize(facts.replay_scene + 1, 0);
        bundle.scene_ids[facts.replay_scene] = kOrvainReplaySceneId;
    }
    for (size_t i = 1; i < facts.story_scenes.size(); ++i) {
        bundle.scene_ids.resize(facts.story_scenes[i] + 1, 0);
        bundle.scene_ids[facts.story_scenes[i]] = story_ids[i];
    }
    if (variant == 2) add_orvain_story_scene_ids(bundle.scene_ids, facts);
    bundle.motion = true;
    // The stories' lines break at words; the tests' games keep the generated tables.
    if (options.story) {
        bundle.line_break_classes = word_line_break_classes();
        bundle.line_break_pairs = word_line_break_pairs();
    }
    const std::string name(sample_game_folder_name(variant));
    write_file(dir / fmt::format("exe_tables_{}.oxt", name), write_exe_bundle(bundle));
    TitleTablesParams tables;
    if (variant != 2) tables.image_name_ids = stage_image_name_ids();
    tables.se_names = fixture_se_names(variant == 2);  // sound effects saved by name
    if (story) tables.flowchart = story_flowchart_tables();
    if (story) tables.music = story_music_tables();
    // The second title's story window: a box across the screen's foot, its text inside.
    if (variant == 2 && options.story)
        tables.window_styles[kFramedWindowStyle] = {40, 315.26f, 1, kFramedWindowPart, 1, 106.67f, 445.9f, 506.67f};
    write_file(dir / fmt::format("title_tables_{}.json", name), write_title_tables(tables));

    // ---- the main image archive: images, then thumbnails at matching rows
    const uint32_t n = facts.language_count;
    std::vector<ArchiveWriterEntry> allpac{
        {"BG_TOP.bntx", rgba_bntx("BG_TOP", 4, 4, 0)},
        {"IMG0001.bntx", bc1_bntx("IMG0001", 32, 32)},
        {"IMG0002.jpg", encode_jpeg(48, 32, gradient(48, 32, 7))},
        {"IMG0003.png", encode_png(16, 16, gradient(16, 16, 11))},
        {"IMG0004.png", encode_png(16, 16 * n, gradient(16, 16 * n, 13))},
        {"THUMSTAND_TOP.bntx", rgba_bntx("THUMSTAND_TOP", 4, 4, 0)},
        {"THUM0001.bntx", rgba_bntx("THUM0001", 8, 8, 1)},
        {"THUM0002.bntx", rgba_bntx("THUM0002", 8, 8, 2)},
        {"THUM0003.bntx", rgba_bntx("THUM0003", 8, 8, 3)},
        {"THUM0004.bntx", rgba_bntx("THUM0004", 8, 8, 4)},
    };
    for (auto& entry : stage_archive_entries(options.large_pictures)) allpac.push_back(std::move(entry));
    if (story)
        for (auto& entry : story_archive_entries()) allpac.push_back(std::move(entry));
    if (variant == 2)
        for (const auto& entry : orvain_story_archive_entries()) allpac.push_back(entry);
    write_archive_files(dir, variant_archive(variant, "allpac"), write_archive(allpac));
    if (variant == 2) {
        // High-definition counterparts at the same rows.
        std::vector<ArchiveWriterEntry> hd(allpac.size());
        for (size_t i = 0; i < hd.size(); ++i) hd[i].name = allpac[i].name;
        hd[1].data = bc1_bntx("IMG0001HD", 48, 48);
        add_orvain_cg_picture_entries(hd, options.story);
        add_orvain_story_hd_pictures(hd);
        write_archive_files(dir, "jallpachd", write_archive(hd));
    } else {
        // The story's flowchart panel shows its nodes' pictures.
        write_archive_files(dir, variant_archive(variant, "allpaccg"),
                            write_archive(story ? story_flowchart_pictures()
                                                : std::vector<ArchiveWriterEntry>{
                                                      {"THUMCG_TOP.bntx", rgba_bntx("THUMCG_TOP", 4, 4, 0)},
                                                      {"THUMCG001.bntx", rgba_bntx("THUMCG001", 8, 8, 5)},
                                                      {"THUMCG002.bntx", rgba_bntx("THUMCG002", 8, 8, 6)}}));
    }

    // ---- the UI archive
    std::vector<std::vector<std::string>> messages(codes.size(), system_messages_in_engine_order());
    if (variant == 2) messages = orvain_system_messages(system_messages_in_engine_order());
    for (size_t l = 0; l < messages.size(); ++l) {
        if (story) apply_first_title_messages(messages[l], codes[l]);
        if (l == 0) facts.system_messages = messages[0];
        messages[l] = in_file_order(std::move(messages[l]), variant);
    }
    // The playable second title draws its pages' parts too.
    const bool drawn_orvain_pages = options.story && variant == 2;
    std::unique_ptr<LabelFonts> label_fonts =
        story || drawn_orvain_pages ? std::make_unique<LabelFonts>(options.font) : nullptr;
    // Its controller-help bar: drawn sheets in each language and their label rectangles.
    std::vector<OrvainHelpSheets> help_sheets;
    std::vector<std::vector<std::array<uint16_t, 4>>> help_rects;
    if (drawn_orvain_pages)
        for (const auto& code : codes) {
            help_sheets.push_back(orvain_help_sheets(code, *label_fonts));
            help_rects.push_back(help_sheets.back().rects);
        }
    std::vector<ArchiveWriterEntry> allui{
        {variant == 1 ? "SYSMES_TEXT_ML.bin" : "SYSMES_TEXT.bin", write_system_messages(messages), true},
        {"CONTHELP_TXT_UV.bin",
         drawn_orvain_pages ? controller_help_table(help_rects) : controller_help(n, 3, options.story)},
        {"TITLE_PARTS_JA.bntx", drawn_orvain_pages ? write_bntx(orvain_story_title_textures("ja", *label_fonts))
                                : variant == 2     ? write_bntx(orvain_title_part_textures())
                                                   : part_set({"logo_ja", "button_ja", "cursor"}, 20),
         drawn_orvain_pages},
    };
    if (options.border_parts)
        allui.push_back({"BORDER_PARTS.bntx", border_parts(variant, options.rule_images, drawn_orvain_pages),
                         drawn_orvain_pages});
    if (options.disp_parts)
        for (size_t l = 0; l < codes.size(); ++l) {
            std::string upper = codes[l];
            for (char& c : upper) c = char(c - 'a' + 'A');
            std::vector<BntxWriterTexture> help;
            if (l < help_sheets.size()) help = {std::move(help_sheets[l].icons), std::move(help_sheets[l].labels)};
            // The story's screen-sized window sheets are stored compressed.
            allui.push_back({fmt::format("DISP_PARTS_{}.bntx", upper),
                             disp_part_set(variant, options.story, codes[l], std::move(help),
                                           drawn_orvain_pages ? label_fonts.get() : nullptr),
                             options.story});
        }
    // The screens' sets: each part one solid colour of its own (the story's labelled).
    uint32_t colour = 1;
    const auto label_parts = [&](std::vector<BntxWriterTexture>& textures, const std::string& code) {
        if (story) label_story_parts(textures, code, *label_fonts);
        if (drawn_orvain_pages) {
            label_orvain_story_parts(textures, code, *label_fonts);
            draw_orvain_archive_parts(textures, code, *label_fonts);
        }
    };
    for (const auto& code : codes) {
        const std::string upper = ascii::upper(code);
        if (drawn_orvain_pages)
            allui.push_back({fmt::format("TEATIME_PARTS_{}.bntx", upper),
                             write_bntx(orvain_teatime_textures(code, *label_fonts)), true});
        std::vector<std::string> conf;
        for (size_t i = 0; i < options.conf_parts; ++i) conf.push_back(fmt::format("conf_{:02}", i));
        // The second title's page draws its set by index: only the parts of
        // sample_ui_parts, and none when the options ask for no set.
        if (variant != 2 && story && conf.size() == 20) {
            // The story's pages and controls are drawn; the screen draws the set's
            // twentieth part, the text languages, by place, so the plain parts before them
            // fill up to it.
            auto controls = story_conf_part_textures(code, *label_fonts);
            conf.resize(conf.size() - controls.size());
            allui.push_back({fmt::format("CONF_PARTS_{}.bntx", upper),
                             solid_part_set(conf, colour, std::move(controls)), true});
        } else if (variant != 2)
            allui.push_back({fmt::format("CONF_PARTS_{}.bntx", upper), solid_part_set(conf, colour), true});
        else if (options.conf_parts > 0) {
            auto textures = sample_ui_part_textures(variant, code, "CONF_PARTS");
            label_parts(textures, code);
            allui.push_back({fmt::format("CONF_PARTS_{}.bntx", upper), solid_part_set({}, colour, std::move(textures)),
                             true});
        }
        const bool second = variant == 2;
        const std::pair<const char*, std::vector<std::string>> sets[] = {
            {"MENU_PARTS", {"menu_bg", "menu_btn"}},
            // The second title's pages draw their sets by index: theirs hold only the
            // parts of sample_ui_parts.
            {"SAVE_PARTS", second ? std::vector<std::string>{} : std::vector<std::string>{"save_tile"}},
            // The second title's set starts with the parts its dialog draws by index.
            {"DIALOG_PARTS", variant == 2 ? std::vector<std::string>{} : std::vector<std::string>{"dialog_btn"}},
            // The second title's set, too, starts with the parts its panel draws by index.
            {"MODEPNL_PARTS", variant == 2 ? std::vector<std::string>{} : std::vector<std::string>{"modepnl_bg"}},
            // Shares "conf_00" with the configuration set: a merge keeps one entry.
            {"GALLERY_PARTS", {"gallery_frame", "conf_00"}},
            {"CG_THUMB_PARTS", {"cg_thumb_all"}},
            {"SOUND_PARTS", {}},
            {"EXTRA_PARTS", {}},
            {"CG_PARTS", {}},
            {"ARCHIVE_PARTS", {}},
            {"ARCHTHUMB_PARTS", {}},
        };
        for (const auto& [set, set_names] : sets) {
            auto screen_parts = sample_ui_part_textures(variant, code, set);
            label_parts(screen_parts, code);
            // The story's gallery shows its first picture's thumbnail, and a frame round the
            // focused one.
            std::vector<std::string> names = set_names;
            if (story && std::string_view(set) == "CG_THUMB_PARTS") {
                names.clear();
                screen_parts.push_back(cg_thumbnail_atlas());
            }
            if (story && std::string_view(set) == "GALLERY_PARTS") screen_parts.push_back(cg_cursor_sheet());
            // The playable second title's menu draws the first seven parts of its set.
            if (drawn_orvain_pages && std::string_view(set) == "MENU_PARTS") {
                names.clear();
                auto menu = orvain_menu_story_textures(code, *label_fonts);
                screen_parts.insert(screen_parts.begin(), std::make_move_iterator(menu.begin()),
                                    std::make_move_iterator(menu.end()));
            }
            // The story's flowchart, which the menu and the extras open.
            if (story && std::string_view(set) == "MENU_PARTS")
                for (auto& part : story_flowchart_parts(code, *label_fonts)) screen_parts.push_back(std::move(part));
            // A set with nothing in it is not written at all.
            if (names.empty() && screen_parts.empty()) continue;
            allui.push_back({fmt::format("{}_{}.bntx", set, upper),
                             solid_part_set(names, colour, std::move(screen_parts)), true});
        }
    }
    for (size_t l = 1; l < codes.size(); ++l) {
        allui.push_back({fmt::format("TITLE_PARTS_{}.bntx", ascii::upper(codes[l])),
                         drawn_orvain_pages ? write_bntx(orvain_story_title_textures(codes[l], *label_fonts))
                         : variant == 2     ? write_bntx(orvain_title_part_textures())
                                            : part_set({"logo_" + codes[l], "button_" + codes[l], "cursor"},
                                                       30 + uint32_t(l)),
                         drawn_orvain_pages});
    }
    // The first title's choice list draws its parts from one set in every language.
    if (story && variant != 2) allui.push_back({"SELECT_PARTS_JA.bntx", write_bntx(choice_part_textures()), true});
    allui.push_back(noise_parts_entry());
    write_archive_files(dir, variant_archive(variant, "allui"), write_archive(allui));

    // ---- sounds: two system sounds, a voice in the archive, two stream files
    SoundArchiveParams sounds;
    WaveParams pcm;
    pcm.encoding = WaveEncoding::Pcm16;
    pcm.channels = {tone(440, 3200)};
    WaveParams adpcm;
    adpcm.encoding = WaveEncoding::Adpcm;
    adpcm.channels = {tone(660, 3200), tone(330, 3200)};
    adpcm.coefficients = default_adpcm_coefficients();
    WaveParams voice;
    voice.channels = {tone(220, 1600)};
    sounds.waves = {{"SE_DECIDE", pcm}, {"SE_CANCEL", adpcm}, {"wsd_voice02", voice}};
    add_sound_movie_files(dir, facts, sounds);
    if (story) {
        // Music id n plays sound n - 1, each a stream: the music room's first track (id 1),
        // the title's music (id 2), the demo's music keeping its id (4), then the story's
        // tracks. The system sounds are the placed waves.
        const auto music = story_music_streams();
        sounds.waves.clear();
        sounds.streams = {music[0], music[1], sounds.streams[1], sounds.streams[0], music[2], music[3]};
        facts.system_sound_ids.clear();
        facts.archive_voices.clear();
        write_story_sound_files(dir);
        write_story_intro_files(dir, codes, *label_fonts);
        write_story_movie_files(dir, variant);
    }
    if (variant == 2) {
        add_orvain_story_music(dir, sounds);
        // The archive's first waves, system sounds among them, moved past the streams:
        // wave k is now placed wave k.
        for (uint32_t& id : facts.system_sound_ids) id = sound_item_id(sounds.placed_waves.at(id & 0xFFFFFFu).index);
    }
    for (ArchivePlacedWave& p : sample_system_sounds(variant == 2)) {
        facts.system_sound_ids.push_back(sound_item_id(p.index));
        sounds.placed_waves.push_back(std::move(p));
    }
    write_file(dir / (variant == 2 ? "orvain.bfsar" : "ostrel1.bfsar"), write_sound_archive(sounds));
    write_file(dir / "stream" / "voice01.opus", opus_stream(440));
    write_file(dir / "stream" / "bgm01.opus", opus_stream(262));

    // ---- fonts: the bitmap font and one outline font per language folder
    write_file(dir / "exfont_nx01.bffnt", write_bffnt(console_font()));
    if (!options.font.empty() && std::filesystem::exists(options.font)) {
        // One copy; the other language folders (and the story's bubble-font folders,
        // "<code>3") hold hard links to it, so a sample game carries the font's bytes once.
        const std::filesystem::path first = dir / codes[0] / options.font.filename();
        write_file(first, read_file(options.font));
        std::vector<std::filesystem::path> links;
        for (size_t l = 1; l < codes.size(); ++l) links.push_back(dir / codes[l] / options.font.filename());
        // The bubbles have a font folder of their own ("ja3", ...).
        if (story || variant == 2)
            for (const auto& code : codes) links.push_back(dir / (code + "3") / options.font.filename());
        for (const auto& target : links) {
            std::filesystem::create_directories(target.parent_path());
            std::error_code ec;
            std::filesystem::remove(target, ec);
            std::filesystem::create_hard_link(first, target, ec);
            if (ec) std::filesystem::copy_file(first, target, std::filesystem::copy_options::overwrite_existing);
        }
    }
    return facts;
}

std::string sample_backlog_part_name(uint32_t part_id) { return fmt::format("backlog_part_{}", part_id); }

std::array<uint8_t, 4> sample_backlog_part_colour(uint32_t part_id) {
    const uint32_t k = part_id - kFirstBacklogPart;
    return {uint8_t(30 + 23 * k), uint8_t(210 - 19 * k), uint8_t(95 + 13 * k), 255};
}

}  // namespace ostrel::testing
