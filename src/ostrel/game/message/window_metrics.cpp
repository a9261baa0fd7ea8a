/*
 * Turns a window style number and the script's window variables into frame rows and text box
 * metrics for both titles. A WindowStyleSource selects the variant, style_count bounds the style,
 * and window_style_row and window_text_origin then read either the constant tables or the second
 * title's records. message_layout_metrics starts from default_message_box and overrides it for the
 * fixed layout, a framed style or a line kind. Positions go from 1280x720 to 640x448 and then to
 * the logical space, so a value needs the factor of its own space.
 */
#include "game/model/window_metrics.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/core.h>

#include "assets/asset_store.hpp"
#include "game/game.hpp"
#include "game/model/message_window_units.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/settings_access.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel::game {
namespace {

// ---- the first title's styles

// Styles 3 to 32 come in pairs that share the frame position and the text origin
// offset (1280x720 space) and differ in their frame part.
struct StylePair {
    float x, y;
    float origin_x, origin_y;
};
// Indexed by (style - 3) / 2, so styles 3 and 4 read entry 0 and styles 31 and 32 read entry 14.
constexpr std::array<StylePair, 15> kPairedStyles = {{
    {525, 414, 98, 80}, {328, 393, 100, 114}, {90, 388, 100, 138}, {525, 44, 98, 67},  {328, 34, 100, 84},
    {90, 13, 100, 89},  {94, 414, 79, 80},    {79, 393, 90, 114},  {63, 388, 113, 138}, {94, 44, 79, 67},
    {79, 34, 90, 84},   {63, 13, 113, 89},    {338, 229, 98, 67},  {196, 210, 100, 64}, {71, 198, 100, 89},
}};
// Frame part of style 3 in the Japanese edition; each later style adds one.
constexpr uint16_t kFirstPairedPart = 91;
// The multi-language edition's parts of styles 3 to 32 lie this many further.
constexpr uint16_t kMultiPartShift = 3;
// Frame parts of the unstyled windows 0..2 (the multi-language edition's English ones
// follow them).
constexpr uint16_t kUnstyledPart = 60;
constexpr uint16_t kEnglishUnstyledPart = 63;
// The text widths of the paired styles, by ((style - 3) mod 6) / 2.
constexpr std::array<float, 3> kPairedWidths = {299.83f, 405.57f, 509.77f};

// The multi-language edition's own styles 33 to 55.
struct OwnStyle {
    float x, y;
    uint16_t part;
    // Relative to the frame position; window_text_origin adds the two before it scales them.
    float origin_x, origin_y;
    float scale_x, scale_y;
};
// Indexed by style - 33, so the order of the entries is the style numbering.
constexpr std::array<OwnStyle, 23> kMultiStyles = {{
    {318, 393, 96, 70, 110, 1.12f, 1.0f},   {318, 393, 96, 80, 102, 1.12f, 1.09f}, {70, 388, 98, 81, 134, 1.07f, 1.0f},
    {90, 378, 98, 99, 120, 1.0f, 1.09f},    {250, 378, 98, 90, 120, 1.07f, 1.0f},  {300, 388, 99, 99, 110, 1.0f, 1.0f},
    {268, 34, 102, 65, 80, 1.11f, 1.0f},    {98, 34, 102, 65, 80, 1.4f, 1.0f},     {198, 34, 103, 85, 82.66f, 1.14f, 1.0f},
    {-5, 13, 104, 45, 89, 1.14f, 1.0f},     {90, 13, 104, 65, 89, 1.01f, 1.0f},    {105, 23, 104, 95, 65, 1.0f, 1.0f},
    {90, 13, 105, 99, 69, 1.0f, 1.0f},      {-101, 393, 108, 90, 110, 1.01f, 1.0f}, {43, 388, 110, 104, 120, 1.1f, 1.0f},
    {63, 388, 110, 85, 126, 1.1f, 1.0f},    {29, 34, 114, 89, 82.66f, 1.3f, 1.0f}, {-47, 13, 116, 103, 65, 1.12f, 1.0f},
    {-17, 13, 116, 93, 89, 1.12f, 1.0f},    {18, 13, 117, 103, 89, 1.11f, 1.0f},   {21, 198, 122, 70, 80.33f, 1.11f, 1.0f},
    {61, 198, 122, 82, 55, 1.06f, 1.0f},    {11, 198, 123, 70, 80.33f, 1.11f, 1.0f},
}};
constexpr int32_t kFirstMultiStyle = 33;
// Counts include the unstyled windows 0 to 2, so the last valid style is one less: 32 here and 55
// in the multi-language edition.
constexpr uint32_t kJapaneseStyleCount = 33;
constexpr uint32_t kMultiStyleCount = 56;
// The multi-language edition's wide style and the width of its other own styles.
constexpr int32_t kWideStyle = 42;
constexpr float kWideStyleWidth = 580;
// Text widths are in 640-wide units and are tripled for the box, so 464 becomes 1392 and 573
// becomes 1719.
constexpr float kOwnStyleWidth = 464, kOwnStyleWidthEnglish = 573;

// ---- the second title's styles
// The records' frame positions are in a 640x448 space, the rows' in 1280x720.
constexpr float kRecordToRowX = 2.0f;
constexpr float kRowHeight = 720.0f, kRecordHeight = 448.0f;
// English parts of the unstyled windows 0..2.
constexpr uint16_t kSecondEnglishUnstyledPart = 62;
constexpr float kSecondDefaultWidth = 436, kSecondDefaultWidthEnglish = 556;
// Text origins are in a 1024x576 space.
constexpr float kOriginScaleX = 0.625f, kOriginScaleY = 0.77778f;
// A bubble of F1108 lines rises by this much per line (and a base amount).
constexpr float kBubbleLineUnits = 41, kBubbleBaseUnits = 26, kBubbleUnitScale = 0.41481f;

// ---- offsets (index tables; out of range gives 0)
constexpr std::array<float, 27> kFirstOffsetX = {0,    100,  120,  150,  20,   200, 250, 30,  40,  50,  500, 60,  70, 80,
                                                 -100, -120, -150, -200, -250, -30, -300, -40, -50, -60, -70, -80, 400};
constexpr std::array<float, 37> kFirstOffsetY = {0,    10,   100,  15,   150,  20,   200,  220,  230,  240,  25,  250, 270,
                                                 30,   300,  35,   50,   65,   -10,  -100, -15,  -150, -170, -180, -190, -20,
                                                 -200, -210, -220, -230, -30, -300, -40,  -45,  -50,  -55,  -60};
constexpr std::array<float, 18> kSecondOffsetX = {0,   100, 110,  130,  150,  160, 20,   200, 50,
                                                  90,  -10, -160, -200, -280, -30, -300, -50, -70};
constexpr std::array<float, 21> kSecondOffsetY = {0,   100,  180, 20,   200, 210, 30,   300, 40, 50, 60,
                                                  70,  -100, -150, -20, -200, -30, -300, -35, -40, -50};
// Brings the second title's offsets into the 1280x720 space that window_text_origin expects; an
// entry of 200 becomes 250.
constexpr float kSecondOffsetScale = 1.25f;

// The index comes straight from a script variable, so the sign is tested before the cast to size_t
// and a bad index means no offset.
template <size_t N>
float table_at(const std::array<float, N>& table, int32_t index) {
    return index >= 0 && size_t(index) < N ? table[size_t(index)] : 0.0f;
}

// ---- conversions to the 1920x1080 space
constexpr float kRowToLayoutX = 0.5f;            // 1280x720 to 640x448
constexpr float kRowToLayoutY = 448.0f / 720.0f;

// ---- metrics constants
constexpr float kWindowMetricsEnglishFactor = 0.9f;
constexpr float kWindowMetricsBaseAscent = 47.88f;
constexpr float kWindowMetricsAscentDivisor = 42.0f;
constexpr float kWindowMetricsSecondAscentFactor = 0.97368425f;
constexpr float kWindowMetricsGap = 4.0f;
constexpr float kMetricSize = 40.0f;  // the line metrics are taken at this size
constexpr float kFixedLeft = 508.74f, kFixedRightLimit = 1884.0f, kFixedWidthExtra = 169.58f;
constexpr float kFixedFirstY = 104.00062f;
constexpr float kFirstDepth = 156.69644f, kFirstDepthEnglish = 132.58929f;
constexpr float kBubbleFontFactor = 0.95f, kBubbleWidthScale = 0.8947369f;
// Applied once for the second title's framed windows and once for line kind 1, so both together
// take 16 off the pitch.
constexpr float kPitchCut = 8.0f;
constexpr uint8_t kZFirstLineKind = 1;
constexpr uint8_t kOrdinaryKind = 2;

// Base values of one title before text scaling. The fixed widths serve line modes other than 1;
// left and right serve the default box.
struct TitleValues {
    float size, size_english;
    float h;
    float left, right, left_english, right_english;
    float fixed_width, fixed_width_english;
    float spacing;
};
constexpr TitleValues kFirstTitle = {45.6f, 41.04f, 24, 264, 1656, 96, 1815, 464, 573, -2.0f};
constexpr TitleValues kSecondTitle = {44.4f, 39.96f, 23, 276, 1584, 90, 1758, 436, 556, -2.4f};

// The tone's high bytes fill F800 to F810 and its low bytes F811 to F821. The ranges touch, so a
// larger count would make them overlap.
constexpr int kToneLines = 11;

// The second title's count follows its loaded table, capped at kMaxWindowStyles. An empty table
// gives 0, which makes each style number invalid.
uint32_t style_count(const WindowStyleSource& source) {
    switch (source.variant) {
        case 0: return kJapaneseStyleCount;
        case 1: return kMultiStyleCount;
        default: return uint32_t(std::min(source.second_title.size(), kMaxWindowStyles));
    }
}

// Variant 0 has no separate English parts, so it keeps the common ones even when the text is
// English. Callers reject negative styles first.
bool english_unstyled(const WindowStyleSource& source, int32_t style) {
    return source.english && source.variant != 0 && style < kFirstFramedStyle;
}

// Requires variant 2, since for the others style_count does not describe second_title. The pointer
// refers to an element of second_title, so it is used while the source is alive.
const WindowStyleRecord* second_record(const WindowStyleSource& source, int32_t style) {
    if (style < 0 || uint32_t(style) >= style_count(source)) return nullptr;
    return &source.second_title[size_t(style)];
}

}  // namespace

