// The configuration page's values: the options block's fields, loading a tab from them,
// writing a row back into them and the game, and the language change.
#include <algorithm>

#include "assets/asset_store.hpp"
#include "game/screen_face.hpp"
#include "globals/engine_globals.hpp"
#include "ui/core/ui.hpp"
#include "ui/model/orvain_ui.hpp"
#include "ui/orvain/conf/conf.hpp"

namespace ostrel::ui {
namespace {

// Block offsets.
constexpr uint32_t kTextSliders = 20;  // tab 0 rows 0..3: 20, 22, 24, 26
// Offset 84, like the other ResetOnly offsets below, is written by its tab's reset and by no
// single row, and load_tab_values does not read it.
constexpr uint32_t kTab0Choice4 = 78, kTab0Choice5 = 28, kTab0ResetOnly = 84;
constexpr uint32_t kChannelMask = 60, kFirstVolume = 118, kSoundResetOnly = 54;
constexpr uint32_t kTab2Slider0 = 32, kTab2Slider1 = 46, kTab2InvertedSlider = 16;
constexpr uint32_t kTab2Choice3 = 38, kLanguage = 36, kTab2Choice5 = 42, kTab2ResetOnly40 = 40, kTab2ResetOnly70 = 70;
constexpr uint32_t kTab3Choice0 = 48, kTab3Choice1 = 68, kTab3Tips = 52;
constexpr int32_t kSliderMiddle = 127, kSliderMax = 255, kFullVolume = 100;
// The low thirty bits set: conf_set_channel_mask splits this into 0xFFFF at offset 60 and 0x3FFF
// at offset 62.
constexpr uint32_t kAllChannelsOn = 0x3FFFFFFF;
constexpr int32_t kTipsOnChoice = 126, kLanguageResetButton = 118;
constexpr uint64_t kConfApplySoundMove = 2;

void set_selected(OrvainUiObject& o, bool on) { o.flags = on ? o.flags | kObjSelected : o.flags & ~kObjSelected; }

// A set mask bit means the channel is on, so a toggle is selected when its bit is clear: with only
// bit 2 clear, just the toggle at kConfFirstMute + 2 lights up.
void show_mutes(Ui& ui) {
    const uint32_t mask = conf_channel_mask(ui);
    for (int32_t ch = 0; ch < OrvainConf::kChannels; ++ch)
        set_selected(ui.orvain->objects.objects[size_t(kConfFirstMute + ch)], !(mask & (1u << ch)));
}

// The game takes the block's language; the UI's own text and parts follow it. A
// language the game refuses is not kept in the block, so the file never holds a
// language that would fail every later start.
void change_language(Ui& ui, game::Game& game, render::Renderer& renderer) {
    // Runs after apply has put the wanted language in the block, so this reads the new value and
    // not the one in use.
    const int32_t wanted = conf_block_read(ui, kLanguage);
    // The sign test must come first, since the cast would turn a negative value into a huge index.
    if (wanted >= 0 && game::apply_language_change(game, renderer, uint64_t(wanted))) {
        // Both font fields are cleared before the reload so that the old language's font set is
        // not kept for the new text.
        ui.ui_font_set.reset();
        ui.ui_font_tried = false;
        OrvainUi::reload_language(ui, game, renderer);
        ui.orvain->conf.language_refocus = wanted;
        return;
    }
    // Refused: the block goes back to the language the asset store still has. It is pushed to the
    // game again because apply already handed over the refused value.
    if (game::asset_store(game).language != uint64_t(wanted)) {
        conf_block_write(ui, kLanguage, int32_t(game::asset_store(game).language));
        game::apply_config_block(game, ui.save_data.image.config_block());
    }
}

}  // namespace

// Bytes 2C 01 read as 300 and FF FF as -1. A field that would reach past the block's end reads as
// 0.
int32_t conf_block_read(const Ui& ui, uint32_t offset) {
    const auto block = ui.save_data.image.config_block();
    if (size_t(offset) + 2 > block.size()) return 0;
    return int16_t(uint16_t(block[offset] | (block[offset + 1] << 8)));
}

// Keeps the low 16 bits, so 0xFFFF is stored as FF FF and reads back as -1; the channel mask
// relies on this. A write past the block's end is dropped silently.
void conf_block_write(Ui& ui, uint32_t offset, int32_t value) {
    const auto block = ui.save_data.image.config_block();
    if (size_t(offset) + 2 > block.size()) return;
    const auto v = uint16_t(int16_t(value));
    block[offset] = uint8_t(v & 0xFF);
    block[offset + 1] = uint8_t(v >> 8);
}

// Reads are sign-extended, so each half is cut to 16 bits first; otherwise a low half of FF FF,
// read as -1, would set the whole upper half too.
uint32_t conf_channel_mask(const Ui& ui) {
    return (uint32_t(conf_block_read(ui, kChannelMask)) & 0xFFFF) |
           ((uint32_t(conf_block_read(ui, kChannelMask + 2)) & 0xFFFF) << 16);
}

void conf_set_channel_mask(Ui& ui, uint32_t mask) {
    conf_block_write(ui, kChannelMask, int32_t(mask & 0xFFFF));
    conf_block_write(ui, kChannelMask + 2, int32_t(mask >> 16));
}

// Fills the page's working values first and then sets the highlights from them. It changes neither
// block nor game, so the resets in apply can call it right after writing their defaults. A tab
// without fields of its own returns before the highlights.
void OrvainConf::load_tab_values(Ui& ui, int32_t tab) {
    OrvainConf& c = ui.orvain->conf;
    switch (tab) {
    case 0:
        for (uint32_t r = 0; r < 4; ++r) c.slider_value[0][r] = conf_block_read(ui, kTextSliders + 2 * r);
        c.stored_option[0][4] = conf_block_read(ui, kTab0Choice4);
        c.stored_option[0][5] = conf_block_read(ui, kTab0Choice5);
        break;
    case 1:
        for (uint32_t ch = 0; ch < uint32_t(kChannels); ++ch)
            c.channel_volume[ch] = conf_block_read(ui, kFirstVolume + 2 * ch);
        break;
    case 2:
        c.slider_value[2][0] = conf_block_read(ui, kTab2Slider0);
        c.slider_value[2][1] = conf_block_read(ui, kTab2Slider1);
        // Stored upside down: 55 in the block puts the slider at 200. Row 2 of this tab in apply
        // does the same subtraction on the way back, and the two must stay paired.
        c.slider_value[2][2] = kSliderMax - conf_block_read(ui, kTab2InvertedSlider);
        c.stored_option[2][3] = conf_block_read(ui, kTab2Choice3);
        c.stored_option[2][5] = conf_block_read(ui, kTab2Choice5);
        break;
    case 3:
        c.stored_option[3][0] = conf_block_read(ui, kTab3Choice0);
        c.stored_option[3][1] = conf_block_read(ui, kTab3Choice1);
        c.stored_option[3][2] = conf_block_read(ui, kTab3Tips);
        break;
    default: return;
    }
    auto& objects = ui.orvain->objects.objects;
    const auto rows = conf_rows(tab);
    for (size_t r = 0; r < rows.size(); ++r) {
        const ConfRow& row = rows[r];
        for (int32_t o = 0; o < row.count; ++o) {
            OrvainUiObject& obj = objects[size_t(row.objects[size_t(o)])];
            // A choice's place in the row is its stored value. A value other than 0 or 1 leaves
            // both choices unlit. In slider rows only the knob, object 0, is cleared, as the bar's
            // highlight belongs to conf_highlight_bar.
            if (row.kind == kConfTwoWay)
                set_selected(obj, o == c.stored_option[size_t(tab)][r]);
            else if (o == 0 || row.kind != kConfSlider)
                set_selected(obj, false);
        }
    }
    // After the rows, which would otherwise take the toggles' highlight away again.
    if (tab == 1) show_mutes(ui);
}

// Turns an object into its row and column within the tab, or nothing if no row holds it. For
// object 115 on tab 2 the result is row 4, column 1, and that 1 is stored for apply to read as the
// step direction.
std::optional<std::pair<int32_t, int32_t>> OrvainConf::set_option_value(Ui& ui, int32_t tab, int32_t object) {
    const auto rows = conf_rows(tab);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int32_t o = 0; o < rows[r].count; ++o) {
            if (rows[r].objects[size_t(o)] != object) continue;
            if (rows[r].kind == kConfButton) ui.orvain->conf.stored_option[size_t(tab)][r] = o;
            return std::pair{int32_t(r), o};
        }
    return std::nullopt;
}

