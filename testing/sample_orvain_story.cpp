#include "testing/sample_orvain_story.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "testing/fixtures.hpp"
#include "testing/jpeg_encoder.hpp"
#include "testing/orvain_cg_fixture.hpp"
#include "testing/opus_container_writer.hpp"
#include "testing/png_encoder.hpp"
#include "testing/scene_script_writer.hpp"

namespace ostrel::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- the story's text

// One line in the title's four languages: ja, en, zc, zt.
using Text = std::array<const char*, 4>;

// The speakers' names as the lines show them.
constexpr Text kMira{"ミラ", "Mira", "米拉", "米拉"};
constexpr Text kToma{"トーマ", "Toma", "托马", "托馬"};

// Adds a line to the script text and returns the message text that refers to it.
std::string add_line(std::vector<std::vector<std::string>>& lines, const Text& text) {
    const size_t id = lines[0].size();
    for (size_t l = 0; l < lines.size(); ++l) lines[l].push_back(text[std::min<size_t>(l, 3)]);
    return fmt::format("${}", id);
}

// A spoken line: the speaker's name first, the words in quotes.
std::string add_spoken(std::vector<std::vector<std::string>>& lines, const Text& who, const Text& words) {
    const size_t id = lines[0].size();
    for (size_t l = 0; l < lines.size(); ++l) {
        const size_t k = std::min<size_t>(l, 3);
        lines[l].push_back(k == 1 ? fmt::format("{}: \u201c{}\u201d", who[k], words[k])
                                  : fmt::format("【{}】「{}」", who[k], words[k]));
    }
    return fmt::format("${}", id);
}

// Writes the story's scripts, numbering their messages as the script text numbers
// their lines.
class Story {
public:
    explicit Story(std::vector<std::vector<std::string>>& lines) : lines_(lines) {}
    void say(const Text& text, const char* voice = nullptr) { message(add_line(lines_, text), voice); }
    void say(const Text& who, const Text& words, const char* voice = nullptr) {
        message(add_spoken(lines_, who, words), voice);
    }
    std::string text(const Text& t) { return add_line(lines_, t); }
    SceneScriptWriter& s() { return s_; }
    std::string take() { return std::exchange(s_, {}).text(); }

private:
    void message(const std::string& ref, const char* voice) {
        if (voice) s_.command("VPLY", {voice});
        s_.message(fmt::format("{:05}", lines_[0].size() - 1), ref);
        s_.command("WTIN");
    }
    std::vector<std::vector<std::string>>& lines_;
    SceneScriptWriter s_;
};

// The pictures: layer 1 the background, 2 and 3 the characters, placed in the 480 x 272
// layout; characters enter and leave by fading.
constexpr const char* kSky = "BG_ORV_SKY";
constexpr const char* kStreet = "BG_ORV_STREET";
constexpr const char* kRoom = "BG_ORV_ROOM";
constexpr const char* kMiraPlain = "CHR_MIRA_A";
constexpr const char* kMiraSmile = "CHR_MIRA_B";
constexpr const char* kTomaPlain = "CHR_TOMA_A";
// The gallery pictures each path shows.
constexpr const char* kTowerPicture = "IMG0102";
constexpr const char* kSunrisePicture = "IMG0101";
// The story's music: MPLY ids of stream sounds.
constexpr int32_t kHarbourMusic = 6, kTowerMusic = 7;
// The title screen's music: MPLY ids the title plays.
constexpr int32_t kTitleUnlockedMusic = 42, kTitleMusic = 65;

void background(SceneScriptWriter& s, const char* name, const char* fade_ms, const char* rule = nullptr) {
    s.command("STCH", {"1", name});
    if (rule) s.command("FADS", {"0", fade_ms, rule});
    else s.command("FADS", {"0", fade_ms});
}

void enter(SceneScriptWriter& s, const char* layer, const char* name, const char* x) {
    s.command("STCH", {layer, name, x, "170"});
    s.command("FADS", {"0", "300"});
}

void leave(SceneScriptWriter& s, const char* layer) {
    s.command("STCC", {layer});
    s.command("FADS", {"0", "300"});
}

// A chapter begins: the save page names it by F023.
void chapter(SceneScriptWriter& s, int n) { s.command("WKST", {"F023", "0", std::to_string(n)}); }

}  // namespace