// Doubles x and stretches y by 720/448: a record at (100, 224) gives a row at (200, 360).
WindowLayoutRow orvain_window_layout_row(const WindowStyleRecord& record) {
    const float scaled = record.frame_y * kRowHeight;
    return {record.frame_x * kRecordToRowX, record.part, scaled / kRecordHeight};
}

// Keeps the record order, so a row's index is its style number. Unlike style_count, this does not
// cap the number of rows.
std::vector<WindowLayoutRow> build_orvain_window_layout(std::span<const WindowStyleRecord> records) {
    std::vector<WindowLayoutRow> rows;
    rows.reserve(records.size());
    for (const WindowStyleRecord& r : records) rows.push_back(orvain_window_layout_row(r));
    return rows;
}

// Valid means framed: styles 0 to 2 fail here although window_style_row has rows for them. The
// lower bound is tested first, so a negative style never reaches the unsigned cast.
WindowStyleCount window_layout_row_count(const WindowStyleSource& source, int32_t style) {
    const uint32_t count = style_count(source);
    return {count, style >= kFirstFramedStyle && uint32_t(style) < count};
}

// Gives nullopt for a style outside the variant's count. Fields that a branch does not set, such
// as the scales of the paired styles, keep the defaults of WindowStyleRow.
std::optional<WindowStyleRow> window_style_row(const WindowStyleSource& source, int32_t style) {
    if (style < 0 || uint32_t(style) >= style_count(source)) return std::nullopt;
    WindowStyleRow row;
    if (source.variant == 2) {
        const WindowStyleRecord& r = source.second_title[size_t(style)];
        const WindowLayoutRow at = orvain_window_layout_row(r);
        row = {at.x, at.y, at.part_id, r.scale_x, r.scale_y};
        // Replaces just the part; position and scales still come from the record. Window 1 gets
        // part 63.
        if (english_unstyled(source, style)) row.part = uint16_t(kSecondEnglishUnstyledPart + style);
        return row;
    }
    const bool multi = source.variant == 1;
    if (style < kFirstFramedStyle) {
        // The unstyled windows' frames cover the screen from its origin.
        row.part = uint16_t((english_unstyled(source, style) ? kEnglishUnstyledPart : kUnstyledPart) + style);
    } else if (style < kFirstMultiStyle) {
        const StylePair& p = kPairedStyles[size_t(style - kFirstFramedStyle) / 2];
        row.x = p.x, row.y = p.y;
        // Both styles of a pair share a position but not a part: style 8 uses entry 2 and part 96,
        // or 99 in the multi-language edition.
        row.part = uint16_t(kFirstPairedPart + (style - kFirstFramedStyle) + (multi ? kMultiPartShift : 0));
    } else {
        // Only variant 1 gets here, because variant 0's count of 33 has already rejected these
        // styles; the same count keeps the index within the table.
        const OwnStyle& o = kMultiStyles[size_t(style - kFirstMultiStyle)];
        row = {o.x, o.y, o.part, o.scale_x, o.scale_y};
    }
    return row;
}

