// Script-text markup and paragraph breaking on a message page of about 300 Japanese
// characters with ruby; message layout of that page and of an English page with Debian
// fonts; glyph sprites, UI labels and the glyph cache's miss path beside FreeType
// rendering the same glyphs. The engine frame's CPU budget is 1.6 ms.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "globals/engine_globals.hpp"
#include "kinsoku/kinsoku.hpp"
#include "linebreak/code_points.hpp"
#include "linebreak/text_globals.hpp"
#include "render/renderer.hpp"
#include "support/allocation_counter.hpp"
#include "support/output_digest.hpp"
#include "testing/fixtures.hpp"
#include "testing/gpu_model.hpp"
#include "text/font_set.hpp"
#include "text/markup.hpp"
#include "text/message_layout.hpp"
#include "text/ui_text.hpp"

namespace {

std::string page() {
    const std::string sentence =
        "<春|はる>の<夜|よ>、<古|ふる>い<屋敷|やしき>の<廊下|ろうか>を<歩|ある>いていると、"
        "どこからか<静|しず>かな<歌声|うたごえ>が<聞|き>こえてきた。「<誰|だれ>かいるの？」"
        "わたしは<小|ちい>さな<声|こえ>で<呼|よ>びかけたが、<返事|へんじ>はなかった。";
    std::string out;
    for (int i = 0; i < 4; ++i) out += sentence;
    // 291 characters on the line, 127 in ruby.
    out += "<月|つき>の<光|ひかり>が<窓|まど>から<差|さ>し<込|こ>んでいた。";
    return out;
}

// Kana and ideographs may break between each other; closing punctuation may not begin
// a line and opening brackets may not end one.
const ostrel::LineBreakTables& tables() {
    static const ostrel::LineBreakTables t = [] {
        std::vector<ostrel::LineBreakRange> ranges{
            {0x3001, 0x3002, 3}, {0x300C, 0x300C, 4}, {0x300D, 0x300D, 3},
            {0x3040, 0x30FF, 1}, {0x4E00, 0x9FFF, 1}, {0xFF1F, 0xFF1F, 3},
        };
        std::vector<uint32_t> pairs(ostrel::LineBreakTables::kPairCount, 0);
        for (size_t row = 0; row < 30; ++row) pairs[row * 30 + 3] = 5;  // nothing breaks before 3
        for (size_t col = 0; col < 30; ++col) pairs[4 * 30 + col] = 5;  // nothing breaks after 4
        return ostrel::LineBreakTables(std::move(ranges), std::move(pairs));
    }();
    return t;
}

// The paragraph bytes of the page: text runs and ruby bases.
std::string paragraph_bytes(const std::vector<ostrel::text::MarkupToken>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (auto* run = t.get_if<ostrel::text::MarkupToken::Text>()) out += run->text;
        if (auto* ruby = t.get_if<ostrel::text::MarkupToken::Ruby>()) out += ruby->base;
    }
    return out;
}

const ostrel::text::MarkupContext kContext{false, false, false};

// A digest of what a row produced, reported beside its time so that a faster form can
// be checked to give the same output bit for bit.
using Digest = ostrel::bench::OutputDigest;

double glyphs_digest(const std::vector<ostrel::text::LaidGlyph>& glyphs) {
    Digest d;
    for (const auto& g : glyphs) {
        d.add(g.outline), d.add(g.outline_metrics[0]), d.add(g.outline_metrics[1]), d.add(g.outline_style);
        d.add(g.kind), d.add(g.span_width), d.add(g.span_height), d.add(g.icon_y), d.add(g.icon_size);
        d.add(g.icon_index), d.add(g.icon_cells), d.add(g.sequence), d.add(g.is_run), d.add(g.run_length);
        d.add(g.run_gap), d.add(g.code), d.add(g.x), d.add(g.y), d.add(g.size), d.add(g.width_factor), d.add(g.scale);
        d.add(g.slant), d.add(g.line_height), d.add(g.list_flag), d.add(g.ruby), d.add(g.font_kind), d.add(g.colour);
    }
    return d.value();
}
const ostrel::ParagraphMetrics kMetrics{{}, 40.0f, 2.0f, 0.5f};

void BM_ParseMarkup(benchmark::State& state) {
    const std::string text = page();
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::text::parse_markup(text, 1, kContext));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkup);