void add_orvain_story_facts(SampleGameFacts& facts) {
    // Scene 0 has the story's first scene in place of the other titles' choice.
    facts.choice_options.clear();
    facts.choice_branch_scenes.clear();
    for (const char* name : {"ORV2", "ORE1", "ORE2"}) {
        facts.orvain_story_scenes.push_back(facts.scene_names.size());
        facts.scene_names.push_back(name);
    }
}

void add_orvain_story_scene_ids(std::vector<uint16_t>& scene_ids, const SampleGameFacts& facts) {
    for (size_t i = 0; i < facts.orvain_story_scenes.size(); ++i) {
        const uint64_t scene = facts.orvain_story_scenes[i];
        if (scene_ids.size() <= scene) scene_ids.resize(scene + 1, 0);
        scene_ids[scene] = uint16_t(kOrvainStoryFirstSceneId + i);
    }
}

std::string orvain_story_opening_script(std::vector<std::vector<std::string>>& lines) {
    Story st(lines);
    SceneScriptWriter& s = st.s();
    // The story begun: a later start of the title shows its menu.
    s.command("WKST", {"G010", "0", "1"});
    // The framed window (style 3) of the line mode, one line high, each line on a page
    // of its own: it is drawn whole, with the bubble font.
    s.command("WKST", {"F822", "0", "1"});
    s.command("WKST", {"F823", "0", "1"});
    s.command("WKST", {"F1105", "0", "3"});
    s.command("WKST", {"F1108", "0", "1"});
    chapter(s, 1);
    s.command("MPLY", {std::to_string(kHarbourMusic)});
    background(s, kSky, "1000");
    st.say({kOrvainStoryFirstLineJa, kOrvainStoryFirstLineEn, "港口的早晨，总是从钟声开始。", "港口的早晨，總是從鐘聲開始。"});
    st.say({"丘の上から見る空は、今日も高く澄んでいた。", "From the hill, the sky looked high and clear again today.",
            "从山丘上望去，今天的天空依然高远澄澈。", "從山丘上望去，今天的天空依然高遠澄澈。"});
    enter(s, "2", kMiraPlain, "150");
    s.command("WKST", {"G011", "0", "1"});  // met: her voice's channel opens in the configuration
    st.say(kMira, {"おはよう！　やっぱりここにいたのね。", "Good morning! I knew you would be up here.", "早上好！我就知道你在这里。",
                   "早安！我就知道你在這裡。"},
           "voice01");
    enter(s, "3", kTomaPlain, "330");
    s.command("WKST", {"G012", "0", "1"});
    st.say(kToma, {"鐘が鳴る前に来ないと、落ち着かなくてさ。", "I can't settle unless I'm here before the bell rings.",
                   "不在钟响之前过来，我总是静不下心。", "不在鐘響之前過來，我總是靜不下心。"});
    s.command("STCH", {"2", kMiraSmile, "150", "170"});
    s.command("FADS", {"0", "200"});
    st.say(kMira, {"ふふ、\x01時計塔\x02\x03とけいとう\x04の鐘でしょう？", "Heh, the bell of the \x01" "clock tower\x02\x03old tower\x04, right?",
                   "呵呵，是\x01钟楼\x02\x03zhōnglóu\x04的钟声吧？", "呵呵，是\x01鐘樓\x02\x03ㄓㄨㄥㄌㄡˊ\x04的鐘聲吧？"});
    s.command("SQK2", {"1", "4", "4", "100", "400"});
    st.say({"遠くで、低い鐘の音がひとつ響いた。", "Far away, a single low toll rang out.", "远处，传来一声低沉的钟响。",
            "遠處，傳來一聲低沉的鐘響。"});
    st.say(kToma, {"……あれ？　まだ七時前なのに。", "...Huh? It isn't even seven yet.", "……咦？明明还不到七点。",
                   "……咦？明明還不到七點。"});
    st.say(kMira, {"行ってみよう。時計塔まで競争よ！", kOrvainStoryOpeningLastLineEn, "去看看吧。比赛谁先跑到钟楼！",
                   "去看看吧。比賽誰先跑到鐘樓！"},
           "voice01");
    leave(s, "2");
    leave(s, "3");
    // A break before the street: the tea-time selection (kind 1, whose first showing
    // brings its banner). Its last row goes on with the story; the first ends it, the
    // second opens the save page and the third saves and ends it.
    s.command("TTCT", {std::to_string(kOrvainStoryTeaTimeKind)});
    s.command("JUMP", {std::to_string(kOrvainStoryFirstSceneId)});
    return st.take();
}

