#include "testing/sample_story_conf_parts.hpp"

#include <array>
#include <string>

#include "testing/sample_canvas.hpp"
#include "testing/sample_label_text.hpp"

namespace ostrel::testing {
namespace {

// Where the sliders' track starts in the knob's cell and in the pages' backgrounds (which
// the screen draws 386 texels right of the bar), and how long it is.
constexpr int kTrackStart = 468, kPageTrackStart = kTrackStart - 24, kTrackLength = 508;
// A slider row's controls sit on one line 9 rows below the top of its arrows (the knob's
// cell starts 108 rows above them): the text page's speed samples are drawn from 63 rows
// below the arrows' top upwards, and the row's controls stay above them.
constexpr int kConfArrowLine = 9, kConfKnobLine = 108 + kConfArrowLine;
// Row labels end left of the on/off buttons, which start 345 texels into the pages.
constexpr int kConfLabelX = 56, kConfLabelWidth = 270;
// A chosen control (the shown page, the setting in force): a gold ground with a dark
// label, which stays readable when the focus' added copy brightens it.
constexpr Rgba8 kConfChosenGround{150, 115, 50, 235}, kConfChosenText{0, 0, 0, 255};
// A lit arrow or knob: a dark gold that the focus' added copy brings up to gold.
constexpr Rgba8 kConfLit{64, 48, 18, 255};

// The configuration's control labels in one language: page tabs, reset, on and off, mute,
// test and the option buttons.
struct ConfTexts {
    std::array<const char*, 3> tabs;
    const char *reset, *on, *off, *mute, *test;
    std::array<const char*, 2> options;  // the option buttons' two rows
};

ConfTexts conf_texts(const std::string& code) {
    if (code == "en")
        return {{"Text", "Sound", "Manual"}, "Default", "On", "Off", "Mute", "Test", {"Instant", "Unread too"}};
    if (code == "zc") return {{"文字", "声音", "说明"}, "初始化", "开", "关", "静音", "试听", {"瞬间显示", "包括未读"}};
    if (code == "zt") return {{"文字", "聲音", "說明"}, "初始化", "開", "關", "靜音", "試聽", {"瞬間顯示", "包括未讀"}};
    return {{"テキスト", "サウンド", "マニュアル"}, "初期化", "オン", "オフ", "ミュート", "テスト", {"瞬間表示", "未読も"}};
}

constexpr std::array<const char*, 4> kTextLanguages = {"日本語", "English", "简体中文", "繁體中文"};

// A labelled button of the configuration: as the screens' other buttons, but a chosen one
// is gold with a dark label.
void conf_button(Canvas& c, LabelFonts& fonts, int x, int y, int w, int h, const char* label, int state) {
    if (state != 2) return button(c, fonts, x, y, w, h, label, state);
    c.rect(x, y, x + w, y + h, kConfChosenGround);
    c.rect(x, y + h - 3, x + w, y + h, kGold);
    uint16_t size = uint16_t(h * 9 / 20);
    while (size > 12 && fonts.width(label, size) > w - 16) --size;
    fonts.draw(c.px, c.w, c.h, label, x + w / 2, y + h / 2 + h / 5, size, kConfChosenText);
}

// A check box with its label in a cell: state 0 plain, 1 focused, 2 chosen (ticked).
void check_box(Canvas& c, LabelFonts& fonts, int x, int y, int w, int h, const char* label, int state) {
    c.rect(x, y, x + w, y + h, state == 1 ? kFocusGround : Rgba8{30, 40, 72, 200});
    const int side = h - 16, bx = x + 8, by = y + 8;
    c.rect(bx, by, bx + side, by + side, kCream);
    c.rect(bx + 3, by + 3, bx + side - 3, by + side - 3, kNight);
    if (state == 2)
        for (int i = 0; i < side - 10; ++i) {  // the tick: a short stroke down, a long one up
            const int px = bx + 5 + i, py = i < side / 3 ? by + side / 2 + i : by + side / 2 + side / 3 - (i - side / 3);
            c.rect(px, py - 2, px + 2, py + 2, kGold);
        }
    uint16_t size = uint16_t(h * 11 / 20);
    while (size > 10 && fonts.width(label, size) > w - side - 24) --size;
    // Beside the box: the screens cut these cells narrower than drawn.
    fonts.draw(c.px, c.w, c.h, label, x + side + 16, y + h / 2 + h / 5, size, state == 1 ? kFocusText : kCream,
               false);
}

// A page-step arrow pointing left or right, lit or not, in an 80 x 40 cell, on the row's
// line.
void arrow(Canvas& c, int x, int y, bool left, bool lit) {
    const Rgba8 colour = lit ? kConfLit : kCream;
    for (int col = 0; col < 30; ++col) {
        const int half = left ? col * 9 / 29 : (29 - col) * 9 / 29;
        c.rect(x + 25 + col, y + kConfArrowLine - half, x + 26 + col, y + kConfArrowLine + half + 1, colour);
    }
}

Canvas conf_sheet(const std::string& name, const std::string& code, LabelFonts& fonts) {
    const ConfTexts t = conf_texts(code);
    if (name == "btn_base0") {  // the page tabs: columns plain, focused, chosen
        Canvas c(616, 272);
        for (int k = 0; k < 3; ++k)
            for (int id = 0; id < 3; ++id)
                conf_button(c, fonts, 8 + 200 * k, 8 + 88 * id, 192, 80, t.tabs[size_t(id)], k);
        return c;
    }
    if (name == "btn_default") {  // reset: plain above, lit below
        Canvas c(352, 200);
        button(c, fonts, 32, 24, 288, 72, t.reset, 0);
        button(c, fonts, 32, 120, 288, 72, t.reset, 1);
        return c;
    }
    if (name == "conf_stxt01") {  // left and right arrows, plain above, lit below
        Canvas c(168, 89);
        for (int lit = 0; lit < 2; ++lit)
            for (int right = 0; right < 2; ++right) arrow(c, 88 * right, 49 * lit, right == 0, lit == 1);
        return c;
    }
    if (name == "conf_sbtn") {
        // The slider's knob, lit above, plain below: centred where the track starts (the
        // screen moves the cell along the track by the value), on the row's line.
        Canvas c(936, 504);
        for (int lit = 0; lit < 2; ++lit) {
            const int y = 256 * (1 - lit) + kConfKnobLine, x = kTrackStart;
            const Rgba8 edge = lit ? kConfLit : kCream;
            c.rect(x - 14, y - 15, x + 14, y + 15, edge);
            c.rect(x - 10, y - 11, x + 10, y + 11, kNight);
            c.rect(x - 3, y - 8, x + 3, y + 8, lit ? kConfLit : kMuted);
        }
        return c;
    }
    if (name == "btn_base2") {  // the value boxes: two rows, columns plain, focused, chosen
        const bool wide = code == "en";
        Canvas c(1192, 152);
        for (int k = 0; k < 3; ++k)
            for (int row = 0; row < 2; ++row) {
                const int x = wide ? 400 * k : 8 + 304 * k, y = 80 * row, w = wide ? 392 : 288;
                conf_button(c, fonts, x, y, w, 72, t.options[size_t(row)], k);
                c.rect(x, y, x + w, y + 3, k == 1 ? kFocusLine : kCream);
            }
        return c;
    }
    if (name == "btn_base1") {
        // The on/off pairs: bands of 48 rows from row 16, 88 apart (on, off, on, ...),
        // columns plain, focused, chosen, 256 texels apart. In English the off buttons of
        // pairs 2 and 3 (bands 5 and 7) are wider, in columns 448 apart.
        const bool english = code == "en";
        Canvas c(1344, 688);
        for (int k = 0; k < 3; ++k)
            for (int band = 0; band < 8; ++band) {
                const bool wide = english && (band == 5 || band == 7);
                const int x = wide ? 448 * k : 256 * k, w = wide ? 440 : 248;
                check_box(c, fonts, x, 16 + 88 * band, w, 48, band % 2 == 0 ? t.on : t.off, k);
            }
        return c;
    }
    if (name == "btn_mute") {
        Canvas c(488, 96);
        for (int k = 0; k < 3; ++k) check_box(c, fonts, 32 + 152 * k, 32, 136, 64, t.mute, k);
        return c;
    }
    if (name == "btn_test") {  // the voice test: plain, lit
        Canvas c(288, 96);
        button(c, fonts, 32, 32, 104, 56, t.test, 0);
        button(c, fonts, 152, 32, 104, 56, t.test, 1);
        return c;
    }
    // The text languages: a row each, columns plain, focused, chosen.
    Canvas c(760, 352);
    for (int k = 0; k < 3; ++k)
        for (int id = 0; id < 4; ++id)
            conf_button(c, fonts, 256 * k, 88 * id, 248, 80, kTextLanguages[size_t(id)], k);
    return c;
}

// ---- the pages' backgrounds: the rows' labels, the sliders' tracks, headings, the voice
// rows' faces and names, the manual

// The page texts in one language.
struct PageTexts {
    std::array<const char*, 4> sliders;  // text speed, auto speed, auto wait, voice wait
    std::array<const char*, 4> pairs;    // skip, voice after a click, skip at choices, window effects
    const char* language;
    std::array<const char*, 3> volumes;  // music, effects, voices
    std::array<const char*, 2> sound_pairs;  // sound on, backlog voices
    const char* voices_heading;
    std::array<const char*, 3> names;  // the two characters, then the one not met yet
    const char* manual_heading;
    std::array<std::array<const char*, 2>, 5> manual;  // a key, what it does
};

PageTexts page_texts(const std::string& code) {
    if (code == "en")
        return {{"Text speed", "Auto-mode speed", "Auto-mode wait", "Voice wait"},
                {"Skip", "Voice after a click", "Stop skipping at choices", "Window effects"}, "Text language",
                {"Music", "Sound effects", "Voices"}, {"Sound", "Backlog voices"}, "Character voices",
                {"Nanami", "Minato", "???"}, "Controls",
                {{{"Enter / Click", "Read on, choose"}, {"Arrow keys", "Move the cursor"}, {"M", "Open the menu"},
                  {"B", "Back"}, {"Wheel up", "Read the backlog"}}}};
    if (code == "zc")
        return {{"文字速度", "自动模式速度", "自动模式等待", "语音等待"},
                {"跳过", "点击后继续语音", "选项处停止跳过", "窗口效果"}, "文本语言",
                {"音乐", "音效", "语音"}, {"声音", "回想语音"}, "角色语音", {"七海", "湊", "？？？"}, "操作说明",
                {{{"Enter / 点击", "继续阅读、确定"}, {"方向键", "移动光标"}, {"M", "打开菜单"}, {"B", "返回"},
                  {"滚轮向上", "查看回想"}}}};
    if (code == "zt")
        return {{"文字速度", "自動模式速度", "自動模式等待", "語音等待"},
                {"跳過", "點擊後繼續語音", "選項處停止跳過", "視窗效果"}, "文字語言",
                {"音樂", "音效", "語音"}, {"聲音", "回想語音"}, "角色語音", {"七海", "湊", "？？？"}, "操作說明",
                {{{"Enter / 點擊", "繼續閱讀、確定"}, {"方向鍵", "移動游標"}, {"M", "開啟選單"}, {"B", "返回"},
                  {"滾輪向上", "查看回想"}}}};
    return {{"文字の速さ", "オートの速さ", "オートの待ち時間", "ボイスの待ち時間"},
            {"スキップ", "クリック後もボイス", "選択肢でスキップ停止", "ウィンドウ効果"}, "テキストの言語",
            {"BGM", "効果音", "ボイス"}, {"サウンド", "バックログのボイス"}, "キャラクターボイス",
            {"ななみ", "みなと", "？？？"}, "操作説明",
            {{{"Enter / クリック", "読み進める・決定"}, {"矢印キー", "カーソルの移動"}, {"M", "メニューを開く"},
              {"B", "戻る"}, {"ホイール上", "バックログを読む"}}}};
}

constexpr Rgba8 kRule{90, 110, 168, 110};

// A heading of `size` with a gold rule under it, its baseline at `y`.
void heading(Canvas& c, LabelFonts& fonts, const char* text, int y, uint16_t size = 36) {
    while (size > 16 && fonts.width(text, size) > kConfLabelWidth) --size;
    fonts.draw(c.px, c.w, c.h, text, 40, y, size, kGold, false);
    c.rect(40, y + 4 + size / 4, int(c.w) - 40, y + 6 + size / 4, kGold);
}

// A row's label at the left, centred on the row `centre`, with a faint rule under the row.
void row_label(Canvas& c, LabelFonts& fonts, const char* text, int centre, int rule) {
    uint16_t size = 32;
    while (size > 16 && fonts.width(text, size) > kConfLabelWidth) --size;
    fonts.draw(c.px, c.w, c.h, text, kConfLabelX, centre + size / 3, size, kCream, false);
    if (rule > 0) c.rect(40, rule, int(c.w) - 40, rule + 1, kRule);
}

// A slider's track on the row's line `centre`, with a tick at every quarter.
void track(Canvas& c, int centre) {
    c.rect(kPageTrackStart, centre - 3, kPageTrackStart + kTrackLength, centre + 3, kMuted);
    for (int q = 0; q <= 4; ++q) {
        const int x = kPageTrackStart + kTrackLength * q / 4;
        c.rect(x - 1, centre - 8, x + 1, centre + 8, kMuted);
    }
}

// The rows of the text page, in the page's own rows (the screen draws it 164 rows below
// the canvas top): the sliders' arrows at 79, 258, 430 and 575, the on/off pairs from 715,
// 867, 1020 and 1179, the languages from 1322.
Canvas system_page(const PageTexts& t, LabelFonts& fonts) {
    Canvas c(1432, 1560);
    constexpr std::array<int, 4> kSliderRows{79, 258, 430, 575}, kPairRows{715, 867, 1020, 1179};
    for (size_t i = 0; i < kSliderRows.size(); ++i) {
        const int centre = kSliderRows[i] + kConfArrowLine;
        row_label(c, fonts, t.sliders[i], centre, kSliderRows[i] + 130);
        track(c, centre);
    }
    for (size_t i = 0; i < kPairRows.size(); ++i)
        row_label(c, fonts, t.pairs[i], kPairRows[i] + 48, kPairRows[i] + 120);
    row_label(c, fonts, t.language, 1362, 0);
    return c;
}

// The sound page's volume rows (arrows at 89, 155 and 223 of its 328).
Canvas sound_page(const PageTexts& t, LabelFonts& fonts) {
    Canvas c(1432, 328);
    constexpr std::array<int, 3> kRows{89, 155, 223};
    for (size_t i = 0; i < kRows.size(); ++i) {
        row_label(c, fonts, t.volumes[i], kRows[i] + kConfArrowLine, 0);
        track(c, kRows[i] + kConfArrowLine);
    }
    return c;
}

// The voices' sheet: rows 0..386 the header (the two sound pairs, the voices' heading
// under the second pair's off button, which ends at row 336), 386..508 one voice row (its
// track on the row's line, 24 rows below the arrows' top, a rule under it), 508..527 the
// list's closing edge.
Canvas voice_page(const PageTexts& t, LabelFonts& fonts) {
    Canvas c(1432, 527);
    row_label(c, fonts, t.sound_pairs[0], 139, 0);
    row_label(c, fonts, t.sound_pairs[1], 285, 0);
    heading(c, fonts, t.voices_heading, 372, 30);
    track(c, 386 + 24 + kConfArrowLine);
    c.rect(40, 505, 1392, 506, kRule);
    c.rect(40, 508, 1392, 511, kGold);
    return c;
}

// The faces of the voice rows: face i in (32, 32 + 96 i, 304, 80), a portrait in its
// first 68 rows at its left, over the name, which the screen draws from row 72 of the
// face; 18 the one not met yet, 19 none.
Canvas faces() {
    Canvas c(368, 32 + 96 * 20);
    constexpr Rgba8 kSkin{250, 222, 200, 255};
    const Rgba8 hair[] = {{110, 70, 40, 255}, {30, 30, 40, 255}};
    for (int i = 0; i < 19; ++i) {
        const int x = 32, y = 32 + 96 * i;
        c.rect(x, y, x + 68, y + 68, {30, 40, 72, 220});
        c.rect(x, y + 65, x + 68, y + 68, kMuted);
        if (i == 18 || i > 1) {  // a silhouette
            c.disc(x + 34, y + 29, 19, {60, 70, 100, 255});
            c.trapezoid(x + 34, y + 48, y + 68, 12, 29, {60, 70, 100, 255});
            continue;
        }
        c.trapezoid(x + 34, y + 48, y + 68, 12, 29, i == 0 ? Rgba8{70, 110, 200, 255} : Rgba8{60, 150, 90, 255});
        if (i == 0) c.rect(x + 12, y + 12, x + 56, y + 54, hair[0]);
        c.disc(x + 34, y + 31, 19, kSkin);
        c.arc(x + 34, y + 31, 14, 8, -3.1416, 0.0, hair[size_t(i)]);
        c.disc(x + 27, y + 33, 3, {40, 30, 30, 255});
        c.disc(x + 41, y + 33, 3, {40, 30, 30, 255});
    }
    return c;
}

// The voice rows' names in their cells (English cells 3, 6, 10 and 17 are wider), in
// the cells' top rows: the screen draws the cells 38 rows above the row's lower edge. The
// sample's characters are names 0 and 1, 18 the one not met yet.
Canvas names(const PageTexts& t, LabelFonts& fonts) {
    Canvas c(480, 600);
    const auto name = [&](int x, int y, const char* text) {
        fonts.draw(c.px, c.w, c.h, text, x + 4, y + 26, 24, kCream, false);
    };
    name(32, 32, t.names[0]);
    name(32, 96, t.names[1]);
    name(336, 352, t.names[2]);
    return c;
}

Canvas manual_page(const PageTexts& t, LabelFonts& fonts) {
    Canvas c(1416, 720);
    c.rect(0, 0, 1416, 720, {20, 26, 52, 200});
    heading(c, fonts, t.manual_heading, 70);
    for (size_t i = 0; i < t.manual.size(); ++i) {
        const int y = 170 + 100 * int(i);
        fonts.draw(c.px, c.w, c.h, t.manual[i][0], 80, y, 34, kGold, false);
        fonts.draw(c.px, c.w, c.h, t.manual[i][1], 520, y, 34, kCream, false);
        c.rect(60, y + 30, 1356, y + 31, kRule);
    }
    return c;
}

}  // namespace

std::vector<BntxWriterTexture> story_conf_part_textures(const std::string& code, LabelFonts& fonts) {
    const PageTexts t = page_texts(code);
    std::vector<std::pair<const char*, Canvas>> sheets;
    sheets.emplace_back("tab_bg", Canvas(8, 72));  // a dim strip behind the tabs, a gold rule under them
    sheets.back().second.rect(0, 0, 8, 68, {20, 26, 52, 120});
    sheets.back().second.rect(0, 68, 8, 71, kGold);
    sheets.emplace_back("system_bg", system_page(t, fonts));
    sheets.emplace_back("sound_bg", sound_page(t, fonts));
    sheets.emplace_back("voice_bg", voice_page(t, fonts));
    sheets.emplace_back("conf_faceicon", faces());
    sheets.emplace_back("conf_name", names(t, fonts));
    sheets.emplace_back("conf_manual0_ja", manual_page(t, fonts));
    static const char* const kControls[] = {"btn_base0", "btn_default", "conf_stxt01", "conf_sbtn", "btn_base2",
                                            "btn_base1", "btn_mute",    "btn_test",    "conf_language"};
    for (const char* name : kControls) sheets.emplace_back(name, conf_sheet(name, code, fonts));
    std::vector<BntxWriterTexture> out;
    for (auto& [name, c] : sheets) out.push_back({name, format::BntxFormat::Rgba8, c.w, c.h, 1, std::move(c.px), false});
    return out;
}

}  // namespace ostrel::testing
