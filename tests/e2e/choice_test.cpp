// Choices and the tea-time selection through the C ABI: the first scene's choice shows
// its options as "choice-N" blocks of the text-layout document, and a touch on the
// second option's row takes its branch; a touch on the second title's tea-time row
// leaves the selection the same way.

#include "plugin_session.hpp"

namespace ostrel::testing::e2e {
namespace {

using nlohmann::json;

class ChoiceSession : public HeadlessSession<PluginSession> {
protected:
    // Starts a scene with the host's Latin fonts (the sample games carry none that
    // draw the options).
    void start_at(const std::string& scene) {
        h = create(small_frames(json{{"start_scene", scene}}).c_str(), true, "/usr/share/fonts/truetype/dejavu");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(d->start(h), 0) << error();
    }
    // The centre of a block's first cluster.
    static std::pair<float, float> first_cluster_centre(const json& block) {
        const json& c = block.at("clusters").at(0);
        return {c["x"].get<float>() + c["w"].get<float>() / 2, c["y"].get<float>() + c["h"].get<float>() / 2};
    }
};

TEST_F(ChoiceSession, TouchOnTheSecondOptionTakesItsBranch) {
    start_at("0");
    // Past the first message's click wait the choice opens with a block per option.
    ASSERT_TRUE(tick_until([&] {
        if (layout_block(text_layout(), "choice-1")) return true;
        d->command(h, QVOSTREL_COMMAND_CONFIRM, 0);
        return false;
    }, 300)) << text_layout().dump();
    const json doc = text_layout();
    const json* first = layout_block(doc, "choice-0");
    const json* second = layout_block(doc, "choice-1");
    ASSERT_TRUE(first && second) << doc.dump();
    EXPECT_EQ((*first)["role"], "choice");
    EXPECT_GT(second->at("clusters").at(0)["y"].get<float>(), first->at("clusters").at(0)["y"].get<float>());
    // The rows reveal their texts; the whole of both shows in time. This edition puts
    // system texts 1434 and 1435 in front of the options as their labels.
    const auto shown = [&](size_t i) { return facts.system_messages.at(1434 + i) + facts.choice_options.at(i); };
    ASSERT_TRUE(tick_until([&] {
        const json now = text_layout();
        const json* a = layout_block(now, "choice-0");
        const json* b = layout_block(now, "choice-1");
        return a && b && a->value("utf8_text", "") == shown(0) && b->value("utf8_text", "") == shown(1);
    }, 300)) << text_layout().dump();

    // Touches on the second row until the menu takes one (it takes none before it has
    // appeared): the confirmed row alone stays while the menu closes.
    const auto [x, y] = first_cluster_centre(*layout_block(text_layout(), "choice-1"));
    ASSERT_TRUE(tick_until([&] {
        const json now = text_layout();
        if (!layout_block(now, "choice-0") && layout_block(now, "choice-1")) return true;
        tap(x, y);
        return false;
    }, 300)) << text_layout().dump();
    // Option 1 goes to the last scene at once.
    const auto scene = [&] { return summary().value("scene_index", -1); };
    ASSERT_TRUE(tick_until([&] { return scene() != 0; }, 300));
    EXPECT_EQ(scene(), int(facts.choice_branch_scenes[1]));
}

TEST_F(ChoiceSession, TouchPicksTheTeaTimeRow) {
    game = (tmp.path() / "orvain").string();
    facts = place_sample_game(game, 2);
    start_at("TEA");
    const auto execution = [&] { return summary()["engineSpecific"]["game"]["execution"]; };
    ASSERT_TRUE(tick_until([&] { return execution().value("teatimeActive", false); }));
    // Row 3 (leave) of the selection, in the middle of its strip: the selection fades
    // out and the script goes on to its message.
    const float x = 577.0f * 3.0f, y = (361.7185f + 18.0f) * 2.4107144f;
    ASSERT_TRUE(tick_until([&] {
        if (!execution().value("teatimeActive", true)) return true;
        tap(x, y);
        return false;
    }, 400)) << execution().dump();
    ASSERT_TRUE(tick_until([&] { return execution().value("wait", "") == "click"; })) << execution().dump();
}

}  // namespace
}  // namespace ostrel::testing::e2e