std::vector<std::string> orvain_story_scripts(std::vector<std::vector<std::string>>& lines) {
    std::vector<std::string> scripts;
    Story st(lines);
    SceneScriptWriter& s = st.s();
    // ---- the street: a rule transition, a long page, the tower's picture, the choice
    chapter(s, 2);
    s.command("MPLY", {std::to_string(kTowerMusic)});
    background(s, kStreet, "800", "3");
    st.say({"石畳の坂道を下ると、朝市の声がにぎやかに聞こえてきた。", kOrvainStoryStreetFirstLineEn,
            "沿着石板坡道走下去，早市的吆喝声热闹地传了过来。", "沿著石板坡道走下去，早市的吆喝聲熱鬧地傳了過來。"});
    enter(s, "2", kMiraPlain, "200");
    st.say(kMira, {"ねえ、見て。塔の針が止まってる。", "Look. The tower's hands have stopped.", "你看，钟楼的指针停住了。",
                   "你看，鐘樓的指針停住了。"});
    enter(s, "3", kTomaPlain, "330");
    st.say(kToma, {"本当だ。六時五十九分のまま動かない。", "You're right. They're stuck at six fifty-nine.", "真的。一直停在六点五十九分。",
                   "真的。一直停在六點五十九分。"});
    s.command("SCH2", {"2", kMiraPlain, "120", "170"});
    st.say({"町の人たちは誰も気づいていないようだった。パン屋は窯に火を入れ、漁師は網をたたみ、子どもたちは学校へ走っていく。"
            "いつもと同じ朝の景色の中で、時計塔だけが、まるで息をひそめるように静かに立っていた。ミラはその影を見上げたまま、しばらく何も言わなかった。",
            "Nobody in town seemed to have noticed. The baker lit his oven, the fishermen folded their nets, and the "
            "children ran off to school. In the middle of the same morning as always, only the clock tower stood "
            "silent, as if it were holding its breath. Mira looked up at its shadow and said nothing for a while.",
            "镇上的人们似乎谁也没有察觉。面包师点起了炉火，渔夫收起了渔网，孩子们奔向学校。在与往常一样的早晨里，"
            "只有钟楼仿佛屏住了呼吸，静静地矗立着。米拉抬头望着它的影子，好一会儿什么也没说。",
            "鎮上的人們似乎誰也沒有察覺。麵包師點起了爐火，漁夫收起了漁網，孩子們奔向學校。在與往常一樣的早晨裡，"
            "只有鐘樓彷彿屏住了呼吸，靜靜地矗立著。米拉抬頭望著它的影子，好一會兒什麼也沒說。"});
    leave(s, "2");
    leave(s, "3");
    // The gallery's picture of the tower is marked seen (the sample's gallery pictures
    // are solid colours the gallery's tests know, so the stage keeps the street).
    s.command("STCG", {kTowerPicture});
    st.say({"朝日の中で、止まった文字盤が青く光っていた。", "In the morning light, the stopped clock face shone blue.",
            "朝阳中，停止的表盘泛着蓝光。", "朝陽中，停止的錶盤泛著藍光。"});
    enter(s, "2", kMiraSmile, "200");
    st.say(kMira, {"中に入ってみる？　それとも、大人に知らせる？", "Shall we go inside? Or should we tell the grown-ups?",
                   "要进去看看吗？还是去告诉大人？", "要進去看看嗎？還是去告訴大人？"});
    s.command("SELR", {"0", st.text({"塔の中に入る", "Go inside the tower", "进入钟楼", "進入鐘樓"})});
    s.command("SELR", {"1", st.text({"大人に知らせる", "Tell the grown-ups", "告诉大人", "告訴大人"})});
    s.command("SELD", {"F100"});
    leave(s, "2");
    // IF__ goes to its label when the condition does not hold: the first option.
    s.command("IF__", {"F100", "eq", "1", "ORV_INSIDE"});
    s.command("JUMP", {std::to_string(kOrvainStoryFirstSceneId + 2)});
    s.label("ORV_INSIDE");
    s.command("JUMP", {std::to_string(kOrvainStoryFirstSceneId + 1)});
    scripts.push_back(st.take());

    // ---- the first ending: inside the tower
    chapter(s, 3);
    background(s, kRoom, "800");
    st.say({"塔の中は、古い機械油と木の匂いがした。", "Inside, the tower smelled of old machine oil and wood.",
            "钟楼里弥漫着旧机油和木头的气味。", "鐘樓裡瀰漫著舊機油和木頭的氣味。"});
    enter(s, "3", kTomaPlain, "330");
    st.say(kToma, {"歯車に何か挟まってる……鳥の巣だ。", "Something is caught in the gears... it's a bird's nest.",
                   "齿轮里卡着什么东西……是鸟窝。", "齒輪裡卡著什麼東西……是鳥窩。"});
    enter(s, "2", kMiraPlain, "150");
    st.say(kMira, {"ひなが三羽。だから止まってくれたのね。", "Three chicks. So that's why it stopped for them.",
                   "有三只雏鸟。所以它才为它们停下来了啊。", "有三隻雛鳥。所以它才為牠們停下來了啊。"},
           "voice01");
    st.say({"二人は巣をそっと窓辺に移した。", "The two of them gently moved the nest to the windowsill.",
            "两人轻轻地把鸟窝移到了窗边。", "兩人輕輕地把鳥窩移到了窗邊。"});
    leave(s, "2");
    leave(s, "3");
    s.command("STCG", {kSunrisePicture});
    // Seeing the sunrise opens its gallery cell: unlock flag 5, bit 5 of G130.
    s.command("WKOR", {"G130", std::to_string(1 << kOrvainCgSampleUnlockFlag)});
    st.say({"歯車が回り出し、七時の鐘が町じゅうに響いた。", "The gears turned again, and the seven o'clock bell rang across the town.",
            "齿轮重新转动，七点的钟声响彻整个小镇。", "齒輪重新轉動，七點的鐘聲響徹整個小鎮。"});
    enter(s, "2", kMiraSmile, "240");
    st.say(kMira, {"ねえトーマ。明日も、ここで会おうね。", "Hey, Toma. Let's meet here tomorrow, too.", "托马，明天也在这里见面吧。",
                   "托馬，明天也在這裡見面吧。"});
    st.say({"――おわり「静かな時間」", "- The End: The Still Hours -", "——完「静止的时间」", "——完「靜止的時間」"});
    s.command("MFAD", {"`001:1000"});
    s.command("END_");
    scripts.push_back(st.take());

    // ---- the second ending: the town hall, on the street
    chapter(s, 3);
    background(s, kSky, "800");
    st.say({"二人は町の役場へ走った。", "The two of them ran to the town hall.", "两人跑向了镇公所。", "兩人跑向了鎮公所。"});
    enter(s, "3", kTomaPlain, "300");
    st.say(kToma, {"時計塔の針が止まっています！", "The clock tower's hands have stopped!", "钟楼的指针停住了！", "鐘樓的指針停住了！"});
    st.say({"大人たちが塔に登ると、歯車には鳥の巣が挟まっていた。",
            "When the grown-ups climbed the tower, they found a bird's nest caught in the gears.",
            "大人们登上钟楼，发现齿轮里卡着一个鸟窝。", "大人們登上鐘樓，發現齒輪裡卡著一個鳥窩。"});
    enter(s, "2", kMiraPlain, "150");
    st.say(kMira, {"ひなたち、無事だといいけど……。", "I hope the chicks are all right...", "希望雏鸟们平安无事……",
                   "希望雛鳥們平安無事……"});
    st.say({"鐘は昼すぎにまた鳴り出した。少し遅れた一日が、ゆっくりと始まった。",
            "The bell rang again after noon. A day that began a little late went slowly on.",
            "钟声在午后再次响起。迟了一些的一天，慢慢地开始了。", "鐘聲在午後再次響起。遲了一些的一天，慢慢地開始了。"});
    leave(s, "2");
    leave(s, "3");
    st.say({"――おわり「遅れた鐘」", "- The End: The Late Bell -", "——完「迟到的钟声」", "——完「遲到的鐘聲」"});
    s.command("MFAD", {"`001:1000"});
    s.command("END_");
    scripts.push_back(st.take());
    return scripts;
}

