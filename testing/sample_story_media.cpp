#include "testing/sample_story_media.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "testing/bntx_writer.hpp"
#include "testing/fixtures.hpp"
#include "testing/gallery_fixture.hpp"
#include "testing/movie_fixture.hpp"
#include "testing/music_fixture.hpp"
#include "testing/sample_story_movie.hpp"
#include "testing/opus_container_writer.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"
#include "testing/sample_notice_parts.hpp"
#include "testing/sample_story_page_parts.hpp"
#include "testing/sample_story_voices.hpp"
#include "testing/sample_ui_parts.hpp"

namespace ostrel::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHdWidth = 1920, kHdHeight = 1080;
constexpr uint32_t kCharacterWidth = 600, kCharacterHeight = 1020;
constexpr double kTau = 6.283185307179586;

// Stars: a fixed scatter of small dots in the rows above `horizon`.
void stars(Canvas& c, int horizon, uint32_t seed, int count) {
    uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        const int x = int(s % c.w);
        s = s * 1664525u + 1013904223u;
        const int y = int(s % uint32_t(std::max(horizon, 1)));
        c.disc(x, y, 1 + int(s >> 30) % 2, {255, 255, 240, uint8_t(150 + (s >> 24) % 100)});
    }
}

Bytes texture(const std::string& name, Canvas&& c) {
    return write_bntx({BntxWriterTexture{name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false}});
}

// Picture made small, w x h: each texel the mean of a few texels of the picture's area
// under it, its alpha too.
Canvas media_miniature(const Canvas& picture, uint32_t w, uint32_t h) {
    // Up to four samples a side, fewer when the picture is made only a little smaller.
    const uint32_t samples = std::clamp<uint32_t>(picture.w / std::max<uint32_t>(w, 1), 1, 4);
    Canvas out(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            std::array<uint32_t, 4> sum{};
            for (uint32_t dy = 0; dy < samples; ++dy)
                for (uint32_t dx = 0; dx < samples; ++dx) {
                    const uint32_t px = (x * samples + dx) * picture.w / (w * samples);
                    const uint32_t py = (y * samples + dy) * picture.h / (h * samples);
                    for (size_t c = 0; c < 4; ++c) sum[c] += picture.px[(size_t(py) * picture.w + px) * 4 + c];
                }
            uint8_t* p = &out.px[(size_t(y) * w + x) * 4];
            for (size_t c = 0; c < 4; ++c) p[c] = uint8_t(sum[c] / (samples * samples));
        }
    return out;
}

Canvas sky() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 700, {30, 40, 110, 255}, {250, 150, 90, 255});
    c.vertical(700, 1080, {250, 150, 90, 255}, {255, 200, 140, 255});
    stars(c, 300, 7, 60);
    // The hill and the town's first lights far below.
    for (int x = 0; x < int(kHdWidth); ++x) {
        const int top = 760 + int(90 * std::cos(double(x) / 700.0));
        c.rect(x, top, x + 1, int(kHdHeight), {40, 70, 45, 255});
    }
    for (int i = 0; i < 40; ++i) c.disc(1100 + (i * 97) % 760, 960 + (i * 53) % 90, 4, {255, 220, 120, 230});
    return c;
}

Canvas street() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 600, {10, 15, 45, 255}, {50, 40, 90, 255});
    stars(c, 350, 11, 40);
    // Two rows of houses with lit windows.
    for (int i = 0; i < 8; ++i) {
        const int x0 = i * 240, top = 330 + (i * 71) % 140;
        const Rgba8 wall{uint8_t(60 + i * 7), uint8_t(45 + i * 5), uint8_t(55 + i * 3), 255};
        c.rect(x0 + 6, top, x0 + 234, 820, wall);
        c.trapezoid(x0 + 120, top - 70, top, 10, 130, {35, 25, 30, 255});
        for (int wy = top + 40; wy < 760; wy += 110)
            for (int wx = x0 + 36; wx < x0 + 200; wx += 70) c.rect(wx, wy, wx + 40, wy + 55, {255, 210, 120, 255});
    }
    // The road, and a string of lanterns across the street.
    c.vertical(820, 1080, {70, 60, 60, 255}, {30, 25, 25, 255});
    for (int x = 0; x < int(kHdWidth); ++x) c.rect(x, 250 + int(40 * std::sin(double(x) / 300.0)), x + 1,
                                                   253 + int(40 * std::sin(double(x) / 300.0)), {20, 20, 20, 255});
    for (int i = 0; i < 12; ++i) {
        const int x = 80 + i * 160, y = 285 + int(40 * std::sin(double(x) / 300.0));
        c.disc(x, y, 30, {230, 60, 40, 255});
        c.disc(x - 8, y - 8, 12, {255, 170, 120, 255});
    }
    return c;
}

Canvas room() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 760, {150, 110, 80, 255}, {200, 160, 120, 255});
    c.vertical(760, 1080, {120, 80, 50, 255}, {80, 50, 30, 255});
    // The open window onto the night, its frame, a lamp's glow.
    c.rect(560, 120, 1360, 640, {90, 60, 40, 255});
    c.rect(580, 140, 1340, 620, {20, 25, 70, 255});
    stars(c, 620, 5, 0);
    for (int i = 0; i < 30; ++i) c.disc(600 + (i * 173) % 720, 160 + (i * 89) % 440, 2, {255, 255, 230, 220});
    c.rect(955, 140, 965, 620, {90, 60, 40, 255});
    for (int r = 180; r > 0; r -= 12) c.disc(1650, 300, r, {255, 230, 170, 18});
    c.disc(1650, 300, 40, {255, 240, 200, 255});
    return c;
}

Canvas starry_sky() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 1080, {5, 10, 40, 255}, {40, 30, 90, 255});
    // The milky band across the picture, and many stars.
    for (int x = 0; x < int(kHdWidth); ++x) {
        const int y = 700 - x / 3;
        for (int d = -90; d <= 90; d += 3) c.put(x, y + d, {200, 190, 255, uint8_t(60 - std::abs(d) * 2 / 3)});
    }
    stars(c, 1080, 3, 600);
    for (int x = 0; x < int(kHdWidth); ++x)
        c.rect(x, 930 + int(60 * std::cos(double(x) / 500.0)), x + 1, int(kHdHeight), {15, 25, 20, 255});
    return c;
}

