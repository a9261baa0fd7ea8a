// The choice menus: SELR's pending options, opening a menu, the option layout, the
// per-frame animation and phases, confirmation, the pad's and the pointer's cursor, and
// the copy text of the options.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "game/game.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "game/model/text_helpers.hpp"
#include "globals/engine_globals.hpp"
#include "linebreak/text_globals.hpp"
#include "savedata/layout.hpp"
#include "text/markup.hpp"
#include "text/message_layout.hpp"

namespace ostrel::game {
namespace {

// Takes a choice menu from its pending options to the confirmed answer. add_choice_option gathers
// options, open_choice turns them or a fixed set into a state, and install_choice places it and
// makes the game wait for it. From then on advance_choice moves the phases frame by frame, while
// the cursor methods act only on a fully shown menu. confirm_choice starts the closing and stores
// the answer at once for the menus that have one, but the wait ends only when advance_choice has
// finished the closing. Drawing origins and hit tests of the second title share
// choice_layout_positions, so rows and their click areas move together.
constexpr std::string_view kLog = "ostrel::game::choice";
// Elapsed time is divided by this, so the rates below are per frame at 60 frames a second: 33.3 ms
// count as two frames, and a rate of 0.02 takes 50 frames from 0 to 1.
constexpr float kChoiceFrameMs = 16.666666f;
constexpr float kLayoutX = 3.0f;         // 640x448 layout space to 1920 columns
constexpr float kLayoutY = 2.4107144f;   // ... and to 1080 rows

// ---- option labels of the first title
constexpr int32_t kFirstLabelRef = 43960;  // "$043960": the multi-language edition's label of row 0
constexpr int32_t kLateLabelRef = 43959;   // the label of the tenth and later rows
constexpr size_t kLabelRefRows = 9;
constexpr size_t kFirstLabelText = 1433;  // system message of the label (n + 1) mod 10

// ---- metrics
constexpr float kBaseAscent = 47.88f, kAscentDivisor = 42.0f, kSecondAscentFactor = 0.97368425f;
constexpr float kEnglishFactor = 0.9f;
constexpr float kFirstSize = 45.6f, kFirstSizeEnglish = 41.04f, kSecondSize = 44.4f, kSecondSizeEnglish = 39.96f;
constexpr float kFirstPitchBase = 24, kSecondPitchBase = 23;
constexpr float kTopOffset = 153.99884f, kTopOffsetEnglish = 130.60768f;
// Second title: option glyphs shrink by this factor.
constexpr float kSecondOptionScale = 0.65f / 0.74f;
constexpr float kSecondPitchExtra = 14.0f;
constexpr float kSecondRight = 1680.0f;
constexpr float kFirstLeft = 264, kFirstLeftEnglish = 96, kFirstRight = 1656, kFirstRightEnglish = 1815;
constexpr float kGap = 4.0f, kFirstSpacing = -2.0f, kSecondSpacing = -2.4f;

// ---- second title row positions (640x448 space)
constexpr float kRowPitch = 113.66f, kRowPitchCut = 26.963f;
constexpr float kLinePitch = 53.926f, kExtraLineLift = 9.0f;
constexpr float kSlideWidth = 320.0f;
// A row's text baseline below its top, one line or two and more (and more in English).
constexpr float kTextDrop = 32.0f, kTallTextDrop = 31.0f, kEnglishTextDrop = 3.0f;

// ---- animation
constexpr float kHighlightRate = 0.1f;
constexpr float kPulseFloor = 1.0f / 3.0f;
constexpr float kRevealUnit = 16.667f;  // the reveal's ms per frame, as the menu counts it
constexpr float kPanelsRate = 0.02f, kSecondListRate = 0.08f, kFirstListRate = 0.04f, kImagesRate = 0.1f;
constexpr float kFirstListCloseRate = 0.028f, kCloseTimerRate = 0.02f;

// ---- system sounds
constexpr uint64_t kFirstConfirmSound = 4, kSecondConfirmSound = 0, kImagesConfirmSound = 1;
constexpr uint64_t kFirstCursorSound = 0, kSecondCursorSound = 2;
constexpr uint64_t kTeaTimeCursorSound = 2;

constexpr size_t kPanelCount = 14;
constexpr size_t kImageOptions = 2;

// ---- hit rectangles (x, y, width, height; 1920x1080)
struct Rect {
    float x, y, w, h;
    // The right and lower edges are left out, so rectangles that only touch do not both claim the
    // shared edge.
    bool holds(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
};
// The position in this table is the panel's option index, and open_choice gives each panel that
// index as its value, so the entries cannot be reordered by themselves.
constexpr std::array<Rect, kPanelCount> kPanelRects = {{
    {0, 219.375f, 198, 858.21429f},       {192, 260.35715f, 135, 817.23218f},  {279, 151.875f, 153, 925.71436f},
    {429, 183.2143f, 147, 894.37506f},    {555, 98.839287f, 156, 978.75006f},  {705, 163.92857f, 174, 913.66077f},
    {798, 286.875f, 150, 790.71429f},     {948, 339.91074f, 126, 737.67859f},  {951, 16.875f, 234, 1060.7144f},
    {1098, 216.9643f, 153, 860.62506f},   {1251, 214.55357f, 159, 863.03577f}, {1389, 137.41072f, 171, 940.17859f},
    {1551, 209.73215f, 129, 867.85718f},  {1680, 219.37502f, 240, 858.21429f},
}};
// Overlapping panels: the earlier in this order wins.
constexpr std::array<uint8_t, kPanelCount> kPanelTestOrder = {7, 6, 1, 0, 13, 9, 10, 12, 3, 5, 2, 11, 4, 8};
constexpr std::array<Rect, kImageOptions> kImageRects = {{{753, 549.64288f, 153, 122.94643f},
                                                          {1011, 549.64288f, 153, 122.94643f}}};
constexpr float kSecondRowWidth = 1713, kSecondRowHeight = 101.25f, kSecondTallRowHeight = 154.28572f;
constexpr float kSecondRowX = 35, kSecondRowY = 22;
constexpr float kFirstRowWidth = 1401, kFirstRowWidthEnglishWide = 1701;
constexpr float kFirstRowHeight = 72.321434f, kFirstTallRowHeight = 142.23215f;

bool english() { return current_language() == kLanguageEnglish; }

ChoiceKind kind_of(std::string_view code) {
    if (code == "SELS") return ChoiceKind::Images;
    if (code == "SELA") return ChoiceKind::SaveImages;
    if (code == "SEWI") return ChoiceKind::Panels;
    // Any other code opens an ordinary list, which needs pending options.
    return ChoiceKind::List;
}

// The glyph's advance as the layout placed it.
float glyph_width(const text::FontSet& set, const text::LaidGlyph& g) {
    return set.glyph_advance(char32_t(g.code), g.font_kind, g.size) * g.width_factor * g.scale;
}

// Every line (the glyphs of one baseline) moves left by half its extent; the line count.
uint64_t centre_lines(const text::FontSet& set, std::vector<text::LaidGlyph>& glyphs) {
    // Keyed by the exact baseline, so glyphs count as one line only when their y is bit for bit
    // the same. The value is the line's right edge, not its width; it serves as the width because
    // the caller lays these texts out from x = 0.
    std::map<float, float> extents;
    for (const text::LaidGlyph& g : glyphs) {
        auto [it, fresh] = extents.try_emplace(g.y, g.x + glyph_width(set, g));
        // The largest right edge is kept, since the last glyph of a line need not be the one that
        // reaches furthest.
        if (!fresh) it->second = std::max(it->second, g.x + glyph_width(set, g));
    }
    // Afterwards x = 0 is the middle of each line, and the drawing origin supplies the real
    // centre. Text without glyphs gives a count of 0, which the caller raises to 1.
    for (text::LaidGlyph& g : glyphs) g.x -= extents[g.y] / 2.0f;
    return extents.size();
}

}  // namespace

// ---- the state

ChoiceMetrics choice_metrics() {
    const bool second = is_second_title();
    const bool en = english();
    const FontMetricGlobals fm = font_metric_globals();
    const float scale = text_scale();
    ChoiceMetrics m;
    // The font ascent is measured against 42: an ascent of 41 gives exactly 47.88 at scale 1, and
    // the second title's factor makes that 46.62.
    m.ascent = (float(fm.message_font_ascent) + 1.0f) / kAscentDivisor * (en ? kEnglishFactor : 1.0f) * scale *
               kBaseAscent;
    if (second) m.ascent *= kSecondAscentFactor;
    m.size = scale * (second ? (en ? kSecondSizeEnglish : kSecondSize) : (en ? kFirstSizeEnglish : kFirstSize));
    // The line height is the font height scaled from 40 units to the glyph size, plus a fixed
    // part. A height of 40 in the first title gives 24 + 45.6 = 69.6.
    m.pitch = (second ? kSecondPitchBase : kFirstPitchBase) + m.size * float(fm.message_font_height) / 40.0f;
    m.default_top = m.ascent + (en ? kTopOffsetEnglish : kTopOffset);
    return m;
}

ChoiceState ChoiceState::create(std::string target, ChoiceKind kind, std::vector<ChoiceOption> options) {
    ChoiceState s;
    s.target = std::move(target);
    s.kind = kind;
    // Both lists are sized before the options are moved away below. Until the layout has run, each
    // option counts as one line with nothing revealed.
    s.reveal.assign(options.size(), 0.0f);
    s.line_counts.assign(options.size(), 1);
    s.options = std::move(options);
    s.top_y = choice_metrics().default_top;
    return s;
}

void ChoiceState::move_cursor(uint64_t to) {
    // The old cursor is kept beside the new one and the highlight starts again from 0, so that a
    // change between two options can be animated. advance_choice brings it back to 1 in about ten
    // frames.
    previous_cursor = cursor;
    cursor = to;
    highlight = 0;
    pulse = 1;
    pulse_speed = kChoicePulseSpeed;
}

float ChoiceState::glyph_count(size_t option) const {
    // An option that has not been laid out counts as having no glyphs, so asking before the layout
    // is harmless.
    return option < option_glyphs.size() ? float(option_glyphs[option].size()) : 0.0f;
}

std::vector<std::pair<float, float>> choice_layout_positions(const ChoiceState& state) {
    const size_t n = state.options.size();
    // Despite the name this is the first row's y, not the distance between rows. Past four options
    // each further one lifts the start by half a line pitch, which keeps the list centred as it
    // grows: 113.66 for up to four, 86.697 for five, 59.734 for six.
    float pitch = kRowPitch;
    if (n >= 4) pitch -= kRowPitchCut * float(n - 4);
    const float a = state.appear;
    // This comes to (a - 1) * 320: -320 at a = 0, -160 half way and 0 when fully shown, so rows
    // enter from the left and leave to the left.
    const float slide = kSlideWidth - (2.0f - a) * kSlideWidth;
    std::vector<std::pair<float, float>> out;
    out.reserve(n);
    float y = pitch;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            const float lines = float(i - 1 < state.line_counts.size() ? state.line_counts[i - 1] : 1);
            // The step depends on the lines of the row above. One line gives 53.926; from two
            // lines on, 9 is taken off for each line past the first, so two lines give 107.852 - 9
            // = 98.852.
            y += lines * kLinePitch + (lines >= 2 ? kExtraLineLift - lines * kExtraLineLift : 0.0f);
        }
        float x = 0;
        // The confirmed row stays while the others slide out.
        if (a < 1.0f && !(state.phase == kChoiceClosing && state.cursor == i)) x = slide;
        out.emplace_back(x, y);
    }
    return out;
}