std::optional<WindowFrameRow> window_layout_row(const WindowStyleSource& source, int32_t style) {
    const auto row = window_style_row(source, style);
    if (!row) return std::nullopt;
    return WindowFrameRow{row->scale_x, row->part, row->scale_y};
}

WindowLayoutTable window_layout_table_for_variant(const WindowStyleSource& source) {
    WindowLayoutTable table;
    table.count = style_count(source);
    // The dereference holds because s stays below the count that window_style_row checks against.
    // Row s belongs to style s.
    for (uint32_t s = 0; s < table.count; ++s) table.rows.push_back(*window_style_row(source, int32_t(s)));
    return table;
}

float first_title_window_offset_x(int32_t index) { return table_at(kFirstOffsetX, index); }
float first_title_window_offset_y(int32_t index) { return table_at(kFirstOffsetY, index); }

// ---- Game members

int32_t Game::window_style() const {
    // The English style wins only when it is above 0; zero or a negative value falls back to the
    // common window style.
    const int32_t english_style = var(var_names::kEnglishWindowStyle);
    return english_text() && english_style > 0 ? english_style : var(var_names::kWindowStyle);
}

WindowStyleSource Game::window_style_source() const {
    WindowStyleSource source{TitleVariant(assets->variant), english_text(), {}};
    // Without a loaded table second_title stays empty, so the second title has no valid style and
    // its text uses the default box.
    if (assets->title_tables.window_styles) source.second_title = *assets->title_tables.window_styles;
    return source;
}