Canvas promise() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 1080, {255, 200, 210, 255}, {250, 150, 160, 255});
    stars(c, 500, 13, 80);
    // Two hands meeting at their little fingers.
    c.disc(720, 620, 150, {250, 220, 195, 255});
    c.disc(1200, 620, 150, {245, 210, 185, 255});
    c.rect(840, 600, 1080, 640, {250, 215, 190, 255});
    for (int r = 300; r > 0; r -= 20) c.disc(960, 620, r, {255, 255, 255, 10});
    return c;
}

Canvas distant_night() {
    Canvas c(kHdWidth, kHdHeight);
    c.vertical(0, 1080, {10, 10, 30, 255}, {30, 40, 70, 255});
    stars(c, 800, 17, 150);
    c.disc(1450, 260, 110, {240, 240, 215, 255});
    c.disc(1500, 230, 100, {10, 12, 34, 255});  // the crescent's shadow
    c.rect(0, 880, int(kHdWidth), int(kHdHeight), {10, 10, 15, 255});
    return c;
}

// A character on transparent ground: hair behind, body, head, hair in front, eyes and
// a mouth by expression (0 plain, 1 smiling or surprised).
Canvas character(Rgba8 hair, Rgba8 clothes, bool long_hair, int expression) {
    Canvas c(kCharacterWidth, kCharacterHeight);
    const Rgba8 skin{250, 222, 200, 255}, dark{40, 30, 30, 255};
    const int cx = int(kCharacterWidth) / 2, head_y = 230;
    if (long_hair) c.rect(cx - 150, head_y - 40, cx + 150, head_y + 330, hair);
    c.trapezoid(cx, 420, int(kCharacterHeight), 90, 270, clothes);
    c.rect(cx - 35, 350, cx + 35, 430, skin);
    c.disc(cx, head_y, 140, skin);
    c.arc(cx, head_y, 100, 60, -3.1416, 0.0, hair);
    c.disc(cx, head_y - 110, 70, hair);
    if (expression == 1 && !long_hair) {
        c.disc(cx - 50, head_y + 10, 16, dark);
        c.disc(cx + 50, head_y + 10, 16, dark);
        c.disc(cx, head_y + 75, 20, {180, 60, 60, 255});
    } else if (expression == 1) {
        c.arc(cx - 50, head_y + 20, 16, 6, -3.1416, 0.0, dark);
        c.arc(cx + 50, head_y + 20, 16, 6, -3.1416, 0.0, dark);
        c.arc(cx, head_y + 45, 36, 7, 0.3, 2.8, {180, 60, 60, 255});
    } else {
        c.disc(cx - 50, head_y + 10, 12, dark);
        c.disc(cx + 50, head_y + 10, 12, dark);
        c.rect(cx - 25, head_y + 75, cx + 25, head_y + 82, {180, 60, 60, 255});
    }
    return c;
}

// The caution page before the title: a dark page with a framed panel.
// ---- sound

// The three tunes' beats in seconds (each tune kStoryTuneNotes beats long).
constexpr double kTitleBeat = 0.4, kHillBeat = 0.35, kStreetBeat = 0.25;
constexpr uint64_t kStoryTuneNotes = 16;

uint64_t story_beat_frames(double beat_seconds) { return uint64_t(beat_seconds * 48000); }

// A melody over a bass line, each note with a soft attack and release, as 48 kHz stereo
// samples. `notes` are semitones above A3 (-1: rest), one per beat.
std::vector<float> melody(const std::vector<int>& notes, const std::vector<int>& bass, double beat_seconds) {
    constexpr uint32_t rate = 48000;
    const size_t beat = size_t(story_beat_frames(beat_seconds));
    std::vector<float> out(notes.size() * beat * 2, 0.0f);
    const auto note = [&](size_t start, size_t length, int semitone, double amplitude, double pan) {
        const double f = 220.0 * std::pow(2.0, semitone / 12.0);
        for (size_t i = 0; i < length && start + i < notes.size() * beat; ++i) {
            const double t = double(i) / rate;
            const double env = std::min(1.0, t / 0.02) * std::exp(-2.5 * t / (double(length) / rate));
            const double v = amplitude * env * (std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 2 * f * t));
            out[2 * (start + i)] += float(v * (1 - pan));
            out[2 * (start + i) + 1] += float(v * pan);
        }
    };
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i] >= 0) note(i * beat, beat, notes[i], 0.18, 0.45);
    for (size_t i = 0; i < bass.size(); ++i)
        if (bass[i] >= -24) note(i * 4 * beat, 4 * beat, bass[i], 0.14, 0.55);
    return out;
}

Bytes opus_of(std::vector<float> samples, uint32_t channels) {
    OpusContainerParams params;
    params.rate = 48000;
    params.channels = channels;
    params.bitrate = 32000;
    params.samples = std::move(samples);
    return write_opus_container(params).bytes;
}

// A firework: a low thump with a noisy tail.
Bytes firework() {
    constexpr uint32_t rate = 48000;
    std::vector<float> out(rate * 2 / 3 * 2);
    uint32_t s = 1;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const double t = double(i) / rate;
        s = s * 1664525u + 1013904223u;
        const double noise = double(s >> 8) / double(1u << 24) - 0.5;
        const double v = std::exp(-6 * t) * (0.5 * std::sin(kTau * 60 * t) + 0.4 * noise);
        out[2 * i] = out[2 * i + 1] = float(v);
    }
    return opus_of(std::move(out), 2);
}

}  // namespace

void add_story_image_rows(std::vector<BundleImage>& images) {
    for (const char* name : kStoryBackgrounds) images.push_back({name, 640, 362, 320, 181, 0, 0, 0, 0});
    for (const char* name : kStoryCgs) images.push_back({name, 640, 362, 320, 181, 0, 0, 0, 0});
    for (const char* name : kStoryCharacters) images.push_back({name, 200, 340, 100, 170, 0, 0, 0, 0});
}

const Canvas& story_picture(size_t k) {
    static const std::array<Canvas, 6> pictures{sky(), street(), room(), starry_sky(), promise(), distant_night()};
    return pictures.at(k);
}

Canvas story_miniature(size_t k, uint32_t w, uint32_t h) { return media_miniature(story_picture(k), w, h); }

