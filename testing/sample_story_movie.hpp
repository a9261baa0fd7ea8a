#pragma once
// The first title's story movie as the playable sample draws it: fireworks over the night
// street, shown by the story's fireworks scene and as the movie list's prologue, and the
// list's cell sheet with the movie's picture and title.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/sample_canvas.hpp"

namespace ostrel::testing {

class LabelFonts;

// A drawn picture as a movie picture's RGB rows (the fixture movies' painters fill them).
void movie_picture_rgb(const Canvas& c, std::vector<uint8_t>& rgb);

// Writes the drawn movie over the sample's movie files the story and the list play
// (the story's movie number 7 and the list's prologue of `variant`).
void write_story_movie_files(const std::filesystem::path& dir, unsigned variant);

// The movie list's sheet "movie_cur": cells of 248 x 144, plain at x 8 and focused at 264,
// rows 312 (the prologue), 8 and 160.
Canvas story_movie_list_sheet(const std::string& code, LabelFonts& fonts);

}  // namespace ostrel::testing