// A row at rest (x = 0) has its centre at 960, the middle of the screen; one slid out by -320 has
// it at 0.
float choice_row_centre_x(float layout_x) { return (layout_x + kSlideWidth) * kLayoutX; }

std::vector<std::pair<float, float>> choice_glyph_origins(const ChoiceState& state) {
    // The first title's glyphs were already laid out at their screen positions, so they must not
    // be moved again.
    if (!is_second_title()) return std::vector<std::pair<float, float>>(state.options.size(), {0.0f, 0.0f});
    const ChoiceMetrics m = choice_metrics();
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; const auto& [x, y] : choice_layout_positions(state)) {
        const bool tall = i < state.line_counts.size() && state.line_counts[i] >= 2;
        const float drop = (tall ? kTallTextDrop : kTextDrop) + (english() ? kEnglishTextDrop : 0.0f);
        // The second title's glyphs were laid out round x = 0 with the first baseline at y = 0.
        // The drop is in 640x448 units and is scaled with the row, while the ascent is already in
        // screen units and is added afterwards.
        out.emplace_back(choice_row_centre_x(x), (y + drop) * kLayoutY + m.ascent * kSecondOptionScale);
        ++i;
    }
    return out;
}

void publish_copy_text(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) {
        std::string plain = text::markup_to_display_text(t);
        // Texts that hold nothing but markup leave no blank line behind. If no text remains at
        // all, the earlier copy text stays in place.
        if (plain.empty()) continue;
        if (!joined.empty()) joined += '\n';
        joined += plain;
    }
    if (!joined.empty()) replace_copy_text(std::move(joined));
}

