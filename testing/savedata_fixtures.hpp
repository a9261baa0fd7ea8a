#pragma once
// Fixture helpers for save data tests: the title flags, a private save folder, and
// images whose every byte is set so that a lost or moved byte shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"
#include "testing/fixtures.hpp"

namespace ostrel::testing {

// Sets the title variant for the scope; the first title's Japanese edition afterwards.
class ScopedTitleVariant {
public:
    explicit ScopedTitleVariant(TitleVariant variant) { set_title_variant(variant); }
    ~ScopedTitleVariant() { set_title_variant(0); }
    ScopedTitleVariant(const ScopedTitleVariant&) = delete;
    ScopedTitleVariant& operator=(const ScopedTitleVariant&) = delete;
};

// A temporary save folder published as the engine's save path ("savedata000" in it),
// with a fixed default language and no language override; all restored afterwards.
class ScopedSaveFolder {
public:
    explicit ScopedSaveFolder(Language default_language = kLanguageEnglish);
    ~ScopedSaveFolder();
    ScopedSaveFolder(const ScopedSaveFolder&) = delete;
    ScopedSaveFolder& operator=(const ScopedSaveFolder&) = delete;

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path save_path() const { return dir_.path() / "savedata000"; }

private:
    TempDir dir_;
    std::optional<std::string> previous_root_;
    Language previous_default_;
    std::optional<Language> previous_override_;
};

// An image of the current title whose bytes follow a pattern derived from `seed`, with
// the initialised marker set and a valid language, so that reading it back changes nothing.
savedata::SaveImage patterned_image(uint32_t seed);

// The first title's blank save with the prologue played (bit 485 of the node bits), so a
// start without the intro shows the title. The first title must be the one running.
savedata::SaveImage prologue_played_image();

}  // namespace ostrel::testing