std::vector<ArchiveWriterEntry> story_archive_entries() {
    // Each picture with its thumbnail, a sixth of its size, which save-slot pictures are
    // made of.
    std::vector<ArchivePicture> pictures;
    const auto add = [&](const char* name, const Canvas& c) {
        pictures.push_back({{std::string(name) + ".bntx", texture(name, Canvas(c))},
                            {fmt::format("THUM_{}.bntx", name), texture(name, media_miniature(c, c.w / 6, c.h / 6))}});
    };
    for (size_t k = 0; k < kStoryBackgrounds.size(); ++k) add(kStoryBackgrounds[k], story_picture(k));
    // The gallery's picture is stored as the gallery shows it: two thirds of its row's
    // canvas (2106 x 1266), the whole of which the CG view fits to the screen. The stage
    // draws it at its image size, as it draws the others.
    for (size_t k = 0; k < kStoryCgs.size(); ++k) {
        const Canvas& picture = story_picture(kStoryBackgrounds.size() + k);
        if (std::string_view(kStoryCgs[k]) == kGalleryFirstImage)
            add(kStoryCgs[k], media_miniature(picture, kGalleryFirstCanvasW * 2 / 3, kGalleryFirstCanvasH * 2 / 3));
        else
            add(kStoryCgs[k], picture);
    }
    add(kStoryCharacters[0], character({110, 70, 40, 255}, {70, 110, 200, 255}, true, 0));
    add(kStoryCharacters[1], character({110, 70, 40, 255}, {70, 110, 200, 255}, true, 1));
    add(kStoryCharacters[2], character({30, 30, 40, 255}, {60, 150, 90, 255}, false, 0));
    add(kStoryCharacters[3], character({30, 30, 40, 255}, {60, 150, 90, 255}, false, 1));
    return thumbnail_runs(pictures, kSampleThumbnailRows, "STORY_PAD");
}

BntxWriterTexture cg_thumbnail_atlas() {
    // Drawn once per process: every language's set carries it.
    static const BntxWriterTexture atlas = [] {
        constexpr uint32_t kCellW = 154, kCellH = 88, kColumns = 36;
        const uint32_t column = kGalleryFirstThumbnail % kColumns, row = kGalleryFirstThumbnail / kColumns;
        Canvas sheet(kCellW * (column + 1), kCellH * (row + 1));
        sheet.paste(story_miniature(3, kCellW, kCellH - 1), column * kCellW, row * kCellH);
        return BntxWriterTexture{"cg_thumb_all", format::BntxFormat::Rgba8, sheet.w, sheet.h, 1, std::move(sheet.px),
                                 false};
    }();
    return atlas;
}