// ---- pictures, drawn at writing time

namespace {

constexpr uint32_t kHdWidth = 1920, kHdHeight = 1080;
// Characters: 420 x 800 pixels at full HD.
constexpr uint32_t kCharacterWidth = 420, kCharacterHeight = 800;

struct Rgb {
    float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A picture of RGB floats (0..255) drawn into, then encoded.
struct Canvas {
    uint32_t w, h;
    std::vector<Rgb> px;
    std::vector<float> alpha;  // coverage 0..1
    Canvas(uint32_t width, uint32_t height, float a) : w(width), h(height), px(size_t(width) * height), alpha(px.size(), a) {}
    void fill_rect(float x0, float y0, float x1, float y1, Rgb c) {
        for (uint32_t y = uint32_t(std::max(0.0f, y0)); y < std::min<float>(float(h), y1); ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, x0)); x < std::min<float>(float(w), x1); ++x) set(x, y, c, 1);
    }
    // An ellipse with a soft edge one pixel wide.
    void fill_ellipse(float cx, float cy, float rx, float ry, Rgb c) {
        for (uint32_t y = uint32_t(std::max(0.0f, cy - ry - 1)); y < std::min<float>(float(h), cy + ry + 1); ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, cx - rx - 1)); x < std::min<float>(float(w), cx + rx + 1); ++x) {
                const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
                const float d = (1.0f - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
                if (d > 0) set(x, y, c, std::min(d, 1.0f));
            }
    }
    void set(uint32_t x, uint32_t y, Rgb c, float cover) {
        const size_t i = size_t(y) * w + x;
        px[i] = mix(px[i], c, cover);
        alpha[i] = std::max(alpha[i], cover);
    }
    // The picture at 1/k of its size, each pixel the mean of the k x k it covers.
    Canvas divided(uint32_t k) const {
        Canvas out(w / k, h / k, 0);
        for (uint32_t y = 0; y < out.h; ++y)
            for (uint32_t x = 0; x < out.w; ++x) {
                Rgb sum{0, 0, 0};
                float a = 0;
                for (uint32_t sy = y * k; sy < y * k + k; ++sy)
                    for (uint32_t sx = x * k; sx < x * k + k; ++sx) {
                        const Rgb& c = px[size_t(sy) * w + sx];
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                        a += alpha[size_t(sy) * w + sx];
                    }
                const float n = float(k * k);
                out.px[size_t(y) * out.w + x] = {sum.r / n, sum.g / n, sum.b / n};
                out.alpha[size_t(y) * out.w + x] = a / n;
            }
        return out;
    }
    // The picture at 2/3 of its size (the main archive's resolution), each pixel the
    // mean of the pixels it covers.
    Canvas reduced() const {
        Canvas out(w * 2 / 3, h * 2 / 3, 0);
        for (uint32_t y = 0; y < out.h; ++y)
            for (uint32_t x = 0; x < out.w; ++x) {
                Rgb sum{0, 0, 0};
                float a = 0, n = 0;
                for (uint32_t sy = y * 3 / 2; sy < std::min(h, (y * 3 + 3) / 2 + 1); ++sy)
                    for (uint32_t sx = x * 3 / 2; sx < std::min(w, (x * 3 + 3) / 2 + 1); ++sx) {
                        const Rgb& c = px[size_t(sy) * w + sx];
                        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                        a += alpha[size_t(sy) * w + sx];
                        ++n;
                    }
                out.px[size_t(y) * out.w + x] = {sum.r / n, sum.g / n, sum.b / n};
                out.alpha[size_t(y) * out.w + x] = a / n;
            }
        return out;
    }
    Bytes rgb() const {
        Bytes out(px.size() * 3);
        for (size_t i = 0; i < px.size(); ++i) {
            out[i * 3] = uint8_t(std::clamp(px[i].r, 0.0f, 255.0f));
            out[i * 3 + 1] = uint8_t(std::clamp(px[i].g, 0.0f, 255.0f));
            out[i * 3 + 2] = uint8_t(std::clamp(px[i].b, 0.0f, 255.0f));
        }
        return out;
    }
    Bytes png() const {
        Bytes rgba(px.size() * 4);
        const Bytes c = rgb();
        for (size_t i = 0; i < px.size(); ++i) {
            std::memcpy(&rgba[i * 4], &c[i * 3], 3);
            rgba[i * 4 + 3] = uint8_t(std::lround(alpha[i] * 255.0f));
        }
        return encode_png(w, h, rgba);
    }
};

