// The message window through the C ABI on the sample games: the text-layout document
// of a message, the current message's serial and text, the confirm command, the
// language command and the message box's pixels.

#include <algorithm>

#include "plugin_session.hpp"

namespace ostrel::testing::e2e {
namespace message_test {
namespace {

using nlohmann::json;

// The host's font folder with the CJK fonts that draw the Japanese lines.
constexpr const char* kCjkFonts = "/usr/share/fonts/opentype/noto";

class MessageSession : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(kCjkFonts) / "NotoSansCJK-Regular.ttc"))
            << "the Japanese lines need the Noto CJK fonts (fonts-noto-cjk)";
    }
    // Starts the sample game's message scene in a language.
    void start_messages(const char* language) {
        const std::string options = json{{"start_scene", kMessageSceneName}, {"language", language}}.dump();
        HostParams p{};
        p.game_root = game.c_str();
        p.save_root = save.c_str();
        p.font_root = kCjkFonts;
        p.options_json = options.c_str();
        p.sample_rate = 48000;
        p.text_scale = 1.0f;
        HostCallbacks cb{&events, on_log, on_event, {}};
        h = d->create(&p, &cb);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    json layout() {
        uint64_t digest = 0;
        std::vector<char> doc(1 << 20);
        const int32_t n = library().copy_text_layout(h, &digest, doc.data(), doc.size());
        if (n <= 0) return json::object();
        return json::parse(std::string(doc.data()), nullptr, false);
    }
    // The text of a layout block, empty when it is absent.
    std::string block_text(const json& doc, const std::string& id) {
        if (!doc.contains("blocks")) return {};
        for (const json& b : doc["blocks"])
            if (b.value("block_id", "") == id) return b.value("utf8_text", "");
        return {};
    }
    std::pair<uint64_t, std::string> message() {
        uint64_t serial = 0;
        char aux[64] = {};
        std::vector<char> text(4096);
        d->current_message(h, &serial, aux, sizeof aux, text.data(), text.size());
        return {serial, std::string(text.data())};
    }
    // The pixels of a picture's region (in canvas units of 1920x1080) that stand out from
    // the region's median colour: the strokes of text drawn on a plain ground.
    static size_t standing_out_pixels(const Picture& p, float x, float y, float w, float h) {
        const float sx = float(p.width) / 1920.0f, sy = float(p.height) / 1080.0f;
        const int x0 = std::max(0, int(x * sx)), y0 = std::max(0, int(y * sy));
        const int x1 = std::min(p.width, int((x + w) * sx)), y1 = std::min(p.height, int((y + h) * sy));
        std::vector<int> luma;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                const uint8_t* c = &p.rgba[(size_t(py) * size_t(p.width) + size_t(px)) * 4];
                luma.push_back((c[0] * 2 + c[1] * 5 + c[2]) / 8);
            }
        if (luma.empty()) return 0;
        std::vector<int> sorted = luma;
        std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
        const int median = sorted[sorted.size() / 2];
        return size_t(std::count_if(luma.begin(), luma.end(), [&](int l) { return std::abs(l - median) > 64; }));
    }
};

TEST_F(MessageSession, TextLayoutAfterAMessage) {
    start_messages("ja");
    ASSERT_TRUE(tick_until([&] { return block_text(layout(), "dialogue-0").find("町へ") != std::string::npos; }))
        << layout().dump();
    const json doc = layout();
    EXPECT_EQ(doc["canvas_width"], 1920);
    EXPECT_EQ(doc["canvas_height"], 1080);
    const json* block = nullptr;
    for (const json& b : doc["blocks"])
        if (b["block_id"] == "dialogue-0") block = &b;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((*block)["role"], "dialogue");
    const std::string text = (*block)["utf8_text"];
    EXPECT_NE(text.find("ようこそ、星空"), std::string::npos) << text;
    ASSERT_FALSE((*block)["clusters"].empty());
    for (const json& c : (*block)["clusters"]) {
        EXPECT_GE(c["x"].get<double>(), 0.0);
        EXPECT_LT(c["x"].get<double>(), 1920.0);
        EXPECT_GE(c["y"].get<double>() + c["h"].get<double>(), 0.0);
        EXPECT_LT(c["y"].get<double>(), 1080.0);
        EXPECT_LE(c["e"].get<size_t>(), text.size());
    }
}