// ---- opening

void Game::add_choice_option(int32_t value, std::string text, bool disabled) {
    if (!second_title()) {
        const size_t n = choice_options.size();
        std::string label;
        if (multi_language_edition()) {
            // The reference is put in front of the text and resolved when the text is expanded.
            // Row 0 gets $043960, row 8 gets $043968, and all rows from the tenth share $043959.
            label = fmt::format("${:06}", n < kLabelRefRows ? kFirstLabelRef + int32_t(n) : kLateLabelRef);
        } else {
            if (!option_label_texts) option_label_texts = assets->system_message_list(assets->language);
            // Rows 0 to 8 take messages 1434 to 1442 and the tenth takes 1433; the eleventh starts
            // over at 1434. An index past the end of the list leaves the label empty.
            const size_t i = (n + 1) % 10 + kFirstLabelText;
            if (i < option_label_texts->size()) label = (*option_label_texts)[i];
        }
        text = label + text;
    }
    choice_options.push_back({std::move(text), value, disabled});
}

void Game::open_choice(std::string_view code, std::string target) {
    const ChoiceKind kind = kind_of(code);
    std::vector<ChoiceOption> options;
    switch (kind) {
    case ChoiceKind::Images:
    case ChoiceKind::SaveImages:
        options = {{"", 0, false}, {"", 1, false}};
        message.message_visible = false;
        vars.set(var_names::kLineModeLine, 0);
        vars.set(var_names::kWindowClosed, 1);
        break;
    case ChoiceKind::Panels:
        for (size_t i = 0; i < kPanelCount; ++i) options.push_back({"", int32_t(i), false});
        clear_message_page(true);
        vars.set(var_names::kLineModeLine, 0);
        vars.set(var_names::kWindowClosed, 1);
        break;
    case ChoiceKind::List:
        // Taking the pending options out empties the list for the next menu. With none pending the
        // method returns before it touches the choice or the wait, so the script is not held by a
        // menu without options.
        options = std::exchange(choice_options, {});
        if (options.empty()) {
            LOG_INFO(kLog, "{} without options", code);
            return;
        }
        break;
    }
    if (kind == ChoiceKind::List) {
        if (!second_title()) {
            // The options' rows are filed with the page; each keeps its line-gap variable.
            const size_t base = message.page_lines.size() + message.choice_lines.size();
            for (size_t j = 0; j < options.size(); ++j)
                message.choice_line_values.push_back(vars.get(fmt::format("F{}", base + j + 847)));
            for (const ChoiceOption& o : options) message.choice_lines.push_back(o.text);
        }
        // The rows above are filed with their unexpanded text; this expansion serves only the copy
        // text.
        std::vector<std::string> expanded;
        expanded.reserve(options.size());
        for (const ChoiceOption& o : options) expanded.push_back(expand_script_text(o.text));
        publish_copy_text(expanded);
    }
    LOG_DEBUG(kLog, "{} opens {} options into {}", code, options.size(), target);
    // A choice is where the mode panel's fast-forward stops: what it held plays again.
    if (fast_forward) end_fast_forward(true);
    install_choice(ChoiceState::create(std::move(target), kind, std::move(options)));
}