void BM_LayoutParagraphLines(benchmark::State& state) {
    const std::string bytes = paragraph_bytes(ostrel::text::parse_markup(page(), 1, kContext));
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::layout_paragraph_lines(tables(), text, ostrel::kKinsokuRulesJapanese,
                                                                kMetrics, 1200.0f, 1200.0f, 0.0f));
}
BENCHMARK(BM_LayoutParagraphLines);

void BM_ParseAndBreakPage(benchmark::State& state) {
    const std::string text = page();
    for (auto _ : state) {
        const auto tokens = ostrel::text::parse_markup(text, 1, kContext);
        const std::string bytes = paragraph_bytes(tokens);
        const std::span<const uint8_t> para(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        benchmark::DoNotOptimize(ostrel::layout_paragraph_lines(tables(), para, ostrel::kKinsokuRulesJapanese,
                                                                kMetrics, 1200.0f, 1200.0f, 0.0f));
    }
}
BENCHMARK(BM_ParseAndBreakPage);

// ---------------------------------------------------------------- layout and glyphs

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The message fonts: DejaVu Sans, then Noto Sans CJK.
ostrel::text::FontSet& message_fonts() {
    static std::unique_ptr<ostrel::text::FontSet> set = [] {
        auto s = ostrel::text::FontSet::from_font_file(ostrel::testing::read_file(kDejaVu));
        if (!s || !s->add_fallback_font(ostrel::testing::read_file(kNotoCjk), 1)) std::abort();
        return std::make_unique<ostrel::text::FontSet>(std::move(*s));
    }();
    return *set;
}

const ostrel::text::LayoutBox kBox{280, 1640, 40, 4, 1, 60, 10, 2};

std::string english_page() {
    std::string out;
    for (int i = 0; i < 5; ++i)
        out += "The corridor was quiet, and the old house creaked as the wind passed over its roof. "
               "Somewhere a song drifted through the dark. ";
    return out;  // 640 characters
}

void lay_out(benchmark::State& state, const std::string& text, uint32_t language) {
    ostrel::set_text_language(language);
    const auto handle = std::make_shared<const ostrel::LineBreakTables>(tables());
    ostrel::install_line_break_tables(handle);
    const auto tokens = ostrel::text::parse_markup(text, 1);
    std::vector<ostrel::text::LaidGlyph> glyphs;
    ostrel::text::layout_message(message_fonts(), kBox, tokens, 0, 280, 100, 0, glyphs, 0);  // warm the caches
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        glyphs.clear();
        benchmark::DoNotOptimize(
            ostrel::text::layout_message(message_fonts(), kBox, tokens, 0, 280, 100, 0, glyphs, 0));
    }
    state.counters["allocs_per_call"] = double(ostrel::bench::allocation_count() - before) / double(state.iterations());
    state.counters["glyphs"] = double(glyphs.size());
    state.counters["digest"] = glyphs_digest(glyphs);
    ostrel::install_line_break_tables(nullptr);
    ostrel::set_text_language(0);
}

void BM_LayoutMessageJapanese(benchmark::State& state) { lay_out(state, page(), ostrel::kLanguageJapanese); }
BENCHMARK(BM_LayoutMessageJapanese)->Unit(benchmark::kMicrosecond);

void BM_LayoutMessageEnglish(benchmark::State& state) { lay_out(state, english_page(), ostrel::kLanguageEnglish); }
BENCHMARK(BM_LayoutMessageEnglish)->Unit(benchmark::kMicrosecond);

ostrel::render::Renderer& headless() {
    static auto r = ostrel::testing::headless_renderer(64, 36);
    return *r;
}

void BM_GlyphSprites300(benchmark::State& state) {
    std::vector<ostrel::text::LaidGlyph> glyphs;
    ostrel::install_line_break_tables(std::make_shared<const ostrel::LineBreakTables>(tables()));
    ostrel::text::layout_message(message_fonts(), kBox, ostrel::text::parse_markup(page(), 1), 0, 280, 100, 0, glyphs, 0);
    ostrel::install_line_break_tables(nullptr);
    glyphs.resize(std::min<size_t>(glyphs.size(), 300));
    auto& r = headless();
    const ostrel::render::Color white{1, 1, 1, 1};
    for (const auto& g : glyphs) message_fonts().glyph_sprite(r, g, white, 0, 0);  // cached from here on
    for (auto _ : state)
        for (const auto& g : glyphs) benchmark::DoNotOptimize(message_fonts().glyph_sprite(r, g, white, 0, 0));
    state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
}
BENCHMARK(BM_GlyphSprites300)->Unit(benchmark::kMicrosecond);

