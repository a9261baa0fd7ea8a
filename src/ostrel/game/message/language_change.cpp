// Changing the text language while a page is shown: the new language's script text and
// fonts, the localized window parts, and the page laid out again in the new language
// with each line's dimming and the glyphs' wave motion kept where the glyphs match.

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/page_scratch.hpp"
#include "game/message/text_layout_snapshot.hpp"
#include "game/model/message_fonts.hpp"
#include "game/model/text_helpers.hpp"

namespace ostrel::game {
namespace {

constexpr std::string_view kLanguageChangeLog = "ostrel::game";

}  // namespace

bool Game::apply_language_change(render::Renderer& renderer, uint64_t language) {
    const auto changed = assets->set_language(int16_t(language));
    if (!changed) {
        LOG_WARN(kLanguageChangeLog, "changing the language to {}: {:#}", language, changed.error());
        return false;
    }
    if (!*changed) return false;

    if (const std::optional<std::string> refused = find_refused_font(*assets)) {
        std::string error = refused_font_error(*refused);
        LOG_ERROR(kLanguageChangeLog, "{}", error);
        message.last_error_text = std::move(error);
        return false;
    }
    if (auto loaded = load_message_fonts(*assets, renderer); !loaded) {
        LOG_WARN(kLanguageChangeLog, "fonts: {:#}", loaded.error());
    } else {
        *fonts = std::move(loaded->main);
        if (loaded->bubble)
            set_message_fonts(std::move(*loaded->bubble));
        else
            bubble_fonts.reset();
        message.text_style_state = 2;
    }

    if (auto parts = assets->load_part_set(renderer, assets->localized_name("DISP_PARTS"))) {
        window_parts.clear();
        for (auto& [name, texture] : *parts) window_parts.push_back(std::move(texture));
    }
    choice_parts.reset();  // loaded again by the next frame that draws the menu

    relay_page();

    if (!message.page_lines.empty()) {
        const std::string expanded = expand_script_text(message.page_lines.back());
        set_copy_text(text_until_marker(expanded).head);
    }
    if (choice) relay_choice();
    return true;
}

void Game::relay_choice() {
    ChoiceState& c = *choice;
    // Options that were shown whole stay whole; the others reveal on from where they were.
    std::vector<bool> complete(c.reveal.size());
    for (size_t i = 0; i < c.reveal.size(); ++i) complete[i] = c.reveal[i] >= c.glyph_count(i);
    layout_choice_texts(c);
    for (size_t i = 0; i < c.reveal.size() && i < complete.size(); ++i)
        if (complete[i]) c.reveal[i] = c.glyph_count(i);
    c.sheet_dirty = true;
}

void Game::relay_page() {
    MessagePage& page = message;
    std::vector<std::string> lines = std::move(page.page_lines);
    std::vector<RevealRecord> records = std::move(page.reveal_records);
    std::vector<text::LaidGlyph> glyphs = std::move(page.page_glyphs);
    std::vector<int32_t> gaps = std::move(page.page_line_gaps);
    page.replay_line_kinds = std::move(page.page_line_kinds);
    page.page_lines.clear();
    page.reveal_records.clear();
    page.page_glyphs.clear();
    page.page_line_gaps.clear();
    page.page_line_kinds.clear();
    page.style_memo->reset();
    page.replaying_lines = true;
    const bool waiting = page.message_waiting, visible = page.message_visible;
    const uint64_t position = page.message_command_position;
    const MessageBoxMetrics m = message_layout_metrics();
    page.layout_counter = 0;
    page.layout_cursor_x = m.left;
    page.layout_cursor_y = m.first_y;
    page.pending_shift = {};
    for (const std::string& line : lines) add_message_line(line, false);

    for (size_t i = 0; i < std::min(records.size(), page.reveal_records.size()); ++i) {
        page.reveal_records[i].progress = records[i].progress;
        page.reveal_records[i].duration = records[i].duration;
    }
    // Wave glyphs of the same kind keep their motion; positions, list flags and styles are
    // the new text's.
    for (size_t i = 0; i < std::min(glyphs.size(), page.page_glyphs.size()); ++i) {
        text::LaidGlyph& now = page.page_glyphs[i];
        const text::LaidGlyph& old = glyphs[i];
        if (now.outline != 1 || old.outline != 1 || now.outline_style != old.outline_style) continue;
        now.outline_metrics[0] = old.outline_metrics[0];
        now.outline_metrics[1] = old.outline_metrics[1];
        now.phase_a = old.phase_a;
        now.phase_b = old.phase_b;
        now.rate_a = old.rate_a;
        now.rate_b = old.rate_b;
    }
    // The gaps stay those read when the lines were first shown.
    if (page.page_line_gaps.size() == gaps.size()) page.page_line_gaps = std::move(gaps);
    page.replaying_lines = false;
    page.replay_line_kinds.clear();
    page.message_command_position = position;
    page.message_waiting = waiting;
    page.message_visible = visible;
    page.reveal_cursor = float(page.layout_counter);
}

}  // namespace ostrel::game