std::pair<float, float> Game::message_window_offset() const {
    if (second_title())
        return {table_at(kSecondOffsetX, var(var_names::kWindowOffsetX)) * kSecondOffsetScale,
                table_at(kSecondOffsetY, var(var_names::kWindowOffsetY)) * kSecondOffsetScale};
    return {table_at(kFirstOffsetX, var(var_names::kWindowOffsetX)),
            table_at(kFirstOffsetY, var(var_names::kWindowOffsetY))};
}

// Adds the style's text origin to the offset, given in 1280x720 units, and returns logical
// coordinates. A style without an entry contributes zero, leaving the offset and, for the second
// title, the bubble rise.
std::pair<float, float> Game::window_text_origin(int32_t style, float x_offset, float y_offset) const {
    const WindowStyleSource source = window_style_source();
    if (second_title()) {
        float ox = 0, oy = 0;
        if (const WindowStyleRecord* r = second_record(source, style))
            ox = r->origin_x * kOriginScaleX, oy = r->origin_y * kOriginScaleY;
        // The base amount already covers one line. With F1108 at 3 the rise is (2 * 41 + 26) *
        // 0.41481, about 44.8 units of the 448-high space.
        const float lines = float(var(var_names::kBubbleLines) - 1);
        oy -= (lines * kBubbleLineUnits + kBubbleBaseUnits) * kBubbleUnitScale;
        // ox and oy are already in 640x448 units, so only the offset takes the row factor here.
        // Scaling the sum would shrink the origin twice.
        return {(x_offset * kRowToLayoutX + ox) * kLayoutToLogicalX,
                (y_offset * kRowToLayoutY + oy) * kLayoutToLogicalY};
    }
    float fx = 0, fy = 0, px = 0, py = 0;
    if (style >= kFirstFramedStyle && style < kFirstMultiStyle) {
        const StylePair& p = kPairedStyles[size_t(style - kFirstFramedStyle) / 2];
        fx = p.x, fy = p.y, px = p.origin_x, py = p.origin_y;
    } else if (style >= kFirstMultiStyle && size_t(style - kFirstMultiStyle) < kMultiStyles.size()) {
        const OwnStyle& o = kMultiStyles[size_t(style - kFirstMultiStyle)];
        fx = o.x, fy = o.y, px = o.origin_x, py = o.origin_y;
    }
    // The first title's origins are relative to the frame, so both are summed before scaling:
    // style 3 without an offset gives x = (525 + 98) * 0.5 = 311.5 before the logical factor.
    return {(x_offset + fx + px) * kRowToLayoutX * kLayoutToLogicalX,
            (y_offset + fy + py) * kRowToLayoutY * kLayoutToLogicalY};
}