// A vertical gradient over rows y0..y1.
void sky(Canvas& c, float y0, float y1, Rgb top, Rgb bottom) {
    for (uint32_t y = uint32_t(y0); y < uint32_t(y1) && y < c.h; ++y) {
        const Rgb row = mix(top, bottom, (float(y) - y0) / (y1 - y0));
        for (uint32_t x = 0; x < c.w; ++x) c.px[size_t(y) * c.w + x] = row;
    }
}

void cloud(Canvas& c, float x, float y, float s) {
    for (const auto& [dx, dy, r] : {std::array<float, 3>{0, 0, 60}, {70, -25, 75}, {150, 5, 55}, {75, 20, 60}})
        c.fill_ellipse(x + dx * s, y + dy * s, r * s * 1.3f, r * s, {250, 250, 255});
}

// Sky over the harbour: morning blue, the sun, clouds, the sea and a hill.
Canvas sky_picture() {
    Canvas c(kHdWidth, kHdHeight, 1);
    sky(c, 0, 760, {70, 130, 210}, {190, 220, 245});
    c.fill_ellipse(1500, 260, 90, 90, {255, 240, 200});
    cloud(c, 240, 200, 1.0f);
    cloud(c, 900, 330, 0.7f);
    cloud(c, 1250, 520, 0.5f);
    sky(c, 760, 1080, {60, 120, 170}, {30, 70, 120});
    for (uint32_t i = 0; i < 40; ++i)  // glints on the sea
        c.fill_rect(float((i * 397) % 1920), float(780 + (i * 131) % 280), float((i * 397) % 1920 + 40),
                    float(783 + (i * 131) % 280), {200, 225, 240});
    c.fill_ellipse(300, 1180, 900, 300, {70, 140, 80});
    return c;
}