TEST_F(MessageSession, ConfirmShowsTheNextLineOnANewPage) {
    start_messages("ja");
    ASSERT_TRUE(tick_until([&] { return message().second.find("町へ") != std::string::npos; }));
    const auto [first_serial, first_text] = message();
    EXPECT_GT(first_serial, 0u);
    EXPECT_EQ(first_text, "ようこそ、星空の町へ。");

    // The first confirm shows the rest of a revealing line; keep confirming until the
    // next line is there.
    ASSERT_TRUE(tick_until([&] {
        if (message().second.find("風") != std::string::npos) return true;
        d->command(h, QVOSTREL_COMMAND_CONFIRM, 0);
        return false;
    }));
    const auto [serial, text] = message();
    EXPECT_EQ(text, "風が吹いている。");
    EXPECT_EQ(serial, first_serial + 1) << "every page start is a new message";
}

TEST_F(MessageSession, LanguageCommandLaysThePageOutInEnglish) {
    game = (tmp.path() / "overseas").string();
    facts = place_sample_game(game, 1);
    start_messages("ja");
    ASSERT_TRUE(tick_until([&] { return block_text(layout(), "dialogue-0").find("町へ") != std::string::npos; }));
    ASSERT_TRUE(tick_until([&] { return message().second.find("町へ") != std::string::npos; }));
    const uint64_t serial = message().first;
    ASSERT_EQ(d->command(h, QVOSTREL_COMMAND_LANGUAGE, 1), 0) << error();
    ASSERT_TRUE(tick_until([&] { return block_text(layout(), "dialogue-0").find("Welcome") != std::string::npos; }))
        << layout().dump();
    EXPECT_NE(block_text(layout(), "dialogue-0").find("starry sky"), std::string::npos);
    EXPECT_EQ(block_text(layout(), "dialogue-0").find("町"), std::string::npos);
    // The host's current message follows the page into English; it is the same message.
    ASSERT_TRUE(tick_until([&] { return message().second.find("Welcome") != std::string::npos; }, 10))
        << message().second;
    EXPECT_EQ(message(), std::pair(serial, std::string("Welcome to the town under the starry sky.")));
}

TEST_F(MessageSession, MessageBoxHoldsTextPixelsTheFrameBeforeLacks) {
    start_messages("ja");
    const Picture before = copy_picture();
    ASSERT_FALSE(before.rgba.empty());
    ASSERT_TRUE(tick_until([&] { return message().second == "ようこそ、星空の町へ。"; }));
    // The window's fade-in (300 ms) and the reveal are over well within a second.
    for (int i = 0; i < 60; ++i) ASSERT_GE(d->tick(h, 1.0 / 60.0), 0) << error();
    const Picture after = copy_picture();
    ASSERT_EQ(after.width, before.width);
    const json doc = layout();
    const json* block = nullptr;
    for (const json& b : doc["blocks"])
        if (b["block_id"] == "dialogue-0") block = &b;
    ASSERT_NE(block, nullptr) << doc.dump();
    // Where the layout puts the line's characters, the frame shows their strokes; the
    // frame before the line has nothing there.
    size_t clusters = 0, with_strokes = 0, strokes_before = 0;
    for (const json& c : (*block)["clusters"]) {
        const float x = c["x"].get<float>(), y = c["y"].get<float>(), w = c["w"].get<float>(), h = c["h"].get<float>();
        if (w < 16 || h < 16) continue;  // ruby and punctuation are too small to judge
        ++clusters;
        const size_t area = size_t(w * h * float(after.width) / 1920.0f * float(after.height) / 1080.0f);
        if (standing_out_pixels(after, x, y, w, h) * 20 >= area) ++with_strokes;
        strokes_before += standing_out_pixels(before, x, y, w, h);
    }
    ASSERT_GE(clusters, 5u) << block->dump();
    EXPECT_GE(with_strokes * 10, clusters * 8) << with_strokes << " of " << clusters;
    EXPECT_EQ(strokes_before, 0u);
}

}  // namespace
}  // namespace message_test
}  // namespace ostrel::testing::e2e
