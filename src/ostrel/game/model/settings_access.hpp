#pragma once
// The game's names for the player's options. GameSettings keeps them as the save
// file lays them out; this is the one table that says which field is which.
//
//   text speed, unread / read text (ms per reveal unit)   value_a / value_b
//   automatic advance after a page end / after a line     time_c / time_d
//   window opacity                                        value_e
//   system-sound volume                                   value_f
//   settings flag word (bit 2 mutes system sounds)        option_bits
//   read-text tone                                        word_g
//   sound on (off silences all 19 voice groups)           flag8
//   instant text, unread / read                           flag1 / flag2
//   voice mutes / voice gains                             mute_bits / channel_volumes
// The engine's own choice for the options the save layout holds as plain flags:
//   help bubbles flag13 (also the first title's reveal animation; the second title
//   always reveals gradually), music ducking flag14, voices stop on advance flag10,
//   skip seen scenes flag6, skip unread text flag7, outline all text flag9, skip mode
//   ends at a shown choice flag12 (the second title's on/off row stored at block word 68).

#include "savedata/settings.hpp"

namespace ostrel::game::settings {

using savedata::GameSettings;

inline float text_speed_unread(const GameSettings& s) { return s.value_a; }
inline float text_speed_read(const GameSettings& s) { return s.value_b; }
inline float page_end_delay(const GameSettings& s) { return s.time_c; }
inline float line_delay(const GameSettings& s) { return s.time_d; }
inline float window_opacity(const GameSettings& s) { return s.value_e; }
inline float system_sound_volume(const GameSettings& s) { return s.value_f; }
inline uint32_t flag_word(const GameSettings& s) { return s.option_bits; }
inline uint16_t read_text_tone(const GameSettings& s) { return s.word_g; }
inline bool sound_on(const GameSettings& s) { return s.flag8; }
inline bool instant_text_unread(const GameSettings& s) { return s.flag1; }
inline bool instant_text_read(const GameSettings& s) { return s.flag2; }
inline uint32_t voice_mutes(const GameSettings& s) { return s.mute_bits; }
// The second title keeps its help-bubble option in the same flag, so it never turns the
// text reveal off there.
inline bool reveal_animation(const GameSettings& s, bool second_title) { return second_title || s.flag13; }
inline bool help_bubbles(const GameSettings& s) { return s.flag13; }
inline bool music_ducking(const GameSettings& s) { return s.flag14; }
inline bool voice_stops_on_advance(const GameSettings& s) { return s.flag10; }
inline bool skip_seen_scenes(const GameSettings& s) { return s.flag6; }
inline bool skip_unread_text(const GameSettings& s) { return s.flag7; }
inline bool outline_text(const GameSettings& s) { return s.flag9; }
inline bool skip_stops_at_choice(const GameSettings& s) { return s.flag12; }

}  // namespace ostrel::game::settings