// A street: sky, a row of houses with windows, the clock tower, cobbles.
Canvas street_picture() {
    Canvas c(kHdWidth, kHdHeight, 1);
    sky(c, 0, 820, {120, 170, 225}, {235, 225, 210});
    constexpr Rgb walls[] = {{200, 160, 130}, {225, 205, 170}, {170, 120, 100}, {215, 190, 150}, {190, 175, 160}};
    for (uint32_t i = 0; i < 7; ++i) {
        const float x0 = float(i) * 290 - 60, top = 330 + float((i * 73) % 120);
        c.fill_rect(x0, top, x0 + 270, 820, walls[i % 5]);
        c.fill_rect(x0 - 10, top - 30, x0 + 280, top, {120, 60, 50});
        for (float wy = top + 60; wy < 740; wy += 130)
            for (float wx = x0 + 40; wx < x0 + 230; wx += 90) c.fill_rect(wx, wy, wx + 50, wy + 70, {70, 90, 120});
    }
    c.fill_rect(1380, 80, 1560, 820, {150, 140, 130});  // the clock tower
    c.fill_rect(1360, 40, 1580, 90, {90, 70, 60});
    c.fill_ellipse(1470, 230, 70, 70, {245, 245, 235});
    c.fill_rect(1467, 170, 1473, 232, {30, 30, 30});
    c.fill_rect(1468, 226, 1520, 232, {30, 30, 30});
    sky(c, 820, 1080, {150, 140, 130}, {110, 100, 95});
    for (uint32_t y = 840; y < 1080; y += 40)
        for (uint32_t x = (y / 40) % 2 * 60; x < 1920; x += 120)
            c.fill_rect(float(x), float(y), float(x + 110), float(y + 34), {135, 125, 118});
    return c;
}

// The keeper's room in the tower: wall, floor, a round window, gears, a table.
Canvas room_picture() {
    Canvas c(kHdWidth, kHdHeight, 1);
    sky(c, 0, 760, {140, 110, 90}, {170, 135, 105});
    for (uint32_t x = 0; x < 1920; x += 160) c.fill_rect(float(x), 0, float(x + 8), 760, {120, 92, 75});
    sky(c, 760, 1080, {110, 75, 50}, {80, 52, 35});
    c.fill_ellipse(960, 300, 190, 190, {90, 60, 45});
    c.fill_ellipse(960, 300, 170, 170, {250, 215, 160});
    c.fill_rect(955, 130, 965, 470, {90, 60, 45});
    c.fill_rect(790, 295, 1130, 305, {90, 60, 45});
    for (const auto& [x, y, r] : {std::array<float, 3>{300, 420, 150}, {480, 600, 90}, {1600, 480, 130}}) {
        c.fill_ellipse(x, y, r, r, {160, 130, 60});
        c.fill_ellipse(x, y, r * 0.35f, r * 0.35f, {100, 80, 40});
    }
    c.fill_rect(1250, 720, 1750, 760, {100, 65, 40});
    c.fill_rect(1280, 760, 1310, 960, {90, 58, 36});
    c.fill_rect(1690, 760, 1720, 960, {90, 58, 36});
    return c;
}

struct Look {
    Rgb hair, dress;
    bool smile;
    bool long_hair;
};

