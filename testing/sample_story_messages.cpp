#include "testing/sample_story_messages.hpp"

#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

namespace ostrel::testing {
namespace {

struct Message {
    size_t number;
    const char* ja;
    const char* en;
    const char* zc;
    const char* zt;
};

// By number: what each screen, notice and question of the first title shows.
constexpr Message kMessages[] = {
    // The configuration: its tabs' and reset button's hints, the text-speed sample (each
    // line ends left of its row's right arrow: at most twelve wide glyphs), and the reset
    // question.
    {1, "音量と音声を設定します。", "Set the volumes and the voices.", "设置音量与语音。", "設定音量與語音。"},
    {138, "この速さで表示されます。", "Text runs this fast.", "文字以此速度显示。", "文字以此速度顯示。"},
    {139, "この速さで次へ進みます。", "Auto runs this fast.", "自动以此速度前进。", "自動以此速度前進。"},
    {140, "文章の表示を設定します。", "Set how the text is shown.", "设置文字的显示方式。", "設定文字的顯示方式。"},
    {158, "言語と操作を設定します。", "Set the language and the controls.", "设置语言与操作。", "設定語言與操作。"},
    {159, "すべての設定を初期状態に戻します。", "Restore every setting to its default.", "将所有设置恢复为默认值。",
     "將所有設定恢復為預設值。"},
    {160, "設定を初期状態に戻しますか？", "Restore the default settings?", "要恢复默认设置吗？", "要恢復預設設定嗎？"},
    // Saving and loading: the questions and the notices.
    {178, "ここにセーブしますか？", "Save here?", "要保存在这里吗？", "要儲存在這裡嗎？"},
    {179, "このデータをロードしますか？", "Load this save?", "要读取这个存档吗？", "要讀取這個存檔嗎？"},
    {180, "このデータに上書きしますか？", "Overwrite this save?", "要覆盖这个存档吗？", "要覆蓋這個存檔嗎？"},
    {181, "このデータは削除できません。", "This save cannot be deleted.", "无法删除这个存档。", "無法刪除這個存檔。"},
    {182, "このデータを削除しますか？", "Delete this save?", "要删除这个存档吗？", "要刪除這個存檔嗎？"},
    {183, "セーブしました。", "Saved.", "已保存。", "已儲存。"},
    {184, "ロードしています……", "Loading...", "正在读取……", "正在讀取……"},
    {188, "削除しています……", "Deleting...", "正在删除……", "正在刪除……"},
    {189, "セーブデータを書き込めませんでした。", "The save data could not be written.", "无法写入存档。",
     "無法寫入存檔。"},
    {190, "このスロットにはデータがありません。", "This slot is empty.", "这个位置没有存档。", "這個位置沒有存檔。"},
    {193, "続きから始められるデータがありません。", "There is no save to continue from.", "没有可以继续的存档。",
     "沒有可以繼續的存檔。"},
    {216, "よろしいですか？", "Are you sure?", "确定吗？", "確定嗎？"},
    // The questions of the menu, the mode panel and the backlog.
    {229, "タイトル画面に戻りますか？", "Return to the title screen?", "要返回标题画面吗？", "要返回標題畫面嗎？"},
    {230, "クイックセーブのデータをロードしますか？", "Load the quick save?", "要读取快速存档吗？",
     "要讀取快速存檔嗎？"},
    {231, "この場面まで戻りますか？", "Go back to this line?", "要回到这一句吗？", "要回到這一句嗎？"},
    {232, "次の選択肢まで進みますか？", "Skip ahead to the next choice?", "要跳到下一个选项吗？",
     "要跳到下一個選項嗎？"},
    {233, "前の選択肢まで戻りますか？", "Go back to the previous choice?", "要回到上一个选项吗？",
     "要回到上一個選項嗎？"},
    {234, "回想を終えてタイトル画面に戻りますか？", "End the replay and return to the title screen?",
     "要结束回想并返回标题画面吗？", "要結束回想並返回標題畫面嗎？"},
    // The hints of the game menu's tabs (save, load, settings, title, flowchart) and of
    // the mode panel's buttons.
    {161, "現在の状況をセーブします。", "Save your progress.", "保存当前进度。", "儲存目前進度。"},
    {162, "セーブデータをロードします。", "Load a save.", "读取存档。", "讀取存檔。"},
    {163, "各種設定を変更します。", "Change the settings.", "更改各项设置。", "更改各項設定。"},
    {166, "タイトル画面に戻ります。", "Return to the title screen.", "返回标题画面。", "返回標題畫面。"},
    {168, "フローチャートを開きます。", "Open the flowchart.", "打开流程图。", "打開流程圖。"},
    {169, "前の選択肢まで戻ります。", "Back to the previous choice.", "回到上一个选项。", "回到上一個選項。"},
    {170, "次の選択肢まで進みます。", "Skip ahead to the next choice.", "前进到下一个选项。", "前進到下一個選項。"},
    {171, "押している間、巻き戻します。", "Rewinds while held.", "按住时倒带。", "按住時倒帶。"},
    {172, "押している間、早送りします。", "Fast-forwards while held.", "按住时快进。", "按住時快進。"},
    {173, "オートモードを切り替えます。", "Turns auto mode on or off.", "切换自动模式。", "切換自動模式。"},
    {174, "クイックセーブします。", "Quick save.", "快速保存。", "快速儲存。"},
    {175, "クイックセーブをロードします。", "Load the quick save.", "读取快速存档。", "讀取快速存檔。"},
    {176, "ボイスをもう一度再生します。", "Replay the voice.", "再次播放语音。", "再次播放語音。"},
    // The title's notice once an ending has opened new extras.
    {239, "エクストラに新しい項目が追加されました。", "New items have been added to the extras.",
     "特典中加入了新的项目。", "特典中加入了新的項目。"},
    // The music room: a track not yet heard, and the credit labels.
    {244, "？？？", "???", "？？？", "？？？"},
    {245, "作曲：", "Music: ", "作曲：", "作曲："},
    {246, "作詞：", "Lyrics: ", "作词：", "作詞："},
    {247, "編曲：", "Arrangement: ", "编曲：", "編曲："},
    {248, "歌：", "Vocals: ", "演唱：", "演唱："},
    // Track titles of the music room's first rows (music 1 to 7; the title plays 2, the story 4 to 6).
    {255, "星の降る丘", "The Hill Where Stars Fall", "星落之丘", "星落之丘"},
    {256, "はじまりの夕暮れ", "The First Dusk", "起始的黄昏", "起始的黃昏"},
    {257, "商店街の灯", "Lights of the Shopping Street", "商店街的灯火", "商店街的燈火"},
    {258, "約束の夜", "The Night of the Promise", "约定之夜", "約定之夜"},
    {259, "丘をのぼる", "Climbing the Hill", "登上山丘", "登上山丘"},
    {260, "夏祭り", "Summer Festival", "夏日祭典", "夏日祭典"},
    {261, "縁側にて", "On the Veranda", "在檐廊上", "在簷廊上"},
    // The names on the music room's credit lines: composer, lyricist, arranger, singer.
    {360, "水瀬 遥", "Haruka Minase", "水濑 遥", "水瀨 遙"},
    {361, "朝倉 真一", "Shinichi Asakura", "朝仓 真一", "朝倉 真一"},
    {362, "霧島 奏", "Kanade Kirishima", "雾岛 奏", "霧島 奏"},
    {363, "桜井 凛", "Rin Sakurai", "樱井 凛", "櫻井 凜"},
    // Chapter subtitles of the menu and the save tiles (F022 = 0, 1, 2).
    {395, "第一章　夕暮れの丘", "Chapter 1: The Hill at Dusk", "第一章　黄昏的山丘", "第一章　黃昏的山丘"},
    {396, "第二章　提灯の灯る街", "Chapter 2: The Street of Lanterns", "第二章　灯笼之街", "第二章　燈籠之街"},
    {397, "第三章　星を見る部屋", "Chapter 3: The Room Under the Stars", "第三章　看星星的房间",
     "第三章　看星星的房間"},
    // The flowchart's nodes: their titles, then their descriptions (the prologue, the
    // street, the room, the two endings), broken ('^') so that no line reaches the panel's
    // right edge, which the screen's wrap width would let a full line run into.
    {900, "夕暮れの丘", "The Hill at Dusk", "黄昏的山丘", "黃昏的山丘"},
    {901, "提灯の灯る街", "The Street of Lanterns", "灯笼之街", "燈籠之街"},
    {902, "星を見る部屋", "The Room Under the Stars", "看星星的房间", "看星星的房間"},
    {903, "星の約束", "A Promise Under the Stars", "星之约定", "星之約定"},
    {904, "遠い夜空", "The Distant Night Sky", "遥远的夜空", "遙遠的夜空"},
    {910, "七海に連れられて、^町を見下ろす丘で最初の星を待つ。", "Nanami takes me to the hill above the town to wait for the first star.",
     "七海带我来到俯瞰小镇的山丘，^等待第一颗星星。", "七海帶我來到俯瞰小鎮的山丘，^等待第一顆星星。"},
    {911, "夏祭りの夜。提灯の下で湊と出会い、^花火が空に開く。", "The summer festival. Under the lanterns we meet Minato, and fireworks open in the sky.",
     "夏日祭典之夜。在灯笼下遇见湊，^烟花在夜空绽放。", "夏日祭典之夜。在燈籠下遇見湊，^煙火在夜空綻放。"},
    {912, "窓辺で七海が星空の写真を見せる。^来年の約束を問われて……。", "By the window Nanami shows a picture of the starry sky, and asks about next year...",
     "窗边，七海拿出星空的照片，^问起明年的约定……", "窗邊，七海拿出星空的照片，^問起明年的約定……"},
    {913, "来年もまた一緒に星を見ると^約束した夜。", "The night we promised to watch the stars together again next year.",
     "约定明年还要一起看星星的夜晚。", "約定明年還要一起看星星的夜晚。"},
    {914, "答えられないまま、^二人で遠い夜空を見上げた。", "Without an answer, the two of us looked up at the distant night sky.",
     "没有给出答案，^两人一起仰望遥远的夜空。", "沒有給出答案，^兩人一起仰望遙遠的夜空。"},
    // Choice option labels of the edition with one language: row n gets (n + 1) mod 10.
    {1433, "10．", "10. ", "10．", "10．"},
    {1434, "1．", "1. ", "1．", "1．"},
    {1435, "2．", "2. ", "2．", "2．"},
    {1436, "3．", "3. ", "3．", "3．"},
    {1437, "4．", "4. ", "4．", "4．"},
    {1438, "5．", "5. ", "5．", "5．"},
    {1439, "6．", "6. ", "6．", "6．"},
    {1440, "7．", "7. ", "7．", "7．"},
    {1441, "8．", "8. ", "8．", "8．"},
    {1442, "9．", "9. ", "9．", "9．"},
    // The in-game question (F027 = 0).
    {1445, "この先へ進みますか？", "Go on ahead?", "要继续前进吗？", "要繼續前進嗎？"},
    // The endings' names in the replay question (ending scenes 1000 and 1001).
    {1471, "「星の約束」を回想しますか？", "Replay \"A Promise Under the Stars\"?", "要回想「星之约定」吗？",
     "要回想「星之約定」嗎？"},
    {1472, "「遠い夜空」を回想しますか？", "Replay \"The Distant Night Sky\"?", "要回想「遥远的夜空」吗？",
     "要回想「遙遠的夜空」嗎？"},
    {1496, "フローチャートはまだ使えません。", "The flowchart is not available yet.", "流程图尚未开放。",
     "流程圖尚未開放。"},
    {1497, "この場面へジャンプしますか？", "Jump to this scene?", "要跳转到这个场景吗？", "要跳轉到這個場景嗎？"},
    {1498, "データを削除しました。", "The save was deleted.", "存档已删除。", "存檔已刪除。"},
};

const char* pick(const Message& m, const std::string& code) {
    if (code == "en") return m.en;
    if (code == "zc") return m.zc;
    if (code == "zt") return m.zt;
    return m.ja;
}

}  // namespace

void apply_first_title_messages(std::vector<std::string>& strings, const std::string& code) {
    for (const Message& m : kMessages)
        if (m.number < strings.size()) strings[m.number] = pick(m, code);
}

void append_option_label_lines(std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& codes) {
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<std::string>& block = lines[l];
        if (block.size() > kOptionLabelLine - 1) throw std::runtime_error("script text past the option labels");
        block.resize(kOptionLabelLine - 1);
        const bool english = codes[l] == "en";
        block.push_back(english ? "10. " : "10．");
        for (int n = 1; n <= 9; ++n) block.push_back(std::to_string(n) + (english ? ". " : "．"));
    }
}

}  // namespace ostrel::testing