void BM_DrawText30Labels(benchmark::State& state) {
    auto& r = headless();
    const ostrel::render::Color white{1, 1, 1, 1};
    const std::vector<std::string> labels = {"Save", "Load", "Settings", "Backlog", "Skip", "Auto", "Quit",
                                             "セーブ", "ロード", "設定", "バックログ", "スキップ", "オート", "終了",
                                             "Return to title", "Text speed", "Voice volume", "——", "Chapter 1"};
    std::vector<ostrel::render::DrawItem> out;
    for (auto _ : state) {
        out.clear();
        for (size_t i = 0; i < 30; ++i)
            benchmark::DoNotOptimize(ostrel::text::draw_text(message_fonts(), r, out, labels[i % labels.size()], {32, 32}, 2,
                                                             100, 40.0f * float(i), white, i % 3 == 0, 1, i % 2 == 0));
    }
    state.counters["records"] = double(out.size());
}
BENCHMARK(BM_DrawText30Labels)->Unit(benchmark::kMicrosecond);

// The glyphs of the miss path: with `set` 0 printable ASCII and a line of kana and
// kanji, with 1 300 distinct ideographs spread over the unified block.
std::vector<char32_t> miss_glyphs(int64_t set) {
    std::vector<char32_t> out;
    if (set == 1) {
        for (char32_t i = 0; i < 300; ++i) out.push_back(0x4E00 + 67 * i);
        return out;
    }
    for (char32_t c = 0x21; c < 0x7F; ++c) out.push_back(c);
    for (char32_t c : ostrel::code_points_of("春の夜古い屋敷廊下歩静かな歌声聞こえてきた誰小さ声呼返事月光窓差込")) out.push_back(c);
    return out;
}

// The state of the miss-path rows, their own so that their result does not depend on
// which rows ran before them: a renderer and the font files.
struct MissPathState {
    std::unique_ptr<ostrel::render::Renderer> renderer = ostrel::testing::headless_renderer(64, 36);
    std::vector<uint8_t> dejavu = ostrel::testing::read_file(kDejaVu), noto = ostrel::testing::read_file(kNotoCjk);
    std::vector<char32_t> glyphs;
    explicit MissPathState(int64_t set) : glyphs(miss_glyphs(set)) {}
    std::unique_ptr<ostrel::text::FontSet> fresh_set() const {
        auto set = ostrel::text::FontSet::from_font_file(dejavu);
        if (!set || !set->add_fallback_font(noto, 1)) std::abort();
        return std::make_unique<ostrel::text::FontSet>(std::move(*set));
    }
};

// The cached entries of the glyphs (the single-channel texture cannot be read back).
double cache_digest(ostrel::render::Renderer& r, ostrel::text::FontSet& set, const std::vector<char32_t>& glyphs) {
    Digest d;
    for (char32_t c : glyphs) {
        const auto e = set.cached_glyph(r, c, 0, 0);
        d.add(e.present), d.add(e.x), d.add(e.y), d.add(e.w), d.add(e.h), d.add(e.offset_x), d.add(e.offset_y), d.add(e.scale);
    }
    return d.value();
}

// The miss path alone: every lookup renders and uploads a glyph. Each iteration takes a
// fresh set of its own, its texture made and warmed: the repetition's sets are all built
// before its first iteration and freed after its last, so that the loop holds nothing but
// the lookups (no set-up between them in a profile, no paused clock).
constexpr int kMissRounds = 8;

void BM_GlyphCacheMisses(benchmark::State& state) {
    const MissPathState m(state.range(0));
    auto& r = *m.renderer;
    std::vector<std::unique_ptr<ostrel::text::FontSet>> sets;
    for (int64_t i = 0; i < int64_t(state.max_iterations); ++i) {
        sets.push_back(m.fresh_set());
        sets.back()->cached_glyph(r, U' ', 0, 0);
    }
    size_t next = 0;
    const uint64_t before = ostrel::bench::allocation_count();
    for (auto _ : state) {
        ostrel::text::FontSet& set = *sets[next++];
        for (char32_t c : m.glyphs) benchmark::DoNotOptimize(set.cached_glyph(r, c, 0, 0));
    }
    const uint64_t allocations = ostrel::bench::allocation_count() - before;
    state.counters["digest"] = cache_digest(r, *sets.front(), m.glyphs);
    state.SetItemsProcessed(int64_t(state.iterations() * m.glyphs.size()));
    state.counters["allocs_per_glyph"] = double(allocations) / double(state.iterations() * m.glyphs.size());
}
BENCHMARK(BM_GlyphCacheMisses)->Arg(0)->Arg(1)->ArgName("set")->Iterations(kMissRounds)->Unit(benchmark::kMillisecond);