// A character from the knees up on a transparent ground.
Canvas character_picture(const Look& look) {
    Canvas c(kCharacterWidth, kCharacterHeight, 0);
    const float cx = kCharacterWidth / 2.0f;
    if (look.long_hair) c.fill_ellipse(cx, 330, 170, 260, look.hair);
    for (uint32_t y = 420; y < kCharacterHeight; ++y) {  // the body widens to the hem
        const float half = 90 + float(y - 420) * 0.28f;
        c.fill_rect(cx - half, float(y), cx + half, float(y + 1), look.dress);
    }
    c.fill_ellipse(cx, 440, 60, 40, {250, 220, 195});  // neck
    c.fill_ellipse(cx, 270, 130, 150, {252, 228, 205});  // face
    c.fill_ellipse(cx, 170, 150, 90, look.hair);
    c.fill_ellipse(cx - 45, 280, 16, look.smile ? 8 : 20, {60, 50, 70});
    c.fill_ellipse(cx + 45, 280, 16, look.smile ? 8 : 20, {60, 50, 70});
    if (look.smile) c.fill_ellipse(cx, 350, 36, 16, {200, 90, 90});
    else c.fill_rect(cx - 22, 348, cx + 22, 354, {170, 90, 90});
    c.fill_ellipse(cx - 80, 320, 22, 12, {250, 190, 190});
    c.fill_ellipse(cx + 80, 320, 22, 12, {250, 190, 190});
    return c;
}

struct Picture {
    const char* name;
    bool background;
};
constexpr Picture kPictures[] = {{kSky, true},         {kStreet, true},      {kRoom, true},
                                 {kMiraPlain, false},  {kMiraSmile, false},  {kTomaPlain, false}};

}  // namespace

void add_orvain_story_image_rows(std::vector<BundleImage>& images) {
    // In the 640 x 362 image space: a background fills it, a character stands 268 tall.
    for (const Picture& p : kPictures) {
        if (p.background) images.push_back({p.name, 640, 362, 320, 181, 0, 0, 0, 0});
        else images.push_back({p.name, 140, 268, 70, 134, 0, 0, 0, 0});
    }
}

namespace {

// Each picture at full HD (the HD archive's), at 2/3 of that (the main archive's) and at
// a sixth of the main one (its thumbnail, which save-slot pictures are made of): backgrounds as JPEG,
// characters as PNG with their transparency.
struct DrawnPicture {
    std::string name;
    Bytes main, hd, thumbnail;
};


const std::vector<DrawnPicture>& drawn_pictures() {
    // Drawn once per process: many tests write sample games.
    static const std::vector<DrawnPicture> pictures = [] {
        const Look mira{{120, 60, 40}, {220, 90, 110}, false, true};
        const Look toma{{40, 40, 60}, {60, 100, 170}, false, false};
        Look mira_smile = mira;
        mira_smile.smile = true;
        const auto background = [](const char* name, const Canvas& c) {
            const Canvas r = c.reduced();
            const Canvas t = r.divided(6);
            return DrawnPicture{std::string(name) + ".jpg", encode_baseline_jpeg(r.w, r.h, r.rgb()),
                                encode_baseline_jpeg(c.w, c.h, c.rgb()), encode_baseline_jpeg(t.w, t.h, t.rgb())};
        };
        const auto character = [](const char* name, const Canvas& c) {
            const Canvas r = c.reduced();
            return DrawnPicture{std::string(name) + ".png", r.png(), c.png(), r.divided(6).png()};
        };
        return std::vector<DrawnPicture>{
            background(kSky, sky_picture()),
            background(kStreet, street_picture()),
            background(kRoom, room_picture()),
            character(kMiraPlain, character_picture(mira)),
            character(kMiraSmile, character_picture(mira_smile)),
            character(kTomaPlain, character_picture(toma)),
        };
    }();
    return pictures;
}

}  // namespace

std::vector<ArchiveWriterEntry> orvain_story_archive_entries() {
    std::vector<ArchivePicture> pictures;
    for (const DrawnPicture& p : drawn_pictures()) pictures.push_back({{p.name, p.main}, {"THUM_" + p.name, p.thumbnail}});
    return thumbnail_runs(pictures, kSampleThumbnailRows, "ORV_PAD");
}

void add_orvain_story_hd_pictures(std::vector<ArchiveWriterEntry>& hd) {
    for (const DrawnPicture& p : drawn_pictures())
        for (ArchiveWriterEntry& entry : hd)
            if (entry.name == p.name) entry.data = p.hd;
}