BntxWriterTexture cg_cursor_sheet() {
    // The frame round the focused thumbnail (8, 8, 248, 144), and its flash beside it.
    Canvas c(520, 160);
    for (int k = 0; k < 2; ++k) {
        const int x = 8 + 256 * k, y = 8, w = 248, h = 144, t = 6;
        const Rgba8 edge = k == 0 ? kGold : kCream;
        c.rect(x, y, x + w, y + t, edge);
        c.rect(x, y + h - t, x + w, y + h, edge);
        c.rect(x, y, x + t, y + h, edge);
        c.rect(x + w - t, y, x + w, y + h, edge);
    }
    return {"cg_cursor", format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

std::vector<ArchiveStreamSound> story_music_streams() {
    // The music room's first track is the title's tune heard in full: the same file.
    return {{"STRM_HILL", "stream/bgm_title.opus", std::nullopt, 127},
            {"STRM_TITLE", "stream/bgm_title.opus", std::nullopt, 127},
            {"STRM_STORY1", "stream/bgm_story1.opus", std::nullopt, 127},
            {"STRM_STORY2", "stream/bgm_story2.opus", std::nullopt, 127}};
}

BntxWriterTexture click_icon_sheet(const std::string& name) {
    constexpr int kCell = 39, kCells = 105;
    Canvas c(kCell * kCells, kCell);
    for (int k = 0; k < kCells; ++k) {
        const double phase = kTau * k / kCells;
        const int bob = int(std::lround(4 * std::sin(phase)));
        const uint8_t glow = uint8_t(180 + 75 * (0.5 + 0.5 * std::cos(phase)));
        const int x0 = k * kCell;
        for (int y = 0; y < 16; ++y) {
            const int half = 14 - y * 14 / 16;
            for (int x = -half; x <= half; ++x) c.put(x0 + kCell / 2 + x, 10 + bob + y, {glow, glow, 255, 255});
        }
    }
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

BntxWriterTexture page_window_sheet(const std::string& name, int margin) {
    Canvas c(kHdWidth, kHdHeight);
    const int x0 = margin, y0 = 96, x1 = int(kHdWidth) - margin, y1 = 1000;
    c.rect(x0, y0, x1, y1, {16, 22, 44, 240});
    const Rgba8 border{120, 140, 200, 255};
    c.rect(x0 + 10, y0 + 10, x1 - 10, y0 + 12, border);
    c.rect(x0 + 10, y1 - 12, x1 - 10, y1 - 10, border);
    c.rect(x0 + 10, y0 + 10, x0 + 12, y1 - 10, border);
    c.rect(x1 - 12, y0 + 10, x1 - 10, y1 - 10, border);
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

BntxWriterTexture framed_window_sheet(const std::string& name) {
    // 215 high from y 760: it ends above the notice that a save shows at the bottom left
    // (from y 977 as it pops up), and still holds three lines of text.
    Canvas c(1680, 215);
    c.rect(0, 0, int(c.w), int(c.h), {kCream[0], kCream[1], kCream[2], 236});
    c.frame(8, 8, int(c.w) - 8, int(c.h) - 8, 3, kGold);
    return {name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
}

namespace {

struct TitleTexts {
    const char* logo;
    const char* subtitle;
    std::array<const char*, 5> items;  // new game, load, settings, extras, continue
    const char* press;
};

TitleTexts title_texts(const std::string& code) {
    if (code == "en") return {"A Promise Under the Stars", "an ostrel sample story",
                              {"New Game", "Load", "Settings", "Extras", "Continue"}, "Press any button"};
    if (code == "zc") return {"星之约定", "ostrel 示例故事", {"开始游戏", "读取", "设置", "特典", "继续游戏"}, "请按任意键"};
    if (code == "zt") return {"星之約定", "ostrel 範例故事", {"開始遊戲", "讀取", "設定", "特典", "繼續遊戲"}, "請按任意鍵"};
    return {"星の約束", "ostrel サンプルストーリー", {"はじめから", "ロード", "コンフィグ", "エクストラ", "つづきから"},
            "ボタンを押してください"};
}

struct ScreenTexts {
    std::array<const char*, 5> menu;  // save, load, settings, flowchart, title
    std::array<const char*, 6> extras;  // gallery, music, flowchart, movies, endings, back
    const char* yes;
    const char* no;
    const char* empty_slot;  // an empty save slot's tile
};

// The mode panel's eight buttons: back to the previous choice, rewind, auto, fast-forward,
// skip ahead, quick save, quick load, voice.
std::array<const char*, 8> mode_panel_labels(const std::string& code) {
    if (code == "en") return {"Back", "Rewind", "Auto", "Fast", "Skip", "Q.Save", "Q.Load", "Voice"};
    if (code == "zc") return {"上个选项", "倒带", "自动", "快进", "下个选项", "快速保存", "快速读取", "语音"};
    if (code == "zt") return {"上個選項", "倒帶", "自動", "快進", "下個選項", "快速儲存", "快速讀取", "語音"};
    return {"前の選択肢", "巻き戻し", "オート", "早送り", "次の選択肢", "Qセーブ", "Qロード", "ボイス"};
}

// A pair of triangles pointing left or right about (cx, cy), with a bar at their tip
// when `bar`.
void mode_arrows(Canvas& c, int cx, int cy, bool right, bool bar, Rgba8 v) {
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 22; ++d) {
            const int x = right ? cx - 22 + 22 * k + d : cx + 22 - 22 * k - d;
            c.rect(x, cy - 20 + d * 20 / 22, x + 1, cy + 20 - d * 20 / 22, v);
        }
    if (bar) c.rect(right ? cx + 22 : cx - 26, cy - 20, right ? cx + 26 : cx - 22, cy + 20, v);
}

ScreenTexts screen_texts(const std::string& code) {
    if (code == "en") return {{"Save", "Load", "Settings", "Flowchart", "Title"},
                               {"Gallery", "Music", "Flowchart", "Movies", "Endings", "Back"}, "Yes", "No", "No data"};
    if (code == "zc") return {{"保存", "读取", "设置", "流程图", "标题"},
                               {"画廊", "音乐", "流程图", "影片", "结局", "返回"}, "是", "否", "无数据"};
    if (code == "zt") return {{"儲存", "讀取", "設定", "流程圖", "標題"},
                               {"畫廊", "音樂", "流程圖", "影片", "結局", "返回"}, "是", "否", "無資料"};
    return {{"セーブ", "ロード", "コンフィグ", "フローチャート", "タイトル"},
            {"ギャラリー", "ミュージック", "フローチャート", "ムービー", "エンディング", "戻る"}, "はい", "いいえ", "データなし"};
}

// cells stay clear, as no screen's bar shows them.
const char* help_label(const std::string& code, size_t index) {
    struct Label {
        size_t index;
        std::array<const char*, 4> texts;  // ja, en, zc, zt
    };
    static const Label kLabels[] = {
        {0, {"選択", "Select", "选择", "選擇"}},      {1, {"決定", "OK", "确定", "確定"}},
        {2, {"戻る", "Back", "返回", "返回"}},        {11, {"開く", "Open", "打开", "開啟"}},
        {12, {"閉じる", "Close", "关闭", "關閉"}},    {13, {"ページ", "Page", "翻页", "翻頁"}},
        {16, {"削除", "Delete", "删除", "刪除"}},     {21, {"前へ", "Prev", "上一个", "上一個"}},
        {22, {"次へ", "Next", "下一个", "下一個"}},   {23, {"拡大", "Zoom", "放大", "放大"}},
        {24, {"非表示", "Hide", "隐藏", "隱藏"}},     {25, {"戻す", "Undo", "还原", "還原"}},
        {26, {"初期化", "Default", "初始化", "初始化"}},
    };
    const size_t language = code == "en" ? 1 : code == "zc" ? 2 : code == "zt" ? 3 : 0;
    for (const Label& l : kLabels)
        if (l.index == index) return l.texts[language];
    return nullptr;
}

// The keys of the control-help bar's icons, by their place in the icon sheet.
constexpr std::array<const char*, 23> kHelpKeys = {"B",  "A",  "X",  "Y",  "L",  "R",  "-",  "A",
                                                   "L",  "R",  "+",  "X",  "Y",  "ZR", "ZL", "LR",
                                                   "<",  ">",  "ZL", "ZR", "+",  "R",  "L"};

// A sheet of the help bar cut into `cells`: each icon a round key with its letter, each
// label its text fitted to the cell.
void help_sheet(Canvas& c, LabelFonts& fonts, const std::string& code, const std::vector<SampleCell>& cells,
                bool icons) {
    for (size_t k = 0; k < cells.size(); ++k) {
        const SampleCell& cell = cells[k];
        const int x = int(cell.x), y = int(cell.y), w = int(cell.width), h = int(cell.height);
        if (icons) {
            c.disc(x + w / 2, y + h / 2, std::min(w, h) / 2 - 1, kCream);
            c.disc(x + w / 2, y + h / 2, std::min(w, h) / 2 - 4, kNight);
            const char* key = k < kHelpKeys.size() ? kHelpKeys[k] : "?";
            fonts.draw(c.px, c.w, c.h, key, x + w / 2, y + h * 7 / 10, uint16_t(std::strlen(key) > 1 ? 14 : 20),
                       kCream);
            continue;
        }
        const char* label = help_label(code, k);
        if (!label) continue;
        uint16_t size = 22;
        while (size > 10 && fonts.width(label, size) > w - 2) --size;
        fonts.draw(c.px, c.w, c.h, label, x + w / 2, y + h * 3 / 4, size, kCream);
    }
}

// The title logo's particle sheet, laid out as the title screen cuts it: three spinning
// pieces at x 0, 64 and 128 (33 x 44, 32 x 55 and 29 x 45 texels from the top) and the
// twinkling dots, single texels at (15, 20), (78, 26) and (141, 21), the pieces' bright
// centres. Each piece is a pale four-pointed glint fading to its edges.
Canvas logo_particle_sheet() {
    Canvas c(160, 56);
    struct Piece {
        int x, w, h, cx, cy;
    };
    static constexpr Piece kPieces[] = {{0, 33, 44, 15, 20}, {64, 32, 55, 78, 26}, {128, 29, 45, 141, 21}};
    for (const Piece& p : kPieces) {
        const double rx = std::min(p.cx - p.x, p.x + p.w - 1 - p.cx), ry = std::min(p.cy, p.h - 1 - p.cy);
        for (int y = 0; y < p.h; ++y)
            for (int x = p.x; x < p.x + p.w; ++x) {
                const double dx = std::abs(x - p.cx) / rx, dy = std::abs(y - p.cy) / ry;
                // A star of four points: bright along the axes, thin towards the tips.
                const double star = 1.0 - std::sqrt(dx) - std::sqrt(dy);
                if (star <= 0) continue;
                const double v = std::min(1.0, star * 1.6);
                const size_t i = (size_t(y) * c.w + size_t(x)) * 4;
                c.px[i] = 255, c.px[i + 1] = 246, c.px[i + 2] = 214, c.px[i + 3] = uint8_t(std::lround(255 * v));
            }
        const size_t core = (size_t(p.cy) * c.w + size_t(p.cx)) * 4;
        c.px[core] = c.px[core + 1] = c.px[core + 2] = c.px[core + 3] = 255;
    }
    return c;
}

// A five-pointed star centred on (cx, cy), its points `r` out (the first one up), its
// inner corners at 0.4 r.
void logo_star(Canvas& c, int cx, int cy, int r, Rgba8 v) {
    std::array<std::array<double, 2>, 10> corner{};
    for (size_t k = 0; k < corner.size(); ++k) {
        const double angle = -1.5707963267948966 + 3.141592653589793 * double(k) / 5, d = k % 2 == 0 ? r : 0.4 * r;
        corner[k] = {cx + d * std::cos(angle), cy + d * std::sin(angle)};
    }
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            bool inside = false;  // crossings of a ray to the right
            for (size_t i = 0, j = corner.size() - 1; i < corner.size(); j = i++) {
                const auto& a = corner[i];
                const auto& b = corner[j];
                if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) inside = !inside;
            }
            if (inside) c.put(x, y, v);
        }
}

Canvas title_background(uint32_t w, uint32_t h) {
    Canvas c(w, h);
    c.vertical(0, int(h), {14, 20, 52, 255}, {70, 60, 120, 255});
    stars(c, int(h) * 3 / 4, 21, int(w / 6));
    for (int x = 0; x < int(w); ++x)
        c.rect(x, int(h) * 4 / 5 + int(h / 14 * std::cos(double(x) / w * 5)), x + 1, int(h), {22, 34, 40, 255});
    return c;
}

}  // namespace

void label_story_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts) {
    const TitleTexts t = title_texts(code);
    const ScreenTexts screens = screen_texts(code);
    for (BntxWriterTexture& texture : textures) {
        if (draw_sample_notice_part(texture, 0, code, fonts)) continue;
        Canvas c(texture.width, texture.height);
        const std::string& name = texture.name;
        if (const Canvas* page = story_page_part(name)) {
            c = *page;
            if (name == "save_win") {
                // An empty slot's tile says so in its picture's well, which a used slot's
                // picture covers (the tiles' cells at (32, 32) and (31, 336)).
                for (const int y : {32, 336})
                    fonts.draw(c.px, c.w, c.h, screens.empty_slot, y == 32 ? 32 + 194 : 31 + 194, y + 148, 30, kMuted);
            } else if (name == "save_scene_plus") {
                // The date's and the time's separators between the digits the screen draws
                // (tile x + 3 p, the digits' baseline 88 rows down the tile; the tile's cell
                // at (32, 32)).
                for (const auto& [mark, x] : {std::pair{"/", 432.0}, std::pair{"/", 481.5}, std::pair{":", 592.0}})
                    fonts.draw(c.px, c.w, c.h, mark, 32 + int(x), 32 + 88, 30, kCream);
            }
        } else if (name == "menu_btn_ja") {
            // Columns: plain, focused, pressed; rows: save, load, settings, flowchart, title.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 5; ++row) {
                    const int x = 24 + 240 * column, y = 24 + 104 * row;
                    button(c, fonts, x, y, 224, 88, screens.menu[size_t(row)], column);
                }
        } else if (name == "gallerymenu_btn") {
            // The extras' tab column: columns plain, focused, pressed; six rows.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 6; ++row)
                    button(c, fonts, 8 + 264 * column, 8 + 104 * row, 256, 96, screens.extras[size_t(row)], column);
        } else if (name == "dialog_btn_ja") {
            // Rows: yes, no, then both again focused (left column) and pressed (right).
            for (int column = 0; column < 2; ++column)
                for (const uint32_t row : {kSampleDialogYesRow, kSampleDialogNoRow})
                    for (const uint32_t lit : {0u, kSampleDialogHighlightedRows}) {
                        const int state = lit == 0 ? 0 : column == 0 ? 1 : 2;
                        button(c, fonts, 224 * column, int(row + lit), 216, 56,
                               row == kSampleDialogYesRow ? screens.yes : screens.no, state);
                    }
        } else if (name == "savedate_number" || name == "savetime_number") {
            for (int digit = 0; digit < 10; ++digit)
                fonts.draw(c.px, c.w, c.h, std::to_string(digit), 16 + 32 * digit + 12, 44, 30, kCream);
        } else if (name == "config_number_ja") {  // the configuration's values: 24 x 32 cells from x 2
            for (int digit = 0; digit < 10; ++digit)
                fonts.draw(c.px, c.w, c.h, std::to_string(digit), 2 + 32 * digit + 12, 27, 28, kCream);
        } else if (name == "help_key" || name == "help_txt_ja") {
            for (const SampleUiPart& part : sample_ui_parts(0, code))
                if (part.name == name) help_sheet(c, fonts, code, part.cells, name == "help_key");
        } else if (name == "systemcursor_light") {
            // The focus' light, added over the focused row: a faint warm glow.
            c = Canvas(132, 60);
            for (int r = 28; r > 0; r -= 4) c.disc(66, 30, r, {60, 48, 20, 40});
        } else if (name == "systemcursor_line") {
            // The menu's focus line, added across the middle of the focused button (its cell
            // from texel 16, 328 wide, drawn 46 texels left of the button): two gold strokes
            // flanking the button that fade out before its label, so no label is struck through.
            c = Canvas(344, 32);
            for (int x = 16; x < 344; ++x) {
                const int end = std::min(x - 16, 343 - x);
                if (end >= 60) continue;
                const double f = 1.0 - double(end) / 60.0;
                for (int d = 0; d < 4; ++d)
                    c.rect(x, 18 + d, x + 1, 19 + d, {uint8_t(150 * f), uint8_t(118 * f), uint8_t(50 * f), 255});
            }
        } else if (name == "gallerycursor_line") {
            // The line under the focused row, added over it: thin and gold, fading up.
            c = Canvas(304, 56);
            for (int d = 0; d < 8; ++d)
                c.rect(0, 50 - d, int(c.w), 52 - d, {uint8_t(120 - 14 * d), uint8_t(96 - 11 * d), uint8_t(40 - 5 * d), 255});
        } else if (name == "cg_title" || name == "music_title" || name == "movie_title" || name == "ending_title") {
            // The extras pages' headings, drawn at their own size at the top left.
            const size_t tab = name == "cg_title" ? 0 : name == "music_title" ? 1 : name == "movie_title" ? 3 : 4;
            c = Canvas(480, 72);
            fonts.draw(c.px, c.w, c.h, screens.extras[tab], 16, 54, 44, kGold, false);
        } else if (name == "underline") {  // the rule under the headings, 1920 wide
            c = Canvas(1920, 16);
            c.rect(0, 6, 1920, 9, kGold);
            c.rect(0, 9, 1920, 11, {232, 185, 96, 90});
        } else if (name == "gallerymenu_window") {
            // The extras' tab column, at its own size. The screens draw it at (56, 0) over the
            // page's heading, so it leaves the heading's band (down to the rule under it,
            // y 88) clear: the heading keeps its colours and no border crosses it.
            c = Canvas(296, 1080);
            c.rect(0, 88, 296, 1080, {20, 26, 52, 170});
            c.rect(294, 88, 296, 1080, kMuted);
        } else if (name == "modepanel_window") {  // the mode panel's strip over the top edge
            c.rect(0, 0, int(c.w), int(c.h) - 4, {16, 22, 50, 225});
            c.rect(0, int(c.h) - 4, int(c.w), int(c.h), kGold);
        } else if (name == "mode_panel_btn_ja") {
            // Columns: the eight buttons; rows: disabled, plain, highlighted, flashing.
            const auto labels = mode_panel_labels(code);
            for (int k = 0; k < 8; ++k)
                for (int row = 0; row < 4; ++row) {
                    const int x = 8 + 232 * k, y = 8 + 72 * row;
                    button(c, fonts, x, y, 224, 64, labels[size_t(k)], row == 0 ? 0 : row - 1);
                    if (row == 0) c.rect(x, y, x + 224, y + 64, {10, 12, 28, 150});
                }
        } else if (name == "mode_disp") {
            // The mode icons: back to a choice, rewind, (unused), fast-forward, skip ahead.
            // The screens put the forward and skip icons' 88 x 88 cells at x 1836, so their
            // last 4 columns fall past the frame's right edge: each icon keeps within the
            // cell's first 80 columns, with a margin to the edge.
            for (int k = 0; k < 5; ++k) {
                if (k == 2) continue;
                const int cx = 88 * k + 40, cy = 44;
                c.disc(cx, cy, 34, {16, 22, 50, 200});
                mode_arrows(c, cx, cy, k >= 3, k == 0 || k == 4, kCream);
            }
        } else if (name == "mode_help") {
            // The hover hint's panel: the screens stretch its width over the text's (the
            // part is read as 640 texels wide) and draw its own height.
            c = Canvas(640, 48);
            c.rect(0, 0, 640, 48, {16, 22, 50, 235});
            c.frame(0, 0, 640, 48, 2, kMuted);
        } else if (name == "mode_skip_0") {  // the drag bar
            c.rect(0, 4, int(c.w), int(c.h) - 4, kGold);
        } else if (name == "movie_cur") {  // the movie list's cells: the movie's picture and title
            c = story_movie_list_sheet(code, fonts);
        } else if (name == "dialog_BG") {
            c = Canvas(8, 8);
            c.rect(0, 0, 8, 8, {0, 0, 0, 150});
        } else if (c.w <= 64 && c.h <= 64 && name != "kirakira" && name != "logoparticle_all" &&
                   name != "press_start" && name != "titlemenu_lumi" && name != "titlemenu_(c)halvery" &&
                   !name.starts_with("title_bg")) {
            // Any other plain part: a panel of the palette with a thin border.
            c = Canvas(64, 64);
            c.rect(0, 0, 64, 64, {30, 40, 72, 230});
            c.rect(0, 0, 64, 2, kMuted);
            c.rect(0, 62, 64, 64, kMuted);
            c.rect(0, 0, 2, 64, kMuted);
            c.rect(62, 0, 64, 64, kMuted);
        } else if (name.starts_with("title_bg")) {
            c = title_background(640, 360);
        } else if (name == "title_titlelog") {
            // Japanese: three bands of 285, 285 and 78 rows, which fade in one after the
            // other: the emblem (a star in a ring), the title, the subtitle. English: one
            // band of 329 rows under a single texel, then 110.
            const bool wide = c.w > c.h;
            if (!wide) {
                const int cx = int(c.w) / 2, cy = 160;
                c.arc(cx, cy, 104, 5, -3.2, 3.2, kGold);
                c.arc(cx, cy, 90, 2, -3.2, 3.2, {kGold[0], kGold[1], kGold[2], 150});
                logo_star(c, cx, cy + 4, 80, {0, 0, 0, 120});
                logo_star(c, cx, cy, 80, kCream);
                logo_star(c, cx, cy, 44, kGold);
            }
            const int title_base = wide ? 250 : 400, sub_base = wide ? 400 : 615;
            fonts.draw(c.px, c.w, c.h, t.logo, int(c.w) / 2, title_base + 2, wide ? 150 : 120, {0, 0, 0, 160});
            fonts.draw(c.px, c.w, c.h, t.logo, int(c.w) / 2, title_base, wide ? 150 : 120, kCream);
            c.rect(int(c.w) / 6, sub_base - 60, int(c.w) * 5 / 6, sub_base - 56, kGold);
            fonts.draw(c.px, c.w, c.h, t.subtitle, int(c.w) / 2, sub_base, 40, kGold);
        } else if (name == "titlemenu") {
            // Columns: plain, focused, pressed; rows: the five items. The screens draw the
            // 72-row cells 56 rows apart and take a press on rows 10 to 63, so each cell
            // paints only those rows and its neighbours never cover its words or its line.
            // The sheet is plain RGBA8: its values are light, and the copy the screens add
            // over the focused item doubles that light, so the focused cell is dark enough
            // to stay dark gold under its copy and under the light behind the menu, with
            // words that the copy brings up to cream.
            // The pressed cell, which gets the same copy while it blinks, is a brighter gold.
            constexpr Rgba8 kItemFocusGround{6, 4, 1, 255}, kItemPressGround{14, 9, 2, 255},
                kItemFocusText{56, 52, 46, 255}, kItemFocusLine{51, 31, 8, 255};
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 5; ++row) {
                    const int x = 24 + 312 * column, y = 24 + 88 * row;
                    const Rgba8 ground = column == 0   ? Rgba8{30, 40, 72, 170}
                                         : column == 1 ? kItemFocusGround
                                                       : kItemPressGround;
                    c.rect(x, y + 10, x + 296, y + 63, ground);
                    c.rect(x, y + 59, x + 296, y + 63, column == 0 ? kMuted : kItemFocusLine);
                    fonts.draw(c.px, c.w, c.h, t.items[size_t(row)], x + 148, y + 50, 36,
                               column == 0 ? kCream : kItemFocusText);
                }
        } else if (name == "titlemenu_lumi") {
            for (int r = int(std::min(c.w, c.h)) / 2; r > 0; r -= 8)
                c.disc(int(c.w) / 2, int(c.h) / 2, r, {120, 140, 220, 10});
        } else if (name == "logoparticle_all") {
            c = logo_particle_sheet();
        } else if (name == "kirakira") {
            // A soft glint with a cross through it.
            c = Canvas(64, 64);
            for (int r = 30; r > 0; r -= 3) c.disc(32, 32, r, {255, 240, 200, 22});
            c.rect(30, 4, 34, 60, {255, 250, 230, 200});
            c.rect(4, 30, 60, 34, {255, 250, 230, 200});
        } else if (name == "press_start") {
            c = Canvas(472, 88);
            fonts.draw(c.px, c.w, c.h, t.press, 236, 60, 40, kCream);
        } else if (name == "titlemenu_(c)halvery") {
            c = Canvas(368, 128);
            fonts.draw(c.px, c.w, c.h, "(C) 2026 ostrel", 184, 80, 36, kCream);
        } else {
            continue;
        }
        texture.width = c.w;
        texture.height = c.h;
        texture.data = std::move(c.px);
    }
}