MessageBoxMetrics Game::message_layout_metrics() const { return message_layout_metrics(message.current_line_kind); }

// The box for ordinary lines without a framed window. It ignores style and line kind, and
// message_layout_metrics relies on its size and ascent as the base for its own scaling.
MessageBoxMetrics Game::default_message_box() const {
    const bool en = english_text();
    const bool second = second_title();
    const TitleValues& tv = second ? kSecondTitle : kFirstTitle;
    const FontMetricGlobals fm = font_metric_globals();
    const float scale = text_scale();
    const float message_ascent = float(fm.message_font_ascent) + 1.0f;

    // The ascent is proportional to the font's: at text scale 1 and a message_ascent of 42 it is
    // 47.88, or about 43.09 in English.
    float b = kWindowMetricsBaseAscent * (en ? kWindowMetricsEnglishFactor : 1.0f) * scale * message_ascent / kWindowMetricsAscentDivisor;
    if (second) b *= kWindowMetricsSecondAscentFactor;
    const float v = scale * (en ? tv.size_english : tv.size);
    MessageBoxMetrics m;
    m.left = en ? tv.left_english : tv.left;
    m.right = en ? tv.right_english : tv.right;
    m.size = v;
    m.gap = kWindowMetricsGap;
    m.width_scale = 1.0f;
    // The font height is taken at size 40 and rescaled to the text size; a height of 50 at size
    // 45.6 gives 24 + 57 = 81.
    m.pitch = tv.h + float(fm.message_font_height) * v / kMetricSize;
    m.ascent = b;
    m.spacing = tv.spacing;
    m.first_y = b + (en ? kFirstDepthEnglish : kFirstDepth);
    return m;
}

