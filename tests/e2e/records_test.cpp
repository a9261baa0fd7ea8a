// The save file's records through the loaded library: a run sets G variables and reads
// a message, the host's flush writes them into savedata000 at their places, and a new
// start loads them back (a later flush writes the loaded values again).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/plugin_session.hpp"

namespace records_test {
namespace {

namespace fs = std::filesystem;
using ostrel::testing::e2e::HeadlessSession;
using ostrel::testing::e2e::PluginSession;

// One case per title variant, so the three run side by side.
class Records : public HeadlessSession<PluginSession>, public ::testing::WithParamInterface<unsigned> {
protected:
    int32_t start_at(const std::string& scene) {
        if (h) d->destroy(h);
        h = create(nlohmann::json{{"start_scene", scene}}.dump().c_str());
        if (h == nullptr) return -2;
        return d->start(h);
    }
    std::vector<uint8_t> save_file() const { return ostrel::testing::read_file(fs::path(save) / "savedata000"); }
};

int16_t i16_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return int16_t(uint16_t(bytes.at(offset) | (bytes.at(offset + 1) << 8)));
}

TEST_P(Records, FlushWritesGlobalVariablesAndANewStartLoadsThem) {
    const unsigned variant = GetParam();
    game = (tmp.path() / ("game" + std::to_string(variant))).string();
    save = (tmp.path() / ("save" + std::to_string(variant))).string();
    facts = ostrel::testing::place_sample_game(game, variant);
    const size_t globals = variant == 2 ? 324 : 108;  // G000's place
    const size_t read_marks = variant == 2 ? 1508 : 1639;

    ASSERT_EQ(start_at("RECS"), 0) << error();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(d->tick(h, 0.016), 1);
    d->text_input(h, "\n");  // on to the second message
    for (int i = 0; i < 3; ++i) ASSERT_EQ(d->tick(h, 0.016), 1);
    ASSERT_EQ(d->flush_save(h), 0) << error();
    std::vector<uint8_t> bytes = save_file();
    EXPECT_EQ(i16_at(bytes, globals + 2 * 20), 1234);
    EXPECT_EQ(i16_at(bytes, globals + 2 * 100), -7);
    EXPECT_EQ(i16_at(bytes, 2), 1);  // the system area is initialised
    size_t read = 0;
    for (size_t i = 0; i < 4020; ++i) read += bytes.at(read_marks + i) != 0;
    EXPECT_GE(read, 1u) << "the message's read mark";
    d->mark_stopping(h);
    EXPECT_EQ(d->tick(h, 0.016), 0);

    // A value only the file holds comes back through a new start into the next flush.
    bytes[globals + 2 * 21] = 55;
    ostrel::testing::write_file(fs::path(save) / "savedata000", bytes);
    ASSERT_EQ(start_at("0"), 0) << error();
    // The new start holds what the file holds: the G variables (the F variable stays
    // with the slots) and every read mark.
    const nlohmann::json data = summary()["engineSpecific"]["game"]["data"];
    const nlohmann::json& numbers = data["sampleNumbers"];
    EXPECT_EQ(numbers.value("G020", 0), 1234) << numbers.dump();
    EXPECT_EQ(numbers.value("G021", 0), 55);
    EXPECT_EQ(numbers.value("G100", 0), -7);
    EXPECT_FALSE(numbers.contains("F100"));
    EXPECT_EQ(data["readNonZeroCount"], read);
    ASSERT_EQ(d->flush_save(h), 0) << error();
    const std::vector<uint8_t> again = save_file();
    EXPECT_EQ(i16_at(again, globals + 2 * 20), 1234);
    EXPECT_EQ(i16_at(again, globals + 2 * 21), 55);
    EXPECT_EQ(i16_at(again, globals + 2 * 100), -7);
    EXPECT_TRUE(std::equal(again.begin() + ptrdiff_t(read_marks), again.begin() + ptrdiff_t(read_marks + 4020),
                           bytes.begin() + ptrdiff_t(read_marks)))
        << "the read marks written again as loaded";
}

INSTANTIATE_TEST_SUITE_P(Variant, Records, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return std::string(ostrel::testing::sample_game_folder_name(info.param));
                         });

}  // namespace
}  // namespace records_test
