/*
 * Builds the sample's system message lists, one per language, by laying a fixed table of
 * four-language texts over a copy of the caller's numbered lines. Each table entry carries its own
 * line number, so the function walks the table once and writes each entry into all four lists at
 * that index. Numbers missing from the table, such as 16 and 17, keep the caller's text at that
 * stage. The lists then go to add_orvain_archive_lines as a last step before they are returned.
 * Nothing is kept between calls: the table is constant and the lists are local.
 */
#include "testing/sample_orvain_messages.hpp"

#include <array>
#include <cstddef>

#include "testing/sample_orvain_archive_texts.hpp"

namespace ostrel::testing {
namespace {

// One replaced message in all four languages. An entry is found by its number and not by its place
// in kLines, so the table may be grouped by page: 24 stands right after 1, and 170 comes before
// 159. Numbers should stay unique, since a second entry with the same number would overwrite the
// first without any notice.
struct Line {
    size_t number;
    // The order is fixed, because the position here is also the index of the language's list in
    // the result. An entry must give all four texts: one left out would still compile as a null
    // pointer, and assigning that to a std::string is undefined behaviour.
    std::array<const char*, 4> texts;  // ja, en, zc, zt
};

// The help-bubble lines of the configuration page (its tabs, rows and reset buttons),
// the in-game menu's items, the mode panel's buttons, the questions, the notices and the save page's lines.
constexpr Line kLines[] = {
    // ---- configuration: the tabs
    {1, {"音量の設定を変更します。", "Sound settings: music, voices and effects.", "更改音量设置。", "更改音量設定。"}},
    {24, {"登場人物ごとの声を設定します。", "Voice settings for each character.", "设置每位角色的语音。", "設定每位角色的語音。"}},
    {99, {"文章の表示を設定します。", "Text settings: speed, auto mode and window.", "设置文字显示。", "設定文字顯示。"}},
    {118, {"システムの設定を変更します。", "System settings.", "更改系统设置。", "更改系統設定。"}},
    {136, {"操作方法を確認します。", "Shows the controls.", "查看操作方法。", "查看操作方法。"}},
    // ---- configuration, sound tab: four levels, two choices, the reset
    {2, {"音量の設定を初期状態に戻します。", "Resets the sound settings.", "将音量设置恢复为默认。", "將音量設定恢復為預設。"}},
    {3, {"BGMの音量を調整します。", "Music volume.", "调整背景音乐音量。", "調整背景音樂音量。"}},
    {4, {"BGMの音量を下げます。", "Lowers the music volume.", "降低背景音乐音量。", "降低背景音樂音量。"}},
    {5, {"BGMの音量を上げます。", "Raises the music volume.", "提高背景音乐音量。", "提高背景音樂音量。"}},
    {6, {"ボイスの音量を調整します。", "Voice volume.", "调整语音音量。", "調整語音音量。"}},
    {7, {"ボイスの音量を下げます。", "Lowers the voice volume.", "降低语音音量。", "降低語音音量。"}},
    {8, {"ボイスの音量を上げます。", "Raises the voice volume.", "提高语音音量。", "提高語音音量。"}},
    {9, {"効果音の音量を調整します。", "Sound effect volume.", "调整音效音量。", "調整音效音量。"}},
    {10, {"効果音の音量を下げます。", "Lowers the sound effect volume.", "降低音效音量。", "降低音效音量。"}},
    {11, {"効果音の音量を上げます。", "Raises the sound effect volume.", "提高音效音量。", "提高音效音量。"}},
    {12, {"システム音の音量を調整します。", "System sound volume.", "调整系统音音量。", "調整系統音音量。"}},
    {13, {"システム音の音量を下げます。", "Lowers the system sound volume.", "降低系统音音量。", "降低系統音音量。"}},
    {14, {"システム音の音量を上げます。", "Raises the system sound volume.", "提高系统音音量。", "提高系統音音量。"}},
    {15, {"音量を調整します。", "Volume.", "调整音量。", "調整音量。"}},
    {18, {"ボイスを次の文章まで再生します。", "Voices play on into the next line.", "语音播放到下一句。", "語音播放到下一句。"}},
    {19, {"文章を進めるとボイスを止めます。", "Voices stop when the text goes on.", "推进文字时停止语音。", "推進文字時停止語音。"}},
    {20, {"画面の外でも音を鳴らします。", "Sound plays in the background.", "在后台时也播放声音。", "在背景時也播放聲音。"}},
    {21, {"画面の外では音を止めます。", "Sound stops in the background.", "在后台时停止声音。", "在背景時停止聲音。"}},
    // ---- configuration, voices tab: locked and unlocked characters, the reset
    {25, {"ボイスの設定を初期状態に戻します。", "Resets the voice settings.", "将语音设置恢复为默认。", "將語音設定恢復為預設。"}},
    {27, {"まだ出会っていない人物です。", "A character you have not met yet.", "尚未遇到的角色。", "尚未遇到的角色。"}},
    {28, {"まだ出会っていない人物の音量です。", "The volume of a character you have not met.", "尚未遇到的角色的音量。", "尚未遇到的角色的音量。"}},
    {39, {"その他の人物のボイスを切り替えます。", "Turns the other characters' voices on or off.", "开关其他角色的语音。", "開關其他角色的語音。"}},
    {40, {"その他の人物のボイスの音量です。", "The other characters' voice volume.", "其他角色的语音音量。", "其他角色的語音音量。"}},
    // ---- configuration, text tab
    {100, {"文章の設定を初期状態に戻します。", "Resets the text settings.", "将文字设置恢复为默认。", "將文字設定恢復為預設。"}},
    {101, {"文字の表示速度を調整します。", "Text speed.", "调整文字显示速度。", "調整文字顯示速度。"}},
    {102, {"文字をゆっくり表示します。", "Slower text.", "文字显示更慢。", "文字顯示更慢。"}},
    {103, {"文字を速く表示します。", "Faster text.", "文字显示更快。", "文字顯示更快。"}},
    {104, {"オートモードの待ち時間を調整します。", "Auto mode wait.", "调整自动模式的等待时间。", "調整自動模式的等待時間。"}},
    {105, {"オートモードの待ち時間を長くします。", "Longer auto mode wait.", "延长自动模式的等待时间。", "延長自動模式的等待時間。"}},
    {106, {"オートモードの待ち時間を短くします。", "Shorter auto mode wait.", "缩短自动模式的等待时间。", "縮短自動模式的等待時間。"}},
    {107, {"メッセージウィンドウの濃さを調整します。", "Message window opacity.", "调整对话框的浓度。", "調整對話框的濃度。"}},
    {108, {"ウィンドウを薄くします。", "A lighter window.", "对话框更淡。", "對話框更淡。"}},
    {109, {"ウィンドウを濃くします。", "A darker window.", "对话框更浓。", "對話框更濃。"}},
    {110, {"既読の文章だけをスキップします。", "Skip only text already read.", "只跳过已读文字。", "只跳過已讀文字。"}},
    {111, {"すべての文章をスキップします。", "Skip all text.", "跳过所有文字。", "跳過所有文字。"}},
    {114, {"選択肢の後もスキップを続けます。", "Skipping goes on after a choice.", "选项后继续跳过。", "選項後繼續跳過。"}},
    {115, {"選択肢でスキップを止めます。", "Skipping stops at a choice.", "在选项处停止跳过。", "在選項處停止跳過。"}},
    {117, {"表示する言語を切り替えます。", "Changes the language.", "切换显示语言。", "切換顯示語言。"}},
    // ---- configuration, system tab
    {119, {"システムの設定を初期状態に戻します。", "Resets the system settings.", "将系统设置恢复为默认。", "將系統設定恢復為預設。"}},
    {120, {"画面を揺らす演出を使います。", "Screen shakes on.", "使用画面震动效果。", "使用畫面震動效果。"}},
    {121, {"画面を揺らす演出を使いません。", "Screen shakes off.", "不使用画面震动效果。", "不使用畫面震動效果。"}},
    {122, {"終了する前に確認します。", "Ask before quitting.", "退出前确认。", "退出前確認。"}},
    {123, {"確認せずに終了します。", "Quit without asking.", "不确认直接退出。", "不確認直接退出。"}},
    {132, {"操作の説明を表示します。", "Help bubbles on.", "显示操作说明。", "顯示操作說明。"}},
    {133, {"操作の説明を表示しません。", "Help bubbles off.", "不显示操作说明。", "不顯示操作說明。"}},
    // ---- the in-game menu
    {137, {"現在の状況をセーブします。", "Save your progress.", "保存当前进度。", "儲存目前進度。"}},
    {138, {"セーブデータをロードします。", "Load saved data.", "读取存档。", "讀取存檔。"}},
    {139, {"各種設定を変更します。", "Change the settings.", "更改各项设置。", "更改各項設定。"}},
    {142, {"タイトル画面に戻ります。", "Return to the title screen.", "返回标题画面。", "返回標題畫面。"}},
    {143, {"物語に戻ります。", "Back to the story.", "返回故事。", "返回故事。"}},
    {144, {"回想を終えてタイトル画面に戻ります。", "End the replay and return to the title screen.", "结束回想并返回标题画面。",
           "結束回想並返回標題畫面。"}},
    // ---- the mode panel's buttons
    {145, {"前の選択肢まで戻ります。", "Back to the previous choice.", "回到上一个选项。", "回到上一個選項。"}},
    {146, {"次の選択肢まで進みます。", "Skip ahead to the next choice.", "前进到下一个选项。", "前進到下一個選項。"}},
    {147, {"押している間、巻き戻します。", "Rewinds while held.", "按住时倒退。", "按住時倒退。"}},
    {148, {"押している間、早送りします。", "Fast-forwards while held.", "按住时快进。", "按住時快進。"}},
    {149, {"オートモードを切り替えます。", "Auto mode on or off.", "切换自动模式。", "切換自動模式。"}},
    {150, {"クイックセーブします。", "Quick save.", "快速保存。", "快速儲存。"}},
    {151, {"クイックセーブをロードします。", "Load the quick save.", "读取快速存档。", "讀取快速存檔。"}},
    {152, {"ボイスをもう一度再生します。", "Plays the voice again.", "再次播放语音。", "再次播放語音。"}},
    // ---- questions
    {154, {"ここにセーブしますか？", "Save here?", "要保存在这里吗？", "要儲存在這裡嗎？"}},
    {155, {"このデータをロードしますか？", "Load this data?", "要读取这个存档吗？", "要讀取這個存檔嗎？"}},
    {156, {"データを上書きしますか？", "Overwrite this data?", "要覆盖这个存档吗？", "要覆蓋這個存檔嗎？"}},
    {157, {"ここにコピーしますか？", "Copy the data here?", "要复制到这里吗？", "要複製到這裡嗎？"}},
    {158, {"このデータを削除しますか？", "Delete this data?", "要删除这个存档吗？", "要刪除這個存檔嗎？"}},
    {170, {"書き込みに失敗しました。もう一度試しますか？", "The data could not be written. Try again?", "写入失败。要再试一次吗？",
           "寫入失敗。要再試一次嗎？"}},
    {204, {"タイトル画面に戻りますか？", "Return to the title screen?", "要返回标题画面吗？", "要返回標題畫面嗎？"}},
    {205, {"クイックセーブのデータをロードしますか？", "Load the quick save?", "要读取快速存档吗？", "要讀取快速存檔嗎？"}},
    {206, {"この場面まで戻りますか？", "Go back to this line?", "要回到这一句吗？", "要回到這一句嗎？"}},
    {207, {"次の選択肢まで進みますか？", "Skip ahead to the next choice?", "要前进到下一个选项吗？", "要前進到下一個選項嗎？"}},
    {208, {"前の選択肢まで戻りますか？", "Go back to the previous choice?", "要回到上一个选项吗？", "要回到上一個選項嗎？"}},
    {209, {"ゲームを終えてタイトル画面に戻りますか？", "Quit to the title screen?", "要结束游戏并返回标题画面吗？",
           "要結束遊戲並返回標題畫面嗎？"}},
    // ---- notices
    {159, {"セーブしています……", "Saving...", "正在保存……", "正在儲存……"}},
    {160, {"ロードしています……", "Loading...", "正在读取……", "正在讀取……"}},
    {163, {"コピーしています……", "Copying...", "正在复制……", "正在複製……"}},
    {164, {"削除しています……", "Deleting...", "正在删除……", "正在刪除……"}},
    {165, {"セーブできませんでした。", "The game could not be saved.", "无法保存。", "無法儲存。"}},
    {169, {"データがありません。", "There is no data.", "没有存档。", "沒有存檔。"}},
    // ---- the save page: an empty slot, the chapters
    {188, {"NO DATA", "NO DATA", "无数据", "無資料"}},
    {kOrvainChapterNameLine + 1, {"第一章　港の朝", "Chapter 1: Morning at the Harbour", "第一章　港口的早晨", "第一章　港口的早晨"}},
    {kOrvainChapterNameLine + 2, {"第二章　時計塔", "Chapter 2: The Clock Tower", "第二章　钟楼", "第二章　鐘樓"}},
    {kOrvainChapterNameLine + 3, {"第三章　静かな時間", "Chapter 3: The Still Hours", "第三章　静止的时间", "第三章　靜止的時間"}},
};

}  // namespace

// The table only replaces lines that are already there and never lengthens a list, so `numbered`
// must hold at least 217 lines for the whole table to land, 216 being its highest number. The
// caller's own list is left unchanged.
std::vector<std::vector<std::string>> orvain_system_messages(const std::vector<std::string>& numbered) {
    // Four full copies, so a line without a translation reads the same in each language instead of
    // being blank. The 4 must match the size of Line::texts: the loop below indexes texts by
    // language, and a fifth list would read past its end.
    std::vector<std::vector<std::string>> languages(4, numbered);
    for (const Line& line : kLines)
        for (size_t l = 0; l < languages.size(); ++l)
            if (line.number < numbered.size()) languages[l][line.number] = line.texts[l];
    // Runs after the table so that its own lines have the last word. Called before the loop, any
    // text it put on a number that is also in kLines would be overwritten.
    add_orvain_archive_lines(languages);
    return languages;
}

}  // namespace ostrel::testing
