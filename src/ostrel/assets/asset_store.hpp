#pragma once
// The asset store: the one owner of what the engine reads from the game folder: the
// archives of the title variant, the scene table, the script text of the current
// language, the executable tables, the sound archive, and the caches and pending
// loads of images and sounds. Used on the worker thread only; loader threads get
// their own shared handles of the immutable archives. Folder and file paths are held
// as the file system's bytes.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/archive.hpp"
#include "assets/title_tables.hpp"
#include "base/error.hpp"
#include "format/exe_bundle.hpp"
#include "format/scene_table.hpp"
#include "format/script_text.hpp"
#include "globals/engine_globals.hpp"
#include "vm/scene_script.hpp"

namespace ostrel::render {
class Renderer;
struct GpuTexture;
}  // namespace ostrel::render
namespace ostrel::audio {
struct SoundArchive;
struct DecodedSound;
}  // namespace ostrel::audio
namespace ostrel::grade {
struct GradeRequest;
}  // namespace ostrel::grade

namespace ostrel::assets {

class LoaderPool;
struct PendingImageLoad;
struct PendingSoundLoad;
struct DecodedImage;

// The shared record of a loaded image.
struct ImageTexture {
    std::shared_ptr<render::GpuTexture> texture;
    std::array<float, 2> size{};
    std::array<float, 2> center{};
    float scale = 1.0f;
    bool attr_bit1 = false;
};
using SharedImage = std::shared_ptr<const ImageTexture>;
using SharedSound = std::shared_ptr<const audio::DecodedSound>;

// Which band of a language-dependent image a load cuts out.
struct LanguageStamp {
    uint64_t language = 0;
    uint64_t count = 1;
    bool operator==(const LanguageStamp&) const = default;
};

// The archives an image load searches, with their own handles.
struct ImageArchiveList {
    std::vector<std::shared_ptr<const Archive>> archives;
    std::vector<std::pair<std::shared_ptr<const Archive>, std::shared_ptr<const Archive>>> hd_pairs;
};

// The base name of an archive triple for a title variant.
std::string archive_name_for_variant(TitleVariant variant, std::string_view base_name);

// The language count of the UI archive's system-message table (its first u32, 0
// counting as 1); 1 when the entry is missing, unreadable or shorter than 4 bytes.
uint64_t language_count_from(const Archive& allui, TitleVariant variant);

struct TextureCacheEntry {
    SharedImage image;  // null: the load failed
    uint64_t stamp = 0;
    uint64_t bytes = 0;  // the texture's byte size over all mip levels
};

class AssetStore {
public:
    // A store of a scene table alone (no archives), for tools and tests of the scene
    // parts.
    AssetStore(std::string data_dir, std::optional<std::string> override_dir,
               format::SceneTable scene_table);
    ~AssetStore();
    AssetStore(const AssetStore&) = delete;
    AssetStore& operator=(const AssetStore&) = delete;

    // Opens the store of a game folder. `language` is the requested language as a
    // signed 16-bit value; a negative one asks for the variant's default.
    static Result<std::unique_ptr<AssetStore>> open(const std::string& data_dir,
                                                    const std::optional<std::string>& override_dir,
                                                    const format::ExeBundle& bundle, int16_t language);

    // A path for a file of the titles named relative to the game folder: the
    // modification folder's regular file first, then the data folder's match ignoring
    // letter case, else the plain join (whose read then fails). Unsafe names are
    // refused with an error.
    static Result<std::string> resolve_data_path(const std::string& data_dir,
                                                  const std::optional<std::string>& override_dir,
                                                  std::string_view name);
    Result<std::string> resolve_data_path(std::string_view name) const {
        return resolve_data_path(data_dir, override_dir, name);
    }

    // The scene parsed on first use and shared from the cache afterwards; none for an
    // index beyond the scene table. Worker thread only.
    std::shared_ptr<const vm::ParsedScene> parsed_scene(uint64_t index);

    // ---- language
    // True when it reloaded the text and the fonts; false when nothing changed.
    Result<bool> set_language(int16_t language);
    // "{name}_{CODE}" with the current language's upper-cased code.
    std::string localized_name(std::string_view name) const;

    // ---- listings of the engine-state document
    std::vector<std::string> missing_texture_names(size_t limit) const;
    std::vector<std::string> missing_sound_names(size_t limit) const;
    std::vector<std::string> open_archive_names() const;

    // ---- image table and archive lists
    std::optional<uint64_t> image_index_of(std::string_view name) const;
    const format::ImageInfo* image_info(std::string_view name) const;
    // "THUMB:" and the upper-cased image name (cut by its six-character suffix when the
    // image table marks it so): the key of the image's thumbnail. None for a name the
    // image table does not know.
    std::optional<std::string> thumbnail_key(std::string_view name) const;
    ImageArchiveList image_archive_lists() const;
    ImageArchiveList archives_with_images() const;
    bool has_image(std::string_view name) const;
    // The stamp of a name ("THUMB:" stripped) that is language-dependent.
    std::optional<LanguageStamp> language_stamp(std::string_view name) const;

    // ---- textures (loader threads and cache)
    SharedImage texture(render::Renderer& renderer, std::string_view name, const grade::GradeRequest& grade);
    void request_image(std::string_view name, const grade::GradeRequest& grade);
    void prefetch_image(std::string_view name);
    void poll_loads(render::Renderer& renderer);
    SharedImage hd_texture(render::Renderer& renderer, std::string_view name);
    std::optional<SharedImage> texture_cache_get(const std::string& key);
    void texture_cache_insert(const std::string& key, SharedImage value);
    void texture_cache_remove(const std::string& key);
    void touch_recent_name(const std::string& key);
    uint64_t trim_texture_cache(size_t limit);
    void drop_unused_textures();

