#pragma once
// The first title's story pictures and sounds, drawn and composed at writing time: three
// full-HD backgrounds (an evening sky over a hill, a street of lanterns at night, a room),
// two characters with two expressions each on transparent ground, three CG pictures, the
// story's music loops, its voiced lines and a sound effect.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/archive_writer.hpp"
#include "testing/bntx_writer.hpp"
#include "testing/exe_bundle_writer.hpp"
#include "testing/sample_canvas.hpp"
#include "testing/sound_archive_writer.hpp"

namespace ostrel::testing {

inline constexpr std::array<const char*, 3> kStoryBackgrounds{"BG_SKY", "BG_STREET", "BG_ROOM"};
// Nanami plain and smiling, Minato plain and surprised.
inline constexpr std::array<const char*, 4> kStoryCharacters{"CHR_NANAMI_1", "CHR_NANAMI_2", "CHR_MINATO_1",
                                                             "CHR_MINATO_2"};
// The CG pictures; the first is the gallery's first row's picture.
inline constexpr std::array<const char*, 3> kStoryCgs{"IMG1685", "CG_PROMISE", "CG_NIGHT"};
inline constexpr std::array<const char*, 5> kStoryVoices{"nan_0001", "nan_0002", "min_0001", "min_0002", "nan_0003"};
inline constexpr const char* kStoryEffect = "se_firework";
// The music ids (MPLY) of the story's two tracks, and of the title's music.
inline constexpr std::array<int32_t, 2> kStoryMusicIds{5, 6};
inline constexpr int32_t kTitleMusicId = 2;
// The movie the story plays (TOMP): the movie list's number 7, written for every sample.
inline constexpr int32_t kStoryMovieNumber = 7;

// Appends the pictures' rows to the image table; below the character pictures' index,
// so that each row is its own seen bit.
void add_story_image_rows(std::vector<BundleImage>& images);
// The pictures' entries of the main image archive.
std::vector<ArchiveWriterEntry> story_archive_entries();
// Picture k of the story, drawn once per process: the backgrounds of kStoryBackgrounds
// (0..2), then the CGs of kStoryCgs (3..5).
const Canvas& story_picture(size_t k);
// Picture k made small, w x h, each texel the mean of the picture's area under it.
Canvas story_miniature(size_t k, uint32_t w, uint32_t h);
// The music's stream sounds: the music room's first track and the title's (music ids 1 and
// kTitleMusicId when they are the archive's first two sounds) and the story's two tracks.
std::vector<ArchiveStreamSound> story_music_streams();
// The credit lines' names (system messages) of the sample's music room.
inline constexpr int32_t kStoryComposer = 360, kStoryLyricist = 361, kStoryArranger = 362, kStorySinger = 363;
// The music room's tables of the samples: the fixture's, with the rows of the sample's
// tracks given their real lengths, a loop window over the whole track and credits.
nlohmann::json story_music_tables();
// The message window's click-wait icon for ordinary pages: a sheet of 105 cells of 39x39
// texels in one row, a small white arrow that bobs and glows over the cells.
BntxWriterTexture click_icon_sheet(const std::string& name);
// The message window of the unstyled line mode (window style 0): a screen-sized sheet
// whose night-blue panel, with a thin border, lies behind the text box, `margin` texels
// in from either side and from y 96 to 1000. The first title's box spans x 264..1656
// from y 160 on (96..1815 in English), the second title's 276..1584 from y 157 (90..1758
// from y 133 in English): 72 suits the first, 40 the second.
BntxWriterTexture page_window_sheet(const std::string& name, int margin = 72);
// The second title's framed story window (its style 3): a cream box with a gold rule,
// drawn whole under the dark story text.
BntxWriterTexture framed_window_sheet(const std::string& name);
// The parts of the first title's choice list, in the order it draws them by: the flash,
// the streak, the focused row's bar, the flourish, the marker and the backdrop.
std::vector<BntxWriterTexture> choice_part_textures();
// The gallery's thumbnail atlas ("cg_thumb_all"): cells of 154 x 88 texels, 36 a row,
// the first CG's thumbnail in the cell the gallery's first row names.
BntxWriterTexture cg_thumbnail_atlas();
// The frame round the gallery's focused thumbnail ("cg_cursor"), and its flash.
BntxWriterTexture cg_cursor_sheet();
class LabelFonts;
// Replaces the screens' parts among a set's textures of language `code` ("ja", "en",
// "zc", "zt") by drawn ones with the cells their screens cut: the title's night-sky
// backgrounds, logo and glints, its menu's and the game menu's labelled buttons (plain,
// focused and pressed cells), the dialogs' yes and no buttons and dim, the save tiles'
// date and time digits, the title's glow, press-start and copyright lines; every other plain
// part becomes a panel of the same palette.
void label_story_parts(std::vector<BntxWriterTexture>& textures, const std::string& code, LabelFonts& fonts);
// Writes the intro's logo movie (QL_CI) and the title's background movies (titlebg1 to
// titlebg4), and the "parts" archive whose entries 1.. hold the caution page of each
// language (`languages` of them).
void write_story_intro_files(const std::filesystem::path& dir, const std::vector<std::string>& codes,
                             LabelFonts& fonts);
// Writes the voices and the effect (stream/NAME.opus) and the music's stream files.
void write_story_sound_files(const std::filesystem::path& dir);

}  // namespace ostrel::testing