void Game::install_choice(ChoiceState state) {
    if (state.kind == ChoiceKind::List) {
        const ChoiceMetrics m = choice_metrics();
        const float step = m.pitch;
        // The list starts one pitch below the message's layout cursor, or at the default top on an
        // empty page, with one more pitch when the line-mode variable is above 0. It is set before
        // the layout because the first title writes it into every glyph's y.
        float y = message.page_glyphs.empty() ? m.default_top : message.layout_cursor_y + step;
        if (vars.get(var_names::kLineModeLine) > 0) y += step;
        state.top_y = y;
        layout_choice_texts(state);
    }
    choice = std::move(state);
    // The game waits even if the state was built elsewhere, so everything that installs a menu
    // through here gets both the menu and its wait.
    wait = WaitState::of(WaitKind::Choice);
}

void Game::layout_choice_texts(ChoiceState& state) const {
    const ChoiceMetrics m = choice_metrics();
    const bool en = english_text();
    const bool second = second_title();
    const FontMetricGlobals fm = font_metric_globals();
    text::LayoutBox box;
    if (second) {
        // The option size is the message size times 0.65 / 0.74, so 44.4 becomes 39 at scale 1.
        // Pitch and ascent are taken down with it; choice_glyph_origins applies the same factor to
        // the ascent.
        const float size = m.size * kSecondOptionScale;
        box = {0, kSecondRight, size, kGap, 1.0f, float(fm.message_font_height) * size / 40.0f + kSecondPitchExtra,
               m.ascent * kSecondOptionScale, kSecondSpacing};
    } else {
        box = {en ? kFirstLeftEnglish : kFirstLeft, en ? kFirstRightEnglish : kFirstRight, m.size, kGap, 1.0f, m.pitch,
               m.ascent, kFirstSpacing};
    }
    const size_t n = state.options.size();
    std::vector<std::vector<text::LaidGlyph>> glyphs(n);
    for (size_t j = 0; j < n; ++j) {
        if (fonts->font_count() == 0) continue;  // a game without message fonts lays out nothing
        const std::vector<text::MarkupToken> tokens =
            text::parse_markup(expand_script_text(state.options[j].text), 1);
        const float x = second ? 0.0f : box.left;
        // The first title gives each option a baseline one pitch below the last, whatever the
        // number of lines in it; choice_option_at repeats this sum for its rectangles.
        const float y = second ? 0.0f : state.top_y + float(j) * m.pitch;
        const uint8_t style = !second && multi_language_edition() && holds_g_span(tokens) ? 1 : 0;
        text::layout_message(*fonts, box, tokens, 0, x, y, 0.0f, glyphs[j], style);
    }
    if (second) {
        // In the second title all glyphs count as revealed from the start, so its menu needs no
        // reveal phase. The first title keeps the zeros from create and types its options out.
        state.line_counts.assign(n, 1);
        state.reveal.assign(n, 0.0f);
        for (size_t j = 0; j < n; ++j) {
            state.line_counts[j] = std::max<uint64_t>(centre_lines(*fonts, glyphs[j]), 1);
            state.reveal[j] = float(glyphs[j].size());
        }
    }
    state.option_glyphs = std::move(glyphs);
}

