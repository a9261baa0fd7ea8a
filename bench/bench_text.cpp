// Script-text markup and paragraph breaking on a message page of about 300 Japanese
// characters with ruby.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kinsoku/kinsoku.hpp"
#include "text/markup.hpp"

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

}  // namespace
