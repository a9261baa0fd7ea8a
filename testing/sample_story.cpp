#include "testing/sample_story.hpp"

#include <array>

#include <fmt/format.h>

#include "testing/sample_game.hpp"
#include "testing/sample_story_media.hpp"
#include "testing/scene_script_writer.hpp"

namespace ostrel::testing {
namespace {

// A line in the four languages of the multi-language edition: Japanese, English,
// simplified and traditional Chinese. The Japanese edition takes the first.
struct Line {
    const char* ja;
    const char* en;
    const char* zc;
    const char* zt;
};

// Ruby in the script text's control-code form: base, then its reading.
#define RUBY(base, reading) "\x01" base "\x02\x03" reading "\x04"

// Writes the story's scripts: each message refers to its script-text line by number, as
// the titles' scripts do.
class StoryWriter {
public:
    StoryWriter(std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& codes, StoryFacts& facts)
        : lines_(lines), codes_(codes), facts_(facts) {}

    // The script-text reference of a new line ("$N").
    std::string text(const Line& line) {
        const size_t id = lines_[0].size();
        for (size_t l = 0; l < codes_.size(); ++l) lines_[l].push_back(pick(line, codes_[l]));
        return fmt::format("${}", id);
    }
    // The read-mark block of the scene's lines from here on: each line's name carries the
    // block (three hexadecimal digits) and its level in it (two), the lines' order.
    void block(uint32_t position) {
        block_ = position;
        level_ = 0;
    }
    // A message of the story: its line, waited on by a click.
    void say(SceneScriptWriter& s, const Line& line) {
        facts_.first_language.push_back(pick(line, codes_[0]));
        s.message(fmt::format("{:03X}{:02X}", block_, ++level_), text(line));
    }
    void option(SceneScriptWriter& s, int value, const Line& line) {
        facts_.choice_options.push_back(pick(line, codes_[0]));
        s.command("SELR", {std::to_string(value), text(line)});
    }

private:
    static std::string pick(const Line& line, const std::string& code) {
        if (code == "en") return line.en;
        if (code == "zc") return line.zc;
        if (code == "zt") return line.zt;
        return line.ja;
    }