// ---- the animation

void Game::advance_choice(float dt) {
    if (!choice) return;
    ChoiceState& c = *choice;
    const float k = dt / kChoiceFrameMs;
    const bool second = second_title();

    c.highlight = std::clamp(c.highlight + kHighlightRate * k, 0.0f, 1.0f);
    // The pulse is held between 1/3 and 1, and its speed is set anew at each limit, with opposite
    // signs. Clamping first stops a long frame from carrying it past the limit.
    c.pulse += c.pulse_speed * k;
    if (c.pulse > 1.0f) {
        c.pulse = 1.0f;
        c.pulse_speed = kChoicePulseSpeed;
    } else if (c.pulse < kPulseFloor) {
        c.pulse = kPulseFloor;
        c.pulse_speed = -kChoicePulseSpeed;
    }

    const float speed = message_read ? settings::text_speed_read(settings) : settings::text_speed_unread(settings);
    const bool instant = message_read ? settings::instant_text_read(settings) : settings::instant_text_unread(settings);
    // The two lists can differ in length while a state has no laid-out texts, as with panels and
    // images; the smaller size keeps both indexes in range.
    const size_t shown = std::min(c.reveal.size(), c.option_glyphs.size());
    for (size_t i = 0; i < shown; ++i) {
        const float count = c.glyph_count(i);
        // The speed is in milliseconds per glyph: at 30, one normal frame adds 16.667 / 30, about
        // 0.56 glyphs. A speed of 0 or less shows everything at once, and testing it first avoids
        // the division by zero.
        c.reveal[i] = speed <= 0 || instant ? count : std::min(c.reveal[i] + kRevealUnit / speed * k, count);
    }
    // The second title's skip mode ends at a shown menu when the player asked for that.
    if (second && settings::skip_stops_at_choice(settings) && c.appear >= 1.0f && c.phase == kChoiceShown)
        skip_mode = false;

    // How the menu closes: none yet, plain, or with a new page.
    enum class Close { None, Plain, Page } close = Close::None;
    // These menus go straight from appearing to shown, and closing them also clears the message
    // page. Panels need about 50 frames each way, the second title's list about 13.
    if (c.kind == ChoiceKind::Panels || (c.kind == ChoiceKind::List && second)) {
        const float rate = c.kind == ChoiceKind::Panels ? kPanelsRate : kSecondListRate;
        if (c.phase == kChoiceAppearing) {
            c.appear += rate * k;
            if (c.appear >= 1.0f) {
                c.appear = 1.0f;
                c.phase = kChoiceShown;
            }
        } else if (c.phase == kChoiceClosing) {
            c.appear -= rate * k;
            if (c.appear <= 0.0f) close = Close::Page;
        }
    } else {
        const bool list = c.kind == ChoiceKind::List;
        switch (c.phase) {
        case kChoiceAppearing:
            c.appear += (list ? kFirstListRate : kImagesRate) * k;
            if (c.appear >= 1.0f) {
                c.appear = 1.0f;
                // The first title's list has still to type out its options, so it cannot be used
                // yet; images have no text and are ready at once.
                c.phase = list ? kChoiceRevealing : kChoiceShown;
            }
            break;
        case kChoiceRevealing: {
            // The counts were already advanced above, so the menu becomes usable in the same frame
            // as its last glyph. Options without glyphs count as done.
            bool all = true;
            for (size_t i = 0; i < shown; ++i) all = all && c.reveal[i] >= c.glyph_count(i);
            if (all) c.phase = kChoiceShown;
            break;
        }
        case kChoiceClosing:
            if (list) {
                // The fade takes about 36 frames and the timer about 50, so the menu and its wait
                // outlast the fade by some 14 frames. confirm_choice must set the timer to 1 for
                // this to hold.
                c.appear = std::max(c.appear - kFirstListCloseRate * k, 0.0f);
                c.close_timer -= kCloseTimerRate * k;
                if (c.close_timer <= 0.0f) close = Close::Plain;
            } else {
                c.appear = std::max(c.appear - kImagesRate * k, 0.0f);
                if (c.appear <= 0.0f) close = Close::Plain;
            }
            break;
        case kChoiceFadingToSave:
            // After about ten frames the menu stops in the save-requested phase, still installed
            // and still waited for. This method does nothing more with that phase.
            c.appear -= kImagesRate * k;
            if (c.appear <= 0.0f) {
                c.appear = 0.0f;
                c.phase = kChoiceSaveRequested;
            }
            break;
        default:
            break;
        }
    }
    if (close == Close::None) return;
    // Read before the reset, because c refers into the choice and is gone after it. The log line
    // stands above the reset for the same reason.
    const bool panels = c.kind == ChoiceKind::Panels;
    LOG_DEBUG(kLog, "choice into {} closed", c.target);
    choice.reset();
    wait = WaitState::none();
    if (panels) choice_sheet_parts.reset();
    if (close == Close::Page) clear_message_page(true);
}

