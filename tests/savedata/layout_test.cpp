#include "savedata/layout.hpp"

#include <gtest/gtest.h>

#include "savedata/settings.hpp"
#include "testing/savedata_fixtures.hpp"

namespace ostrel::savedata {
namespace {

using testing::ScopedTitleVariant;

TEST(SaveLayout, SelectedByTitleFlagWithItsSizes) {
    struct Case {
        TitleVariant variant;
        uint64_t file_size, system_area, slots, last_slot_end, config_size;
    } cases[] = {
        {0, 4'091'904, 6'144, 140, 4'091'712, 104},
        {1, 4'091'904, 6'144, 140, 4'091'712, 104},
        {2, 4'175'872, 7'168, 138, 4'175'872 - (30'208 - 28'112), 320},
    };
    for (const auto& c : cases) {
        ScopedTitleVariant title(c.variant);
        const SaveLayout& l = save_layout();
        EXPECT_EQ(l.file_size, c.file_size);
        EXPECT_EQ(l.system_area_size(), c.system_area);
        EXPECT_EQ(l.slot_count, c.slots);
        EXPECT_EQ(l.slot_offset(l.slot_count - 1) + l.slot_record_size, c.last_slot_end);
        EXPECT_EQ(l.config_block_size, c.config_size);
        // The config block ends where the global variables begin.
        EXPECT_EQ(l.config_block_offset + l.config_block_size, l.global_vars_offset);
        EXPECT_EQ(l.global_vars_offset + 2 * l.global_var_count, l.record_bits_offset);
        EXPECT_EQ(l.record_bits_offset + l.record_bits_size, l.read_marks_offset);
        EXPECT_EQ(SaveImage(l).bytes().size(), c.file_size);
    }
}

TEST(SaveLayout, SlotKinds) {
    const SaveLayout& a = kFirstTitleLayout;
    EXPECT_EQ(a.manual_slot_count, 100u);
    EXPECT_EQ(a.first_auto_slot + a.auto_slot_count, a.quick_slot);
    EXPECT_EQ(a.quick_slot, 139u);
    const SaveLayout& b = kSecondTitleLayout;
    EXPECT_EQ(b.manual_slot_count, 120u);
    EXPECT_EQ(b.quick_slot, 120u);
    EXPECT_EQ(b.first_auto_slot, 122u);
    EXPECT_EQ(b.auto_slot_count, 1u);
}

TEST(SaveImage, LanguageFieldAndConfigBlockAccessors) {
    for (TitleVariant variant : {0, 2}) {
        ScopedTitleVariant title(variant);
        SaveImage image(save_layout());
        const uint64_t field = variant == 2 ? 40 : 22;
        image.set_u16(field, 3);
        EXPECT_EQ(image.language_setting(), 3);
        EXPECT_EQ(image.config_block().size(), variant == 2 ? 320u : 104u);
        EXPECT_EQ(image.config_block().data(), image.bytes().data() + 4);
        image.set_language_setting(2);
        EXPECT_EQ(image.u16_at(field), 2);
        if (variant == 2) {
            EXPECT_EQ(config_block_language(image.config_block()), 2);
        }
    }
}

TEST(SaveImage, AccessOutsideTheImageIsAnInternalError) {
    ScopedTitleVariant title(0);
    SaveImage image(save_layout());
    EXPECT_THROW(image.u16_at(kFirstTitleLayout.file_size - 1), InternalError);
    EXPECT_THROW(image.set_u16(kFirstTitleLayout.file_size, 1), InternalError);
    EXPECT_NO_THROW(image.u16_at(kFirstTitleLayout.file_size - 2));
    std::vector<uint8_t> short_block(36);
    EXPECT_THROW(config_block_language(short_block), InternalError);
}

}  // namespace
}  // namespace ostrel::savedata
