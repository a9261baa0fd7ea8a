#pragma once
// The sample games' stage pictures: backgrounds and their numbered variants, a rule
// image, the clock parts, the noise parts, solid-colour pictures for a scene that
// places, moves, fades and transitions them, and the first title's character pictures
// with their image-name ids. Written into every sample game beside the other content.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/archive_writer.hpp"
#include "testing/exe_bundle_writer.hpp"

namespace ostrel::testing {

// The character pictures start at this image index, above the indices that are their
// own seen bits.
inline constexpr size_t kCharacterPictureIndex = 2701;
// The seen-image id the character pictures share in the image-name map.
inline constexpr uint32_t kCharacterPictureSeenId = 2750;
// The scene that places, moves, fades and transitions the solid-colour pictures.
inline constexpr const char* kStageSceneName = "STAGE";

struct StagePicture {
    std::string name;
    std::array<float, 2> size, anchor;  // image-table units
    std::array<uint8_t, 4> colour;      // every pixel (RGBA)
    bool numbered = false;              // the image table marks the name as a numbered variant
};

// The pictures in image-table order (character pictures apart).
const std::vector<StagePicture>& stage_pictures();
// The character pictures (the first one at kCharacterPictureIndex) and their ids.
const std::vector<std::string>& character_pictures();

// The name of large picture i: "BIG00", "BIG01", ...
std::string large_picture_name(size_t i);
// Appends the pictures' rows to the image table: the stage pictures and `large`
// full-HD pictures at the end, then blank rows up to kCharacterPictureIndex, then the
// character pictures.
void add_stage_image_rows(std::vector<BundleImage>& images, size_t large = 0);
// The pictures' entries of the main image archive, with `large` full-HD JPEG pictures.
std::vector<ArchiveWriterEntry> stage_archive_entries(size_t large = 0);
// The UI archive's "NOISE_PARTS" entry.
ArchiveWriterEntry noise_parts_entry();
// The title tables' "image_name_ids" rows.
std::vector<std::pair<std::string, uint32_t>> stage_image_name_ids();
// The stage scene: two pictures placed (one in a group), a rule transition, a shake
// and a sway, a move, a fade and a clock; it ends on a click wait.
std::string stage_scene_script();

}  // namespace ostrel::testing