std::vector<BntxWriterTexture> choice_part_textures() {
    const auto texture = [](const char* name, Canvas&& c) {
        return BntxWriterTexture{name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false};
    };
    std::vector<BntxWriterTexture> out;
    // The flash as a choice is taken, added over the screen: a faint blue-white.
    Canvas flash(kHdWidth, kHdHeight);
    flash.rect(0, 0, int(kHdWidth), int(kHdHeight), {40, 44, 60, 255});
    out.push_back(texture("select_flash", std::move(flash)));
    // The streak through the taken row: a soft band 911 rows down.
    Canvas streak(1890, 960);
    for (int d = 0; d < 24; ++d)
        streak.rect(0, 911 - d, 1890, 912 + d, {uint8_t(90 - 3 * d), uint8_t(80 - 3 * d), uint8_t(60 - 2 * d), 255});
    out.push_back(texture("select_streak", std::move(streak)));
    // The focused row's bar: an underline, added 28 rows below the row's top (the text's
    // top), so its line lies just under the text's baseline and above the next row. The
    // bar is placed 49 columns left of the text and stretched to its full width as the
    // focus grows: it shows from the text's start, fades in over 48 columns and fades out
    // by column 1440, inside the message box at full width.
    Canvas bar(1700, 36);
    for (int x = 0; x < 1700; ++x) {
        const double fade = std::clamp((x - 48) / 48.0, 0.0, 1.0) * std::clamp((1440 - x) / 240.0, 0.0, 1.0);
        for (int y = 20; y < 36; ++y) {
            const double d = std::abs(y - 27.5), glow = d < 2 ? 1.0 : std::max(0.0, 0.45 - d * 0.05);
            const auto v = [&](double c) { return uint8_t(std::lround(c * glow * fade)); };
            bar.rect(x, y, x + 1, y + 1, {v(190), v(150), v(70), 255});
        }
    }
    out.push_back(texture("select_bar", std::move(bar)));
    // The flourish that turns over the taken row: a small four-pointed glint.
    Canvas flourish(96, 96);
    for (int r = 40; r > 0; r -= 4) flourish.disc(48, 48, r, {40, 34, 20, 255});
    flourish.rect(46, 4, 50, 92, {200, 170, 110, 255});
    flourish.rect(4, 46, 92, 50, {200, 170, 110, 255});
    out.push_back(texture("select_flourish", std::move(flourish)));
    // The marker before the focused row: a gold diamond just left of the text, the cell
    // drawn 459 columns left of the text and 74 rows above its top.
    Canvas marker(460, 120);
    for (int y = 0; y < 30; ++y) {
        const int half = y < 15 ? y : 29 - y;
        marker.rect(428 - half, 82 + y, 429 + half, 83 + y, kGold);
    }
    out.push_back(texture("select_marker", std::move(marker)));
    // The dimming behind the options.
    Canvas backdrop(kHdWidth, kHdHeight);
    backdrop.rect(0, 0, int(kHdWidth), int(kHdHeight), {8, 10, 24, 110});
    out.push_back(texture("select_backdrop", std::move(backdrop)));
    return out;
}