// ---- input

void Game::confirm_choice(uint64_t index) {
    // Only the index and the disabled flag are checked, not the phase, so a caller that wants a
    // fully shown menu must test that itself.
    if (!choice || index >= choice->options.size() || choice->options[index].disabled) return;
    ChoiceState& c = *choice;
    c.cursor = index;
    const ChoiceOption& option = c.options[index];
    switch (c.kind) {
    case ChoiceKind::List:
    case ChoiceKind::Panels:
        c.phase = kChoiceClosing;
        // Only the first title's closing counts this timer down; the second title closes by its
        // fade alone.
        if (!second_title()) c.close_timer = 1.0f;
        // The variable is set at the moment of confirming, while the wait holds until the menu has
        // closed, so the answer is in place before the script goes on.
        assign_var(c.target, option.value);
        last_pick = int32_t(index);
        play_system_sound(second_title() ? kSecondConfirmSound : kFirstConfirmSound);
        break;
    case ChoiceKind::Images:
        c.phase = kChoiceClosing;
        assign_var(c.target, option.value);
        last_pick = int32_t(index);
        play_system_sound(kImagesConfirmSound);
        break;
    case ChoiceKind::SaveImages:
        // Here neither the variable nor the last pick is written: option 1 fades towards the save
        // request and option 0 simply closes.
        c.phase = index == 1 ? kChoiceFadingToSave : kChoiceClosing;
        play_system_sound(kImagesConfirmSound);
        break;
    }
    LOG_DEBUG(kLog, "option {} of {} confirmed into {}", index, c.options.size(), c.target);
}