// Takes the row's value from the page's working values, so the caller must have updated them
// first. Block, game, sound and language follow in that order.
void OrvainConf::apply(Ui& ui, game::Game& game, render::Renderer& renderer, int32_t row, bool play_sound) {
    OrvainConf& c = ui.orvain->conf;
    OrvainObjList& list = ui.orvain->objects;
    const int32_t t = c.tab;
    if (row < 0 || row >= kMaxRows || t < 0 || t >= kTabs) return;
    const int32_t f = c.stored_option[size_t(t)][size_t(row)], g = c.slider_value[size_t(t)][size_t(row)];
    enum class Language { Keep, Change, Reset } language = Language::Keep;
    // Tab in the high hex digit, row in the low one: 0x24 is tab 2, row 4.
    switch (t * 16 + row) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: conf_block_write(ui, kTextSliders + 2 * uint32_t(row), g); break;
    case 0x04: conf_block_write(ui, kTab0Choice4, f); break;
    case 0x05: conf_block_write(ui, kTab0Choice5, f); break;
    case 0x06:
        for (uint32_t r = 0; r < 4; ++r) conf_block_write(ui, kTextSliders + 2 * r, kSliderMiddle);
        conf_block_write(ui, kTab0ResetOnly, kSliderMiddle);
        conf_block_write(ui, kTab0Choice4, 1);
        conf_block_write(ui, kTab0Choice5, 0);
        // Reloading after the writes makes the knobs and highlights follow the defaults.
        load_tab_values(ui, 0);
        break;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
        // Odd columns of a sound row are knobs, even ones mute toggles, which have no volume to
        // write. Row 2, column 3 gives channel 3 * 2 + 1 = 7.
        if (c.option_column % 2 == 1) {
            const int32_t ch = 3 * row + c.option_column / 2;
            conf_block_write(ui, kFirstVolume + 2 * uint32_t(ch), c.channel_volume[size_t(ch)]);
        }
        break;
    case 0x15:
        conf_set_channel_mask(ui, kAllChannelsOn);
        conf_block_write(ui, kSoundResetOnly, 1);
        for (uint32_t ch = 0; ch < uint32_t(kChannels); ++ch) conf_block_write(ui, kFirstVolume + 2 * ch, kFullVolume);
        load_tab_values(ui, 1);
        break;
    case 0x20: conf_block_write(ui, kTab2Slider0, g); break;
    case 0x21: conf_block_write(ui, kTab2Slider1, g); break;
    case 0x22: conf_block_write(ui, kTab2InvertedSlider, kSliderMax - g); break;
    case 0x23: conf_block_write(ui, kTab2Choice3, f); break;
    case 0x24: {
        list.clear_tip();
        const int32_t current = conf_block_read(ui, kLanguage);
        const auto n = int32_t(game::asset_store(game).language_count);
        // Steps round in both directions: with three languages, 2 goes forward to 0 and 0 goes
        // back to 2.
        const int32_t next = f == 1 ? (current + 1 < n ? current + 1 : 0) : (current - 1 < 0 ? n - 1 : current - 1);
        conf_block_write(ui, kLanguage, next);
        language = Language::Change;
        break;
    }
    case 0x25: conf_block_write(ui, kTab2Choice5, f); break;
    case 0x26:
        conf_block_write(ui, kTab2Slider0, kSliderMiddle);
        conf_block_write(ui, kTab2Slider1, kSliderMiddle);
        conf_block_write(ui, kTab2Choice5, 0);
        conf_block_write(ui, kTab2Choice3, 1);
        conf_block_write(ui, kTab2ResetOnly40, 0);
        // The default depends on the edition, so it is looked up and not a constant like the other
        // defaults.
        conf_block_write(ui, kLanguage, int32_t(default_language_for_variant(game::asset_store(game).variant)));
        conf_block_write(ui, kTab2ResetOnly70, 0);
        // Because this field is inverted, the maximum puts the slider at 0.
        conf_block_write(ui, kTab2InvertedSlider, kSliderMax);
        load_tab_values(ui, 2);
        language = Language::Reset;
        break;
    case 0x30: conf_block_write(ui, kTab3Choice0, f); break;
    case 0x31: conf_block_write(ui, kTab3Choice1, f); break;
    case 0x32:
        conf_block_write(ui, kTab3Tips, f);
        list.tips_enabled = f != 0;
        if (f == 1)
            list.set_tip(kTipsOnChoice, true);
        else
            list.clear_tip();
        break;
    case 0x33:
        conf_block_write(ui, kTab3Choice1, 0);
        conf_block_write(ui, kTab3Choice0, 1);
        conf_block_write(ui, kTab3Tips, 1);
        list.tips_enabled = true;
        load_tab_values(ui, 3);
        break;
    default: break;
    }
    // One push for all the cases above. It has to come before change_language, which may correct
    // the block and push it once more.
    game::apply_config_block(game, ui.save_data.image.config_block());
    if (play_sound) game::play_system_sound(game, kConfApplySoundMove);
    if (language == Language::Keep) return;
    change_language(ui, game, renderer);
    // The tip is set only after the change, since that reloads the UI's texts.
    if (language == Language::Reset)
        list.set_tip(kLanguageResetButton, true);
    else
        game::write_window_tone_vars(game);
}

}  // namespace ostrel::ui