namespace {

// The intro's and the title's movies, six pictures a second: cheap to write. The logo
// lasts 1.5 s, the title's loop 2 s.
constexpr uint32_t kIntroMovieFps = 6, kLogoMovieFrames = 9, kTitleMovieFrames = 12;

// The maker's logo on white: a gold star in a night-blue disc, fading in over the first
// third of a second and holding.
void logo_movie_frame(uint32_t frame, uint32_t w, uint32_t h, std::vector<uint8_t>& rgb) {
    Canvas c(w, h);
    std::fill(c.px.begin(), c.px.end(), uint8_t(255));
    const uint8_t a = uint8_t(std::min(255u, 255u * (frame + 1) / 2));
    const int cx = int(w) / 2, cy = int(h) / 2, r = int(h) / 5;
    c.disc(cx, cy, r, {kNight[0], kNight[1], kNight[2], a});
    c.arc(cx, cy, r - r / 8, 3, -3.2, 3.2, {kGold[0], kGold[1], kGold[2], a});
    logo_star(c, cx, cy, r * 3 / 4, {kGold[0], kGold[1], kGold[2], a});
    movie_picture_rgb(c, rgb);
}

// The title's night sky over the hills, its brightest stars twinkling over two seconds.
void title_movie_frame(uint32_t frame, uint32_t w, uint32_t h, std::vector<uint8_t>& rgb) {
    static const Canvas sky = title_background(w, h);
    Canvas c = sky;
    uint32_t s = 77;
    for (int i = 0; i < 24; ++i) {
        s = s * 1664525u + 1013904223u;
        const int x = int(s % w);
        s = s * 1664525u + 1013904223u;
        const int y = int(s % (h * 3 / 5));
        const double glow = 0.5 + 0.5 * std::sin(6.283185307179586 * (double(frame) / kTitleMovieFrames + i / 7.0));
        const uint8_t a = uint8_t(std::lround(60 + 190 * glow));
        c.rect(x - 4, y, x + 5, y + 1, {255, 250, 230, uint8_t(a / 2)});
        c.rect(x, y - 4, x + 1, y + 5, {255, 250, 230, uint8_t(a / 2)});
        c.disc(x, y, 1, {255, 255, 240, a});
    }
    movie_picture_rgb(c, rgb);
}

Bytes drawn_intro_movie(uint32_t frames, void (*paint)(uint32_t, uint32_t, uint32_t, std::vector<uint8_t>&)) {
    MovieFixtureSpec spec;
    spec.fps = kIntroMovieFps;
    spec.frames = frames;
    spec.paint = paint;
    spec.channels = 0;
    return encode_fixture_movie(spec);
}

}  // namespace