namespace {

uint64_t cursor_sound(bool second) { return second ? kSecondCursorSound : kFirstCursorSound; }

}  // namespace

void Game::choice_cursor_step(int32_t direction, bool clamp) {
    if (!choice || choice->phase != kChoiceShown) return;
    ChoiceState& c = *choice;
    const int64_t n = int64_t(c.options.size());
    std::optional<int64_t> target;
    switch (c.kind) {
    case ChoiceKind::Panels:
        // For panels this step is a jump to the first or the last one; choice_move_cursor goes
        // through them one by one.
        target = direction < 0 ? 0 : int64_t(kPanelCount) - 1;
        break;
    case ChoiceKind::Images:
    case ChoiceKind::SaveImages:
        if (c.cursor)
            target = direction >= 0 ? (*c.cursor == 0 ? 1 : 0) : (*c.cursor == 1 ? 0 : 1);
        else
            target = direction >= 0 ? 0 : 1;
        break;
    case ChoiceKind::List:
        if (n == 0) return;
        if (second_title()) {
            // Without a cursor the position is -1, so a step down lands on row 0 and a step up on
            // the last row unless clamped. Disabled rows can hold the cursor here, and
            // confirm_choice turns them down.
            const int64_t cur = c.cursor ? int64_t(*c.cursor) : -1;
            if (direction > 0) {
                if (cur < n - 1)
                    target = cur + 1;
                else if (!clamp)
                    target = 0;
            } else if (direction < 0) {
                if (cur > 0)
                    target = cur - 1;
                else if (!clamp)
                    target = n - 1;
            }
        } else {
            // Steps over disabled options, at most once round the list.
            int64_t at = c.cursor ? int64_t(*c.cursor) : (direction <= 0 ? n : -1);
            const int64_t step = direction > 0 ? 1 : direction < 0 ? -1 : 0;
            if (step == 0) return;
            for (int64_t i = 0; i < n; ++i) {
                // Adding n after the first remainder keeps a step up from row 0 positive: with
                // four rows, (-1 % 4 + 4) % 4 is 3. This branch wraps whether or not clamp is set.
                // If every row is disabled, no target is found and the cursor stays.
                at = ((at + step) % n + n) % n;
                if (!c.options[size_t(at)].disabled) {
                    target = at;
                    break;
                }
            }
        }
        break;
    }
    // A step that ends on the same option leaves the highlight alone and makes no sound.
    if (!target || (c.cursor && int64_t(*c.cursor) == *target)) return;
    c.move_cursor(uint64_t(*target));
    play_system_sound(cursor_sound(second_title()));
}

void Game::choice_move_cursor(bool forward, bool clamp) {
    if (!choice || choice->phase != kChoiceShown) return;
    ChoiceState& c = *choice;
    int64_t target = 0;
    const int64_t cur = c.cursor ? int64_t(*c.cursor) : -1;
    const int64_t last = int64_t(kPanelCount) - 1;
    switch (c.kind) {
    case ChoiceKind::Panels:
        // With no cursor yet, forward goes to panel 0 and backward to the last panel, or to panel
        // 0 when clamped.
        if (forward)
            target = cur < last ? cur + 1 : clamp ? last : 0;
        else
            target = cur > 0 ? cur - 1 : clamp ? 0 : last;
        break;
    case ChoiceKind::Images:
    case ChoiceKind::SaveImages:
        // For the two images the direction names the option itself, so repeating it changes
        // nothing; choice_cursor_step switches between them instead.
        target = forward ? 1 : 0;
        break;
    case ChoiceKind::List:
        return;
    }
    if (cur == target) return;
    c.move_cursor(uint64_t(target));
    play_system_sound(cursor_sound(second_title()));
}