    std::vector<std::vector<std::string>>& lines_;
    const std::vector<std::string>& codes_;
    StoryFacts& facts_;
    uint32_t block_ = 0, level_ = 0;
};

// The read-mark blocks of the scenes.
constexpr uint32_t kPrologueBlock = 1, kStreetBlock = 2, kRoomBlock = 3, kFirstEndingBlock = 4, kSecondEndingBlock = 5;

// The unstyled window (style 0) of the line mode, each line on a page of its own (line
// number 1 starts a page; 0 would leave none).
void page_window(SceneScriptWriter& s) {
    s.command("WKST", {"F822", "0", "1"});
    s.command("WKST", {"F823", "0", "1"});
    s.command("WKST", {"F1105", "0", "0"});
}

// The page window, the chapter subtitle of the menu, and a scene's background through a
// cross-fade.
void open_scene(SceneScriptWriter& s, int chapter, const char* background, int fade_ms) {
    page_window(s);
    s.command("WKST", {"F022", "0", std::to_string(chapter)});
    s.command("STCC", {"-1"});
    s.command("STCH", {"1", background});
    s.command("FADS", {"0", std::to_string(fade_ms)});
}

std::string prologue(StoryWriter& w) {
    SceneScriptWriter s;
    s.label("PROLOGUE");
    w.block(kPrologueBlock);
    // The title shows its menu on every later start.
    s.command("RDST", {std::to_string(kPrologueSeenNode)});
    // The configuration's voice rows: Nanami's (entry 0, shown as the story goes on) and
    // Minato's with his name (entry 1).
    s.command("WKST", {"G011", "0", "4"});
    s.command("WKST", {"G012", "0", "6"});
    s.command("MPLY", {std::to_string(kStoryMusicIds[0])});
    open_scene(s, 0, kStoryBackgrounds[0], 1500);
    w.say(s, {"夕暮れの丘に、最初の" RUBY("星", "ほし") "が灯った。",
              "On the hill at dusk, the first star lit up.",
              "黄昏的山丘上，第一颗星星亮了起来。",
              "黃昏的山丘上，第一顆星星亮了起來。"});
    w.say(s, {"町の明かりはまだ遠く、風だけが草を揺らしている。",
              "The lights of the town were still far away; only the wind stirred the grass.",
              "小镇的灯火还很遥远，只有风在摇动青草。",
              "小鎮的燈火還很遙遠，只有風在搖動青草。"});
    // Nanami comes in from the left and walks to the middle.
    s.command("STCH", {"3", kStoryCharacters[0], "120", "150"});
    s.command("FADS", {"0", "500"});
    s.command("STCL", {"0", "3", "", "", "240", "150", "900"});
    s.command("VPLY", {kStoryVoices[0]});
    w.say(s, {"七海「やっと見つけた。ここから町が全部見えるんだよ」",
              "Nanami: \"Found it at last. You can see the whole town from here.\"",
              "七海：“终于找到了。从这里能看到整个小镇哦。”",
              "七海：「終於找到了。從這裡能看到整個小鎮喔。」"});
    w.say(s, {"僕「本当だ。駅の時計まで見える」",
              "Me: \"You're right. I can even see the station clock.\"",
              "我：“真的。连车站的钟都看得见。”",
              "我：「真的。連車站的鐘都看得見。」"});
    // She smiles.
    s.command("STCH", {"3", kStoryCharacters[1], "240", "150"});
    s.command("FADS", {"0", "300"});
    s.command("VPLY", {kStoryVoices[1]});
    w.say(s, {"七海「ね、来てよかったでしょ？」",
              "Nanami: \"See? Aren't you glad you came?\"",
              "七海：“你看，来对了吧？”",
              "七海：「你看，來對了吧？」"});
    // The long page: it breaks across lines and goes on to a new page.
    w.say(s, {"空の色は、" RUBY("茜", "あかね") "から" RUBY("藍", "あい") "へとゆっくり移り変わっていく。"
              "遠くの線路を最終列車が走り抜け、その音が丘のふもとまで届いたころ、町の窓にはひとつ、"
              "またひとつと明かりがともり、僕たちはしばらく何も言わずにそれを見ていた。",
              "The sky slowly turned from madder red to indigo. The last train ran along the distant "
              "tracks, and by the time its sound reached the foot of the hill, the windows of the town "
              "were lighting up one by one, and for a while we watched them without a word.",
              "天空的颜色从茜红慢慢变成靛蓝。末班列车从远方的铁轨上驶过，当它的声音传到山脚下时，"
              "小镇的窗户一扇接一扇地亮了起来，我们一言不发地看了很久。",
              "天空的顏色從茜紅慢慢變成靛藍。末班列車從遠方的鐵軌上駛過，當它的聲音傳到山腳下時，"
              "小鎮的窗戶一扇接一扇地亮了起來，我們一言不發地看了很久。"});
    w.say(s, {"七海「そろそろ下りよう。今夜は商店街でお祭りがあるんだって」",
              "Nanami: \"Let's head down. There's a festival on the shopping street tonight.\"",
              "七海：“我们下山吧。听说今晚商店街有祭典。”",
              "七海：「我們下山吧。聽說今晚商店街有祭典。」"});
    s.command("STCC", {"3"});
    s.command("FADS", {"0", "600"});
    s.command("JUMP", {std::to_string(kStoryStreetSceneId)});
    return s.text();
}

std::string street(StoryWriter& w) {
    SceneScriptWriter s;
    w.block(kStreetBlock);
    s.command("RDST", {std::to_string(kStreetNode)});
    s.command("MPLY", {std::to_string(kStoryMusicIds[1])});
    // The street comes in through a rule image.
    page_window(s);
    s.command("WKST", {"F022", "0", "1"});
    s.command("STCC", {"-1"});
    s.command("STCH", {"1", kStoryBackgrounds[1]});
    s.command("FADS", {"2", "1200", "3"});
    w.say(s, {"商店街は" RUBY("提灯", "ちょうちん") "の光であふれていた。",
              "The shopping street was overflowing with the light of paper lanterns.",
              "商店街洋溢着灯笼的光芒。",
              "商店街洋溢著燈籠的光芒。"});
    s.command("STCH", {"3", kStoryCharacters[0], "150", "150"});
    s.command("STCH", {"4", kStoryCharacters[2], "330", "150"});
    s.command("FADS", {"0", "500"});
    s.command("VPLY", {kStoryVoices[2]});
    w.say(s, {"湊「遅いぞ、二人とも。もう花火の場所取りは済ませたからな」",
              "Minato: \"You two are late. I've already saved us a spot for the fireworks.\"",
              "湊：“你们俩太慢了。我已经占好看烟花的位置了。”",
              "湊：「你們倆太慢了。我已經佔好看煙火的位置了。」"});
    w.say(s, {"七海「さすが湊くん。頼りになるね」",
              "Nanami: \"That's our Minato. We can always count on you.\"",
              "七海：“不愧是湊。真可靠。”",
              "七海：「不愧是湊。真可靠。」"});
    // The fireworks begin with the short movie of the movie list (number 7), then the
    // first one shakes the whole stage and the sky flashes warm.
    s.command("TOMP", {std::to_string(kStoryMovieNumber)});
    s.command("TOMW");
    s.command("SEPL", {"0", "0", kStoryEffect});
    s.command("SHOK", {"8", "6", "300", "3"});
    s.command("STEC", {"1", "1", std::to_string(0xFFD8B0)});
    w.say(s, {"どん、と腹に響く音がして、夜空に大きな花が開いた。",
              "With a boom we felt in our chests, a great flower opened in the night sky.",
              "咚的一声震动胸口，夜空中绽放出一朵巨大的花。",
              "咚的一聲震動胸口，夜空中綻放出一朵巨大的花。"});
    s.command("STCH", {"4", kStoryCharacters[3], "330", "150"});
    s.command("FADS", {"0", "300"});
    s.command("VPLY", {kStoryVoices[3]});
    w.say(s, {"湊「うわっ、始まった！　急げ、見逃すぞ！」",
              "Minato: \"Whoa, it's started! Hurry, or we'll miss it!\"",
              "湊：“哇，开始了！快点，要错过了！”",
              "湊：「哇，開始了！快點，要錯過了！」"});
    s.command("STCL", {"0", "4", "", "", "480", "150", "700"});
    s.command("STCC", {"4"});
    s.command("FADS", {"0", "700"});
    w.say(s, {"湊は人混みの向こうへ駆けていった。",
              "Minato dashed off beyond the crowd.",
              "湊跑向了人群的另一边。",
              "湊跑向了人群的另一邊。"});
    w.say(s, {"僕「元気だなあ、あいつは」", "Me: \"He never runs out of energy, does he.\"",
              "我：“那家伙真有精神啊。”", "我：「那傢伙真有精神啊。」"});
    w.say(s, {"二つ目の花火が、七海の横顔を照らした。", "The second firework lit up Nanami's profile.",
              "第二朵烟花照亮了七海的侧脸。", "第二朵煙火照亮了七海的側臉。"});
    w.say(s, {"七海「……ねえ。花火が終わったら、少しだけ話があるの」",
              "Nanami: \"...Hey. When the fireworks are over, there's something I want to tell you.\"",
              "七海：“……嗯。烟花结束后，我有些话想跟你说。”",
              "七海：「……嗯。煙火結束後，我有些話想跟你說。」"});
    s.command("STEC", {"1", "0"});
    s.command("STCC", {"3"});
    s.command("FADS", {"0", "600"});
    s.command("JUMP", {std::to_string(kStoryRoomSceneId)});
    return s.text();
}

std::string room(StoryWriter& w) {
    SceneScriptWriter s;
    w.block(kRoomBlock);
    s.command("RDST", {std::to_string(kRoomNode)});
    open_scene(s, 2, kStoryBackgrounds[2], 1200);
    w.say(s, {"祭りのあと、僕たちは七海の家の縁側に座っていた。",
              "After the festival, we sat on the veranda of Nanami's house.",
              "祭典结束后，我们坐在七海家的檐廊上。",
              "祭典結束後，我們坐在七海家的簷廊上。"});
    s.command("STCH", {"3", kStoryCharacters[0], "240", "150"});
    s.command("FADS", {"0", "500"});
    w.say(s, {"七海「今日の空、写真に撮っておいたんだ。見て」",
              "Nanami: \"I took a picture of today's sky. Look.\"",
              "七海：“今天的天空，我拍下来了。你看。”",
              "七海：「今天的天空，我拍下來了。你看。」"});
    // The picture she shows: the gallery's first picture.
    s.command("STCH", {"10", kStoryCgs[0]});
    s.command("FADS", {"0", "800"});
    w.say(s, {"画面いっぱいに、丘から見た星空が広がっていた。",
              "The starry sky we had seen from the hill filled the whole picture.",
              "画面上满是从山丘上看到的星空。",
              "畫面上滿是從山丘上看到的星空。"});
    w.say(s, {"僕「きれいに撮れてるね」", "Me: \"That came out beautifully.\"", "我：“拍得真漂亮。”",
              "我：「拍得真漂亮。」"});
    s.command("STCC", {"10"});
    s.command("FADS", {"0", "800"});
    w.say(s, {"七海「でしょ？　でもね、本物はもっときれいだった」",
              "Nanami: \"Right? But the real one was even more beautiful.\"",
              "七海：“对吧？不过，真正的星空更美。”", "七海：「對吧？不過，真正的星空更美。」"});
    s.command("STCH", {"3", kStoryCharacters[1], "240", "150"});
    s.command("FADS", {"0", "300"});
    s.command("VPLY", {kStoryVoices[4]});
    w.say(s, {"七海「来年も、また一緒に見に行ってくれる？」",
              "Nanami: \"Will you come and see it with me again next year?\"",
              "七海：“明年，你还会陪我一起去看吗？”",
              "七海：「明年，你還會陪我一起去看嗎？」"});
    w.option(s, 0, {"「もちろん、約束する」", "\"Of course. I promise.\"", "“当然，我保证。”", "「當然，我保證。」"});
    w.option(s, 1, {"「……来年のことは分からない」", "\"...I can't say what next year will bring.\"",
                    "“……明年的事谁也说不准。”", "「……明年的事誰也說不準。」"});
    s.command("SELD", {"F100"});
    s.command("IF__", {"F100", "eq", "1", "ROOM_SECOND"});
    s.command("JUMP", {std::to_string(kStoryFirstEndingSceneId)});
    s.label("ROOM_SECOND");
    s.command("JUMP", {std::to_string(kStorySecondEndingSceneId)});
    return s.text();
}

// An ending: its node reached and recorded, its picture shown, its lines, then the end of
// the story (back to the title).
std::string ending(StoryWriter& w, uint32_t block, uint32_t bit, const char* cg, const std::array<Line, 3>& lines) {
    SceneScriptWriter s;
    w.block(block);
    s.command("RDST", {std::to_string(bit)});
    s.command("RTST", {std::to_string(bit)});
    s.command("WKST", {"F110", "0", std::to_string(bit)});
    s.command("STCH", {"10", cg});
    s.command("FADS", {"0", "1000"});
    for (const Line& line : lines) w.say(s, line);
    s.command("RDED", {std::to_string(bit)});
    s.command("MFAD", {"`001:1500"});
    s.command("STCC", {"-1"});
    s.command("FADS", {"0", "1500"});
    s.command("END_");
    return s.text();
}

}  // namespace

std::string first_title_story_archive_script() {
    SceneScriptWriter s;
    for (const uint16_t id : {kPrologueSceneId, kStoryStreetSceneId, kStoryRoomSceneId, kStoryFirstEndingSceneId,
                              kStorySecondEndingSceneId}) {
        const std::string next = fmt::format("NOT_{}", id);
        s.command("IF__", {"G008", "eq", std::to_string(id), next});
        s.command("WKST", {"F024", "0", "1"});
        s.command("JUMP", {std::to_string(id)});
        s.label(next);
    }
    s.command("END_");
    return s.text();
}

StoryFacts first_title_story(std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& codes) {
    StoryFacts facts;
    StoryWriter w(lines, codes, facts);
    facts.scenes.push_back({"S000", kPrologueSceneId, prologue(w)});
    facts.scenes.push_back({"ST01", kStoryStreetSceneId, street(w)});
    facts.scenes.push_back({"ST02", kStoryRoomSceneId, room(w)});
    facts.scenes.push_back(
        {"ED01", kStoryFirstEndingSceneId,
         ending(w, kFirstEndingBlock, kFirstEndingBit, kStoryCgs[1],
                {{{"七海は、小指を差し出して笑った。", "Nanami held out her little finger and smiled.",
                   "七海伸出小指，笑了。", "七海伸出小指，笑了。"},
                  {"七海「指きり。来年も、その次の年も」", "Nanami: \"Pinky promise. Next year, and the year after.\"",
                   "七海：“拉钩。明年，还有后年。”", "七海：「打勾勾。明年，還有後年。」"},
                  {"星の約束　―おわり―", "A Promise Under the Stars - The End",
                   "星之约定　―完―", "星之約定　―完―"}}})});
    facts.scenes.push_back(
        {"ED02", kStorySecondEndingSceneId,
         ending(w, kSecondEndingBlock, kSecondEndingBit, kStoryCgs[2],
                {{{"七海は少しだけ寂しそうに、空を見上げた。", "Nanami looked up at the sky, a little lonely.",
                   "七海有些寂寞地仰望着天空。", "七海有些寂寞地仰望著天空。"},
                  {"七海「そっか。じゃあ、今日のことだけは覚えていてね」",
                   "Nanami: \"I see. Then at least remember tonight.\"",
                   "七海：“这样啊。那至少记住今天吧。”", "七海：「這樣啊。那至少記住今天吧。」"},
                  {"遠い夜空　―おわり―", "The Distant Night Sky - The End",
                   "遥远的夜空　―完―", "遙遠的夜空　―完―"}}})});
    return facts;
}

}  // namespace ostrel::testing