void write_story_intro_files(const std::filesystem::path& dir, const std::vector<std::string>& codes,
                             LabelFonts& fonts) {
    // Encoded once per process: many tests write sample games.
    static const Bytes logo = drawn_intro_movie(kLogoMovieFrames, logo_movie_frame);
    static const Bytes title = drawn_intro_movie(kTitleMovieFrames, title_movie_frame);
    write_file(dir / "movie" / "QL_CI.mp4", logo);
    for (int n = 1; n <= 4; ++n) write_file(dir / "movie" / fmt::format("titlebg{}.mp4", n), title);
    std::vector<ArchiveWriterEntry> parts{{"parts_0000.bntx", texture("parts_0000", Canvas(8, 8))}};
    for (size_t l = 0; l < codes.size(); ++l) {
        const std::string name = fmt::format("caution_{}", l);
        parts.push_back({name + ".bntx", texture(name, sample_caution_page(codes[l], fonts))});
    }
    write_archive_files(dir, "parts", write_archive(parts));
}

nlohmann::json story_music_tables() {
    nlohmann::json tables = music_fixture();
    // Music room rows of the sample's music ids 1 to 6, with each one's length in frames
    // (the title's file serves ids 1 and 2; ids 3 and 4 are the short tones of 1/5 s).
    struct Row {
        size_t row;
        uint64_t frames;
        std::array<int32_t, 4> credits;
    };
    constexpr uint64_t kTone = 48000 / 5;
    const uint64_t title = kStoryTuneNotes * story_beat_frames(kTitleBeat);
    const Row rows[] = {
        {0, title, {kStoryComposer, kStoryLyricist, kStoryArranger, kStorySinger}},
        {7, title, {kStoryComposer, -1, kStoryArranger, -1}},
        {6, kTone, {kStoryComposer, -1, -1, -1}},
        {32, kTone, {kStoryComposer, -1, -1, -1}},
        {29, kStoryTuneNotes * story_beat_frames(kHillBeat), {kStoryComposer, -1, kStoryArranger, -1}},
        {20, kStoryTuneNotes * story_beat_frames(kStreetBeat), {kStoryComposer, -1, kStoryArranger, -1}},
    };
    for (const Row& r : rows) {
        tables["music_loop_windows"][r.row] = {0, r.frames};
        tables["music_lengths"][r.row] = r.frames;
        tables["music_credits"][r.row] = r.credits;
    }
    return tables;
}