// Every iteration changes the render scale, which empties the cache: a new texture, the
// warm-up glyphs, and each lookup misses.
void BM_GlyphCacheRebuild(benchmark::State& state) {
    const MissPathState m(state.range(0));
    auto& r = *m.renderer;
    const auto set = m.fresh_set();
    float scale = 1.0f;
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();  // the renderer remakes its own images for the new scale
        scale = scale == 1.0f ? 0.99f : 1.0f;  // the same texture size and pixel size
        r.set_render_scale(scale);
        const uint64_t before = ostrel::bench::allocation_count();
        state.ResumeTiming();
        for (char32_t c : m.glyphs) benchmark::DoNotOptimize(set->cached_glyph(r, c, 0, 0));
        state.PauseTiming();
        allocations += ostrel::bench::allocation_count() - before;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * m.glyphs.size()));
    state.counters["allocs_per_glyph"] = double(allocations) / double(state.iterations() * m.glyphs.size());
    state.counters["digest"] = cache_digest(r, *set, m.glyphs);
}
BENCHMARK(BM_GlyphCacheRebuild)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);

// The reference: FreeType loading and rendering the same glyphs at 40 pixels.
void BM_FreeTypeRenderSameGlyphs(benchmark::State& state) {
    const auto dejavu = ostrel::testing::read_file(kDejaVu), noto = ostrel::testing::read_file(kNotoCjk);
    FT_Library lib;
    FT_Face faces[2];
    if (FT_Init_FreeType(&lib) || FT_New_Memory_Face(lib, dejavu.data(), FT_Long(dejavu.size()), 0, &faces[0]) ||
        FT_New_Memory_Face(lib, noto.data(), FT_Long(noto.size()), 0, &faces[1]))
        std::abort();
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, 40);
    const auto glyphs = miss_glyphs(state.range(0));
    for (auto _ : state)
        for (char32_t c : glyphs) {
            FT_Face f = FT_Get_Char_Index(faces[0], c) ? faces[0] : faces[1];
            benchmark::DoNotOptimize(FT_Load_Char(f, c, FT_LOAD_RENDER));
        }
    state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderSameGlyphs)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);

// The same reference on faces made anew for each iteration from fresh copies of the font
// files, outside the timing, as `BM_GlyphCacheMisses` makes its font set: the loads find
// the glyphs' bytes as far from the processor as the engine's do, where the row above
// reads the same bytes every iteration and finds them in its caches.
void BM_FreeTypeRenderSameGlyphsFreshFaces(benchmark::State& state) {
    const std::vector<uint8_t> files[2] = {ostrel::testing::read_file(kDejaVu), ostrel::testing::read_file(kNotoCjk)};
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) std::abort();
    std::vector<uint8_t> copies[2];
    FT_Face faces[2] = {nullptr, nullptr};
    const auto glyphs = miss_glyphs(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 2; ++i) {
            if (faces[i] != nullptr) FT_Done_Face(faces[i]);
            copies[i] = {};
            copies[i] = files[i];
            if (FT_New_Memory_Face(lib, copies[i].data(), FT_Long(copies[i].size()), 0, &faces[i]) ||
                FT_Set_Pixel_Sizes(faces[i], 0, 40))
                std::abort();
        }
        // As the miss row's warm-up lookup of a space.
        benchmark::DoNotOptimize(FT_Load_Char(faces[0], U' ', FT_LOAD_RENDER));
        state.ResumeTiming();
        for (char32_t c : glyphs) {
            FT_Face f = FT_Get_Char_Index(faces[0], c) ? faces[0] : faces[1];
            benchmark::DoNotOptimize(FT_Load_Char(f, c, FT_LOAD_RENDER));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * glyphs.size()));
    for (FT_Face f : faces)
        if (f != nullptr) FT_Done_Face(f);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderSameGlyphsFreshFaces)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);

}  // namespace