    // ---- sounds
    SharedSound system_sound(uint32_t item_id);
    SharedSound stream_sound(std::string_view name);
    void request_stream_sound(std::string_view name);
    SharedSound finish_sound_load(std::string_view name, const std::string& key, Result<SharedSound> result);

    // ---- part sets and tables of the UI archive
    Result<std::vector<std::pair<std::string, std::shared_ptr<render::GpuTexture>>>> load_part_set(
        render::Renderer& renderer, std::string_view name) const;
    std::shared_ptr<render::GpuTexture> parts_texture(render::Renderer& renderer, size_t index) const;
    std::vector<std::string> system_message_list(uint64_t language) const;
    std::vector<std::array<uint16_t, 4>> controller_help_uvs() const;
    std::optional<std::string> cg_thumbnail_name(int32_t n) const;

    // ---- fonts
    // Recomputes the engine-wide text line metrics for the current language.
    void load_fonts() const;
    std::optional<std::string> find_localized_entry(std::string_view suffix) const;
    std::vector<std::vector<uint8_t>> load_font_chain() const;

    // Owned fields, released in this order.
    std::string data_dir;
    std::optional<std::string> override_dir;
    std::vector<uint8_t> script_text_bytes;
    std::shared_ptr<const Archive> allpac;
    std::shared_ptr<const Archive> allpacml;
    std::shared_ptr<const Archive> allpachd;
    std::shared_ptr<const Archive> allpachdml;
    std::shared_ptr<const Archive> allpaccg;
    std::shared_ptr<const Archive> allui;
    format::ExeTables exe_tables;
    TitleTables title_tables;  // read once when the store opens
    std::unordered_map<std::string, uint64_t> image_index;
    format::SceneTable scene_table;
    format::ScriptText text_lines;
    std::shared_ptr<const audio::SoundArchive> sound_archive;
    std::unordered_map<uint64_t, std::shared_ptr<const vm::ParsedScene>> parsed_scenes;
    std::unordered_map<std::string, TextureCacheEntry> texture_cache;
    std::unordered_map<std::string, std::unique_ptr<PendingImageLoad>> pending_images;
    // Keys whose load could not be handed to a loader thread since the last load that
    // could: each is warned about once, and every request of it tries again. Each key
    // is held once.
    std::vector<std::string> refused_image_loads;
    // The most recently used texture keys, oldest first, at most kRecentTextures.
    std::vector<std::string> recent_textures;
    std::unordered_map<std::string, SharedSound> sound_cache;
    std::unordered_map<std::string, std::unique_ptr<PendingSoundLoad>> pending_sounds;

    uint64_t language = 0;
    uint64_t language_count = 1;
    uint64_t texture_bytes = 0;
    uint64_t use_stamp = 0;
    uint64_t last_trim_stamp = 0;
    TitleVariant variant = 0;

    static constexpr size_t kRecentTextures = 64;
    static constexpr size_t kImagesPerPoll = 2;
    // The cache's textures beyond the recent ones and those in use go past this many bytes.
    static constexpr uint64_t kTextureByteBound = 32ull << 20;
    static constexpr size_t kSoundCacheBound = 256;
    // Decoded sounds the cache keeps, by their frames' bytes, before it drops those that
    // nothing plays.
    static constexpr uint64_t kSoundByteBound = 16ull << 20;
    // How long the worker waits for a loader thread's result it needs now; past it the
    // worker decodes in place, so one slow decode costs a frame, not the session.
    static constexpr uint64_t kLoadWaitMs = 250;

    // The loader threads of this store: "image decode" and "sound decode".
    LoaderPool& image_loaders();
    LoaderPool& sound_loaders();

private:
    AssetStore() = default;
    bool load_is_stale(std::string_view name, const std::optional<LanguageStamp>& stamp) const;
    SharedImage finish_image_load(render::Renderer& renderer, const std::string& key, const std::string& name,
                                  Result<DecodedImage>&& result, bool mark_recent);
    void clear_sound_cache_at_bound();

    std::unique_ptr<LoaderPool> image_loaders_;
    std::unique_ptr<LoaderPool> sound_loaders_;
};

using PartSet = std::vector<std::pair<std::string, std::shared_ptr<render::GpuTexture>>>;

// The soft-mask lookup rows of the BORDER_PARTS atlas.
Result<std::vector<std::vector<uint8_t>>> load_border_parts(const AssetStore& store);

// The language index used for codes ("ja" above 3).
std::string_view language_code_or_ja(uint64_t language);

// ---- fonts outside the game folder

// The host's custom font (restored when it is a console font container) and whether
// its policy forces it; none without one or when it cannot be read.
struct HostFont {
    std::vector<uint8_t> bytes;
    bool force = false;
};
std::optional<HostFont> read_host_fallback_font(const format::FontContainerSettings& containers);
// A font file's bytes, restored when the file is a console font container.
Result<std::vector<uint8_t>> read_font_file(const std::string& path,
                                            const format::FontContainerSettings& containers);

// Appends a regular font file to `fonts` unless its canonical path was taken already.
// CJK fallback fonts (by file name) are taken only when `allow_cjk` is set and none
// was taken before (`cjk_taken` records it). True when the file was taken.
bool load_font_file_once(std::vector<std::string>& taken, std::vector<std::vector<uint8_t>>& fonts,
                         const std::string& path, bool allow_cjk, bool& cjk_taken,
                         const format::FontContainerSettings& containers);
// The fallback fonts: the host's configured files, else the system's CJK font, then the
// first system Latin font.
std::vector<std::vector<uint8_t>> collect_fallback_fonts(const format::FontContainerSettings& containers);

}  // namespace ostrel::assets