// ---- music

namespace {

constexpr uint32_t kRate = 48000;
constexpr double kTau = 6.283185307179586;

// A loop of notes (semitones from A4; a rest below -40), each `beat` seconds, with a
// soft bass a fifth below each bar's first note.
Bytes melody(const std::vector<int>& notes, double beat) {
    OpusContainerParams params;
    params.rate = kRate;
    params.channels = 2;
    params.bitrate = 48000;
    const size_t per_note = size_t(beat * kRate);
    const size_t frames = per_note * notes.size();
    params.samples.assign(frames * 2, 0.0f);
    for (size_t n = 0; n < notes.size(); ++n) {
        const double f = 440.0 * std::pow(2.0, notes[n] / 12.0);
        const double bass = 440.0 * std::pow(2.0, (notes[n - n % 4] - 19) / 12.0);
        for (size_t i = 0; i < per_note; ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::min(1.0, t * 80.0) * std::exp(-3.0 * t);
            double v = notes[n] > -40 ? envelope * (std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 2 * f * t)) : 0;
            v = 0.18 * v + 0.08 * std::sin(kTau * bass * (double(n % 4 * per_note + i) / kRate));
            const size_t k = n * per_note + i;
            params.samples[2 * k] = float(v * (0.9 + 0.1 * std::sin(kTau * 0.25 * double(k) / kRate)));
            params.samples[2 * k + 1] = float(v);
        }
    }
    return write_opus_container(params).bytes;
}

struct Track {
    const char* file;
    std::vector<int> notes;
    double beat;
};

}  // namespace

void add_orvain_story_music(const std::filesystem::path& dir, SoundArchiveParams& sounds) {
    static const std::vector<Track> tracks = {
        {"stream/orvain_harbour.opus", {0, 4, 7, 4, 5, 9, 12, 9, 7, 5, 4, 2, 0, -50, 0, -50}, 0.25},
        {"stream/orvain_tower.opus", {-3, 0, 4, 0, -5, -1, 2, -1, -3, 0, 4, 7, 5, 4, 2, -50}, 0.35},
        {"stream/orvain_title.opus", {7, 12, 14, 16, 14, 12, 7, -50, 5, 9, 12, 14, 12, 9, 7, -50}, 0.3},
    };
    // Encoded once per process: many tests write sample games.
    static const std::vector<Bytes> encoded = [] {
        std::vector<Bytes> out;
        for (const Track& t : tracks) out.push_back(melody(t.notes, t.beat));
        return out;
    }();
    for (size_t i = 0; i < tracks.size(); ++i) write_file(dir / tracks[i].file, encoded[i]);
    // MPLY id n plays sound n - 1, and every id the music room plays (2..65) must be a
    // stream: the wave sounds move past the streams, and the ids they held, like every
    // id without music of its own, play the harbour tune. The streams keep their ids.
    const auto filler = [&](size_t index) {
        return ArchiveStreamSound{fmt::format("STRM_ORV_{:02}", index), tracks[0].file, std::nullopt, 127};
    };
    for (size_t k = 0; k < sounds.waves.size(); ++k)
        sounds.streams.insert(sounds.streams.begin() + std::ptrdiff_t(k), filler(k));
    std::vector<ArchiveWaveSound> waves = std::exchange(sounds.waves, {});
    const auto place = [&](int32_t id, const Track& t, const std::string& name) {
        const size_t index = size_t(id - 1);
        while (sounds.streams.size() < index) sounds.streams.push_back(filler(sounds.streams.size()));
        const ArchiveStreamSound sound{name, t.file, std::nullopt, 127};
        if (sounds.streams.size() == index) sounds.streams.push_back(sound);
        else sounds.streams[index] = sound;
    };
    place(kHarbourMusic, tracks[0], "STRM_ORV_HARBOUR");
    place(kTowerMusic, tracks[1], "STRM_ORV_TOWER");
    // The title's music: one tune, and the same once every unlock flag is set.
    place(kTitleUnlockedMusic, tracks[2], "STRM_ORV_TITLE_ALL");
    place(kTitleMusic, tracks[2], "STRM_ORV_TITLE");
    uint32_t next = uint32_t(sounds.streams.size());
    for (ArchiveWaveSound& wave : waves) sounds.placed_waves.push_back({next++, std::move(wave)});
}

}  // namespace ostrel::testing