// Tries the cases in order: the fixed layout, a framed style, then the unstyled box, where only
// the line kind matters. The first match returns, so a framed style has no effect in the fixed
// layout.
MessageBoxMetrics Game::message_layout_metrics(uint8_t line_kind) const {
    const bool en = english_text();
    const bool second = second_title();
    const TitleValues& tv = second ? kSecondTitle : kFirstTitle;
    const FontMetricGlobals fm = font_metric_globals();
    const float message_ascent = float(fm.message_font_ascent) + 1.0f;
    const float bubble_ascent = float(fm.bubble_font_ascent) + 1.0f;

    MessageBoxMetrics m = default_message_box();
    const float v = m.size, b = m.ascent;
    const float t = en ? kFirstDepthEnglish : kFirstDepth;
    const int32_t s = window_style();
    if (var(var_names::kLineMode) != 1) {
        const float q = en ? tv.fixed_width_english : tv.fixed_width;
        m.left = kFixedLeft;
        // The first title's 464 gives 1900.74, which the limit cuts to 1884; the second title's
        // 436 gives 1816.74 and stays.
        m.right = std::min((q + kFixedWidthExtra) * 3.0f, kFixedRightLimit);
        m.first_y = kFixedFirstY + b;
        return m;
    }
    const WindowStyleSource source = window_style_source();
    if (window_layout_row_count(source, s).valid) {
        const auto [x_offset, y_offset] = message_window_offset();
        const auto [ox, oy] = window_text_origin(s, x_offset, y_offset);
        // Only the second title's English text is reduced in a framed window. The size factor c
        // must reach size, pitch and ascent alike, or the lines would no longer fit their glyphs.
        const bool shrink = second && en;
        const float c = shrink ? kBubbleFontFactor : 1.0f;
        const float d = shrink ? kBubbleWidthScale : 1.0f;
        float width = 0;
        if (second) {
            const WindowStyleRecord* r = second_record(source, s);
            width = r ? r->text_width : en ? kSecondDefaultWidthEnglish : kSecondDefaultWidth;
        } else if (s < kFirstMultiStyle) {
            // The three widths repeat every six styles: style 11 gives (8 mod 6) / 2 = 1, so
            // 405.57.
            width = kPairedWidths[size_t((s - kFirstFramedStyle) % 6) / 2];
        } else {
            width = s == kWideStyle ? kWideStyleWidth : en ? kOwnStyleWidthEnglish : kOwnStyleWidth;
        }
        m.left = ox;
        m.right = ox + 3.0f * width;
        m.size = v * c;
        m.width_scale = d;
        m.pitch = tv.h + float(fm.bubble_font_height) * c * v / kMetricSize;
        if (second) m.pitch -= kPitchCut;
        if (line_kind == kZFirstLineKind) m.pitch -= kPitchCut;
        // b already contains message_ascent, so dividing by it and multiplying by bubble_ascent
        // swaps one font's ascent for the other's. first_y below needs this new value.
        m.ascent = b * c * bubble_ascent / message_ascent;
        m.first_y = oy + m.ascent;
        return m;
    }
    // Ordinary lines keep the default box. Other kinds take the bubble font's height and ascent,
    // while size, left and right stay as they were.
    if (line_kind != kOrdinaryKind) {
        m.pitch = tv.h + float(fm.bubble_font_height) * v / kMetricSize;
        if (line_kind == kZFirstLineKind) m.pitch -= kPitchCut;
        m.ascent = b * bubble_ascent / message_ascent;
        m.first_y = t + m.ascent;
    }
    return m;
}

// Only the first title has a second window, and only in line mode 1 with a framed style; otherwise
// nullopt.
std::optional<int32_t> Game::second_window_style() const {
    if (second_title()) return std::nullopt;
    const int32_t s2 = var(var_names::kSecondWindowStyle);
    if (var(var_names::kLineMode) != 1 || !window_layout_row_count(window_style_source(), s2).valid)
        return std::nullopt;
    return s2;
}

std::optional<std::pair<float, float>> Game::second_window_offset() const {
    const auto s2 = second_window_style();
    if (!s2) return std::nullopt;
    const auto [ox2, oy2] =
        window_text_origin(*s2, first_title_window_offset_x(var(var_names::kSecondWindowOffsetX)),
                           first_title_window_offset_y(var(var_names::kSecondWindowOffsetY)));
    const MessageBoxMetrics m = message_layout_metrics();
    // The result is relative to the main text: added to a line one pitch below first_y, it lands
    // 47.88 under the second window's text origin. It therefore changes with the current line kind
    // and must be recomputed with it.
    return std::pair{ox2 - m.left, oy2 + kWindowMetricsBaseAscent - m.first_y - m.pitch};
}

// The first title always writes white. In the second, a framed style takes precedence, and the
// read-text setting is consulted only for styles up to 2.
void Game::write_window_tone_vars() {
    uint16_t k = kLineToneWhite;
    if (second_title()) {
        if (window_style() > 2)
            k = kLineToneStyled;
        else if (settings::read_text_tone(settings) == 1)
            k = kLineToneRead;
    }
    for (int i = 0; i < kToneLines; ++i) {
        // Each tone is split into two bytes because the high and low halves live in separate
        // variables.
        set_var(fmt::format("F{}", 800 + i), k >> 8);
        set_var(fmt::format("F{}", 811 + i), k & 0xFF);
    }
}

}  // namespace ostrel::game
