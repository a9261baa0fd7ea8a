// Message layout: script text through the markup parser and the message layout over
// DejaVu Sans (read from the system at run time) and a small console bitmap font, in
// every title, language and with or without line-break tables. Never a crash, a hang
// or an internal failure; every record finite and within the message's sequences.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "testing/bffnt_writer.hpp"
#include "testing/fixtures.hpp"
#include "text/font_set.hpp"
#include "text/markup.hpp"
#include "text/message_layout.hpp"

namespace {

using namespace ostrel;

// A font set without a renderer: DejaVu Sans and the bitmap font's glyph list.
class Fonts : public text::FontQueries {
public:
    Fonts() {
        auto set = text::FontSet::from_font_file(testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (!set) abort();
        set_ = std::make_unique<text::FontSet>(std::move(*set));
    }
    std::optional<text::BitmapGlyphMetrics> bitmap_font_glyph(char32_t c) const override {
        if (c == 0x153 || c == 0xBD) return text::BitmapGlyphMetrics{1, 1, 0, 20, 41};
        return std::nullopt;
    }
    float glyph_advance(char32_t c, uint8_t kind, float size) const override {
        if (bitmap_font_glyph(c)) return size * 41 / 40;
        return set_->glyph_advance(c, kind, size);
    }
    float kerning(char32_t prev, char32_t c, uint8_t kind, float size) const override {
        return set_->kerning(prev, c, kind, size);
    }
    float advance_adjustment(char32_t c, uint8_t kind, float size) const override {
        return set_->advance_adjustment(c, kind, size);
    }
    uint8_t message_font_byte() const override { return message; }
    bool can_draw(char32_t c) const override { return set_->can_draw(c); }
    uint8_t message = 0;

private:
    std::unique_ptr<text::FontSet> set_;
};

LineBreakTablesHandle tables() {
    // Classes by code-point block, pairs from a fixed pattern: some breaks allowed, some not.
    std::vector<LineBreakRange> ranges = {{0x20, 0x20, 4}, {0x21, 0x2F, 7}, {0x30, 0x7E, 2},
                                          {0x3000, 0x30FF, 9}, {0x4E00, 0x9FFF, 11}};
    std::vector<uint32_t> pairs(LineBreakTables::kPairCount);
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = uint32_t((i * 7) % 5);
    return std::make_shared<const LineBreakTables>(std::move(ranges), std::move(pairs));
}

[[noreturn]] void fail(const char* what, const text::LaidGlyph* g = nullptr) {
    if (g)
        std::fprintf(stderr, "%s: code %u x %g y %g scale %g sequence %llu\n", what, g->code, double(g->x), double(g->y),
                     double(g->scale), static_cast<unsigned long long>(g->sequence));
    else
        std::fprintf(stderr, "%s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fonts fonts;
    static const LineBreakTablesHandle installed = tables();
    if (size < 2) return 0;
    const uint8_t mode = data[0], box_mode = data[1];
    set_title_variant(mode % 3);
    set_text_language((mode >> 2) % 4);
    set_fan_translation_mode((mode & 0x10) != 0);
    install_line_break_tables((mode & 0x20) != 0 ? installed : nullptr);
    fonts.message = (mode >> 6) & 1;
    const std::string_view script(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto tokens = text::parse_markup(script, 1);

    text::LayoutBox box{40, 40 + float(box_mode % 16) * 60, 40, 4, 1 + float((box_mode >> 4) % 4) * 0.25f, 60, 10, 2};
    std::vector<text::LaidGlyph> glyphs;
    const float continue_x = (box_mode & 0x40) ? 700.0f : 0.0f;
    const auto end = text::layout_message(fonts, box, tokens, 7, 40, 100, continue_x, glyphs, (mode >> 7) & 1);
    if (std::getenv("FUZZ_LAYOUT_DUMP")) {
        std::fprintf(stderr, "end %g %g %llu\n", double(end.end_x), double(end.end_y),
                     static_cast<unsigned long long>(end.next_sequence));
        for (const auto& g : glyphs)
            std::fprintf(stderr, "  %u seq %llu x %g y %g ruby %u run %u\n", g.code,
                         static_cast<unsigned long long>(g.sequence), double(g.x), double(g.y), g.ruby, g.is_run);
    }
    if (end.next_sequence < 7) fail("sequences went back");
    for (const auto& g : glyphs) {
        if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.scale)) fail("a position is not finite", &g);
        // Ruby over an empty base belongs to the glyph that comes next.
        const uint64_t limit = std::max<uint64_t>(end.next_sequence, 8) + (g.ruby ? 1 : 0);
        if (g.sequence < 6 || g.sequence >= limit) fail("a sequence outside the message", &g);
    }
    install_line_break_tables(nullptr);
    reset_engine_globals();
    return 0;
}
