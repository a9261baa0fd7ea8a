// The sample writer's title save: the prologue counts as played, so a start without the
// intro shows the title.

#include <gtest/gtest.h>

#include "testing/savedata_fixtures.hpp"
#include "tests/ui/ui_harness.hpp"
#include "ui/core/ui.hpp"

namespace ostrel::ui {
namespace {

TEST(DemoSave, ThePrologueIsPlayedAndTheTitleShowsWithoutTheIntro) {
    test::UiFixture f;
    EXPECT_TRUE(f.ui->prologue_pending) << "a blank save has not played it";
    const auto image = testing::prologue_played_image();
    testing::write_file(f.save_folder.save_path(), std::vector<uint8_t>(image.bytes().begin(), image.bytes().end()));
    auto ui = Ui::create(*f.env.game, *f.env.renderer);
    EXPECT_FALSE(ui->prologue_pending);
    ui->enter_first_screen(*f.env.game, *f.env.renderer, true);
    EXPECT_TRUE(ui->screen.is<Screen::Title>()) << ui->screen.name();
}

}  // namespace
}  // namespace ostrel::ui