void write_story_sound_files(const std::filesystem::path& dir) {
    // The title: a calm phrase in A major; the hill: a lighter walking tune; the street:
    // a quicker festival figure.
    write_file(dir / "stream" / "bgm_title.opus",
               opus_of(melody({12, 16, 19, 16, 14, 17, 21, 17, 12, 16, 19, 24, 23, 19, 16, -1}, {0, -7, -3, -5},
                              kTitleBeat),
                       2));
    write_file(dir / "stream" / "bgm_story1.opus",
               opus_of(melody({7, 9, 12, 9, 7, 4, 7, -1, 5, 7, 9, 12, 14, 12, 9, -1}, {-5, -7, -12, -5}, kHillBeat),
                       2));
    write_file(dir / "stream" / "bgm_story2.opus",
               opus_of(melody({12, 12, 14, 16, 19, 16, 14, 12, 9, 12, 14, 12, 9, 7, 9, -1}, {-3, 0, -5, -3},
                              kStreetBeat),
                       2));
    for (size_t i = 0; i < kStoryVoices.size(); ++i)
        write_file(dir / "stream" / (std::string(kStoryVoices[i]) + ".opus"), opus_of(story_voice_samples(i), 1));
    write_file(dir / "stream" / (std::string(kStoryEffect) + ".opus"), firework());
}

}  // namespace ostrel::testing