std::optional<uint64_t> Game::choice_option_at(float x, float y) const {
    if (!choice) return std::nullopt;
    const ChoiceState& c = *choice;
    switch (c.kind) {
    case ChoiceKind::Panels:
        // At (195, 500) the rectangles of panels 0 and 1 both hold the point; panel 1 is tested
        // earlier and wins.
        for (uint8_t i : kPanelTestOrder)
            if (kPanelRects[i].holds(x, y)) return i;
        // The answer may be a disabled option or come from a menu that is still moving; callers
        // decide whether that counts.
        return std::nullopt;
    case ChoiceKind::Images:
    case ChoiceKind::SaveImages:
        for (size_t i = 0; i < kImageRects.size(); ++i)
            if (kImageRects[i].holds(x, y)) return i;
        return std::nullopt;
    case ChoiceKind::List:
        break;
    }
    if (second_title()) {
        const auto positions = choice_layout_positions(c);
        for (size_t i = 0; i < positions.size(); ++i) {
            const auto [px, py] = positions[i];
            const bool tall = i < c.line_counts.size() && c.line_counts[i] >= 2;
            // A row at rest starts at (0 + 35) * 3 = 105 and is 1713 wide, so it ends at 1818. The
            // size is already in screen units and is not scaled.
            const Rect r{(px + kSecondRowX) * kLayoutX, (py + kSecondRowY) * kLayoutY, kSecondRowWidth,
                         tall ? kSecondTallRowHeight : kSecondRowHeight};
            if (r.holds(x, y)) return i;
        }
        return std::nullopt;
    }
    const ChoiceMetrics m = choice_metrics();
    const bool en = english_text();
    for (size_t i = 0; i < c.options.size(); ++i) {
        // The top is the row's baseline less the ascent, cut down to a whole row of the 448-row
        // space: 153.999 is 63.88 rows, so 63 are kept and the top becomes 151.875. Where two
        // rectangles overlap, the upper row wins because it is tested first.
        Rect r{en ? kFirstLeftEnglish : kFirstLeft,
               std::trunc((c.top_y + float(i) * m.pitch - m.ascent) / kLayoutY) * kLayoutY, kFirstRowWidth,
               kFirstRowHeight};
        if (multi_language_edition()) {
            r.w = en ? kFirstRowWidthEnglishWide : kFirstRowWidth;
            // The text is expanded before the search, so a '^' brought in by a script reference
            // also makes the row tall.
            if (expand_script_text(c.options[i].text).find('^') != std::string::npos) r.h = kFirstTallRowHeight;
        }
        if (r.holds(x, y)) return i;
    }
    return std::nullopt;
}

void Game::choice_pointer_update(bool active, float x, float y) {
    // The position is stored even when the pointer is not active, so it stays current for later
    // readers.
    pointer_x = x;
    pointer_y = y;
    if (!active) return;
    if (choice && choice->phase == kChoiceShown) {
        const auto hit = choice_option_at(x, y);
        // Resting on the same option must not count as a move, or every update would restart the
        // highlight and repeat the sound. Disabled options do not take the pointer's cursor.
        if (hit && !choice->options[*hit].disabled && choice->cursor != hit) {
            choice->move_cursor(*hit);
            play_system_sound(cursor_sound(second_title()));
        }
    }
    // Tested apart from the choice, so one update can serve both. Only a changed row sounds, as
    // above.
    if (teatime && teatime->accepts_input()) {
        const auto row = teatime_row_at(x, y);
        if (row && *row != teatime->cursor) {
            teatime->cursor = *row;
            play_system_sound(kTeaTimeCursorSound);
        }
    }
}

}  // namespace ostrel::game
