/*
 * Opens a game folder into one store and answers lookups on its tables, languages and cached
 * assets. Opening reads the executable's tables first, because the variant found there picks the
 * title tables and archive names, and it ends by setting the language. A language change replaces
 * the script text, reloads the font metrics and drops cached textures that depend on the language.
 * Image lookups upper-case the name and go through image_index to a row of the executable's image
 * table. Language stamps let a finished load be checked against the language now in force.
 */
#include "assets/asset_store.hpp"

#include <algorithm>

#include "assets/data_paths.hpp"
#include "assets/files.hpp"
#include "assets/images.hpp"
#include "assets/loader_pool.hpp"
#include "assets/sounds.hpp"
#include "base/ascii.hpp"
#include "base/bytes.hpp"
#include "linebreak/text_globals.hpp"

namespace ostrel::assets {

// A number past the table falls back to "ja", so callers get a usable code for any value.
std::string_view language_code_or_ja(uint64_t language) {
    static constexpr std::array<std::string_view, 4> kCodes{"ja", "en", "zc", "zt"};
    return language < kCodes.size() ? kCodes[size_t(language)] : kCodes[0];
}

// Variant 1 prefixes each name, so "allui" becomes "w_allui". Variant 2 renames "allpac" alone, to
// "jallpac"; a name such as "allpacml" is passed on unchanged.
std::string archive_name_for_variant(TitleVariant variant, std::string_view base_name) {
    if (variant == 1) return fmt::format("w_{}", base_name);
    if (variant == 2 && base_name == "allpac") return "jallpac";
    return std::string(base_name);
}

AssetStore::AssetStore(std::string data_dir, std::optional<std::string> override_dir,
                       format::SceneTable scene_table)
    : data_dir(std::move(data_dir)), override_dir(std::move(override_dir)), scene_table(std::move(scene_table)) {}

AssetStore::~AssetStore() = default;

LoaderPool& AssetStore::image_loaders() {
    // The pool is built on the first request and reused afterwards. No lock is taken, so two
    // threads must not make that first call at once.
    if (!image_loaders_) image_loaders_ = std::make_unique<LoaderPool>("image decode", default_loader_threads());
    return *image_loaders_;
}

LoaderPool& AssetStore::sound_loaders() {
    if (!sound_loaders_) sound_loaders_ = std::make_unique<LoaderPool>("sound decode", default_loader_threads());
    return *sound_loaders_;
}

Result<std::string> AssetStore::resolve_data_path(const std::string& data_dir,
                                                  const std::optional<std::string>& override_dir,
                                                  std::string_view name) {
    return TRY(assets::resolve_data_path(data_dir, override_dir, name)).string();
}

// Each scene is parsed on its first request and shared from then on. An index past the scene table
// gives null, and nothing is cached for it.
std::shared_ptr<const vm::ParsedScene> AssetStore::parsed_scene(uint64_t index) {
    if (const auto it = parsed_scenes.find(index); it != parsed_scenes.end()) return it->second;
    if (index >= scene_table.scenes.size()) return nullptr;
    auto scene = std::make_shared<const vm::ParsedScene>(vm::parse_scene_script(scene_table.scenes[size_t(index)]));
    parsed_scenes.emplace(index, scene);
    return scene;
}

// The count is the first four bytes of the system message entry, little-endian. A missing,
// unreadable or too short entry and a stored 0 all count as 1, so language 0 stays in range for
// set_language.
uint64_t language_count_from(const Archive& allui, TitleVariant variant) {
    const auto row = allui.find_entry(variant == 1 ? "SYSMES_TEXT_ML" : "SYSMES_TEXT");
    if (!row) return 1;
    const auto bytes = allui.read_entry(*row);
    if (!bytes || bytes->size() < 4) return 1;
    return std::max<uint64_t>(load_u32le(bytes->data()), 1);
}

Result<std::unique_ptr<AssetStore>> AssetStore::open(const std::string& data_dir,
                                                     const std::optional<std::string>& override_dir,
                                                     const format::ExeBundle& bundle, int16_t language) {
    std::unique_ptr<AssetStore> store(new AssetStore());
    store->exe_tables = TRY(format::read_exe_tables(bundle));
    store->variant = store->exe_tables.build_index;
    const TitleVariant variant = store->variant;
    // The title tables, once per session: the store's readers take them from here.
    store->title_tables = TRY(load_title_tables_for_variant(variant));

    store->image_index.reserve(store->exe_tables.images.size());
    // When two rows have names that differ only in case, the later row replaces the earlier one in
    // the lookup.
    for (size_t i = 0; i < store->exe_tables.images.size(); ++i)
        store->image_index.insert_or_assign(ascii::upper(store->exe_tables.images[i].name), uint64_t(i));

    const auto allscr_path = TRY(resolve_data_path(data_dir, override_dir, "allscr.mrg"));
    {
        const auto bytes = TRY(read_whole_file(allscr_path).context("reading allscr.mrg"));
        // The scene scripts' unscrambling key is a title setting.
        store->scene_table = TRY(format::read_allscr(bytes, store->title_tables.settings.scene_script_xor_key));
    }
    const auto text_path = TRY(resolve_data_path(data_dir, override_dir, "script_text.mrg"));
    store->script_text_bytes = TRY(read_whole_file(text_path).context("reading script_text.mrg"));

    const std::string_view sound_name = variant == 2 ? "orvain.bfsar" : "ostrel1.bfsar";
    const auto sound_path = TRY(resolve_data_path(data_dir, override_dir, sound_name));
    store->sound_archive = TRY(open_sound_archive_file(sound_path, sound_name));

    store->allui = TRY(Archive::open(data_dir, override_dir, archive_name_for_variant(variant, "allui")));
    // This has to be known before set_language below, which checks the requested language against
    // it.
    store->language_count = language_count_from(*store->allui, variant);

    store->data_dir = data_dir;
    store->override_dir = override_dir;
    store->text_lines = TRY(format::read_script_text(store->script_text_bytes, 0));

    store->allpac = TRY(Archive::open(data_dir, override_dir, archive_name_for_variant(variant, "allpac")));
    // Any failure to open gives null, not just an absent file. The users of these archives test
    // the pointer first.
    const auto optional_archive = [&](std::string_view name) -> std::shared_ptr<const Archive> {
        auto archive = Archive::open(data_dir, override_dir, name);
        return archive ? std::move(*archive) : nullptr;
    };
    store->allpacml = optional_archive(archive_name_for_variant(variant, "allpacml"));
    store->allpachd = optional_archive(variant == 2 ? "jallpachd" : "allpachd");
    // Either allpachdml or allpaccg is tried, depending on the variant, so the other one stays
    // null.
    if (variant == 2)
        store->allpachdml = optional_archive("allpachdml");
    else
        store->allpaccg = optional_archive(archive_name_for_variant(variant, "allpaccg"));

    // All required files have been read by this point, so a failure above returns before these
    // engine-wide installs run. Setting the language can still fail after them.
    install_line_break_tables(store->exe_tables.line_breaks);
    install_engine_wide_title_tables(store->title_tables);
    set_title_variant(variant);

    // `text_lines` holds block 0 with language 0, so asking for Japanese reloads
    // nothing and the fonts are loaded here instead.
    if (!TRY(store->set_language(language))) store->load_fonts();
    return store;
}

// Returns true when text and fonts were reloaded and false when the language was already in place.
// A negative request is mapped to language_count, which is out of range on purpose and so leads to
// the variant's default. With 2 languages, -1 becomes 2, then the default, and a default of 3 ends
// as 0.
Result<bool> AssetStore::set_language(int16_t requested) {
    uint64_t wanted = requested < 0 ? language_count : uint64_t(requested);
    if (wanted >= language_count) {
        wanted = default_language_for_variant(variant);
        // A default the game's text does not have either falls back to the first
        // language rather than failing the whole opening.
        if (wanted >= language_count) wanted = 0;
    }
    // The same language is loaded again if the text is empty, since there is nothing to keep.
    if (wanted == language && !text_lines.lines.empty()) return false;
    // The new text is read into a local first, so an error returns with the old text and language
    // still matching each other.
    format::ScriptText lines = TRY(format::read_script_text(script_text_bytes, wanted));
    text_lines = std::move(lines);
    // Must come before load_fonts, which picks its folders and console fonts by this member.
    language = wanted;
    set_text_language(uint32_t(wanted));
    load_fonts();

    // The keys are collected first and removed afterwards, because removing entries during the
    // loop could invalidate its iterator.
    std::vector<std::string> stale;
    for (const auto& [key, entry] : texture_cache) {
        // A cache key is the image name, optionally followed by "#" and more; without a "#" the
        // whole key is the name.
        const std::string_view name = std::string_view(key).substr(0, key.find('#'));
        const format::ImageInfo* info = image_info(name);
        if (info && info->language_dependent) stale.push_back(key);
    }
    for (const auto& key : stale) texture_cache_remove(key);
    return true;
}

// For example, "TITLE" becomes "TITLE_EN" while the language is 1. The given name keeps its case.
std::string AssetStore::localized_name(std::string_view name) const {
    return fmt::format("{}_{}", name, ascii::upper(language_code_or_ja(language)));
}

std::vector<std::string> AssetStore::missing_texture_names(size_t limit) const {
    std::vector<std::string> names;
    for (const auto& [key, entry] : texture_cache)
        if (!entry.image) names.push_back(key);
    // Sorting before the cut makes the result the first names in alphabetical order, independent
    // of the cache's own order.
    std::sort(names.begin(), names.end());
    if (names.size() > limit) names.resize(limit);
    return names;
}

std::vector<std::string> AssetStore::missing_sound_names(size_t limit) const {
    std::vector<std::string> names;
    for (const auto& [key, sound] : sound_cache)
        if (!sound) names.push_back(key);
    std::sort(names.begin(), names.end());
    if (names.size() > limit) names.resize(limit);
    return names;
}

// These are fixed labels rather than file names: "allpac" is listed even when the variant opened
// "jallpac". The first four are required by open, the others appear if their archive was opened.
std::vector<std::string> AssetStore::open_archive_names() const {
    std::vector<std::string> names{"allscr.mrg", "allpac", "allui", "sar"};
    if (allpacml) names.emplace_back("allpacml");
    if (allpachd) names.emplace_back("allpachd");
    if (allpachdml) names.emplace_back("allpachdml");
    if (allpaccg) names.emplace_back("allpaccg");
    return names;
}

// ---- image table

namespace {

// Expects an upper-cased name. The result is a view into the caller's string, which must outlive
// it.
std::string_view strip_thumb(std::string_view upper) {
    return upper.size() >= 6 && upper.substr(0, 6) == "THUMB:" ? upper.substr(6) : upper;
}

}  // namespace

// Looks for an exact name apart from case; unlike image_info it neither strips "THUMB:" nor
// shortens the name.
std::optional<uint64_t> AssetStore::image_index_of(std::string_view name) const {
    const auto it = image_index.find(ascii::upper(name));
    if (it == image_index.end()) return std::nullopt;
    return it->second;
}

// Finds the row of a name or of its nearest shorter form, cutting at the last "_" each time.
// "thumb:bg_01_en" is tried as "BG_01_EN", "BG_01" and "BG", and null is returned once no "_" is
// left. The pointer leads into exe_tables.images and holds as long as that table is unchanged.
const format::ImageInfo* AssetStore::image_info(std::string_view name) const {
    const std::string upper = ascii::upper(name);
    std::string_view rest = strip_thumb(upper);
    const auto at = [&](std::string_view key) -> const format::ImageInfo* {
        const auto it = image_index.find(std::string(key));
        if (it == image_index.end() || it->second >= exe_tables.images.size()) return nullptr;
        return &exe_tables.images[size_t(it->second)];
    };
    // An exact hit ends the search even if its row lies outside the table, whereas such a row met
    // while shortening is passed over.
    if (const auto it = image_index.find(std::string(rest)); it != image_index.end())
        return it->second < exe_tables.images.size() ? &exe_tables.images[size_t(it->second)] : nullptr;
    for (;;) {
        const size_t cut = rest.rfind('_');
        if (cut == std::string_view::npos) return nullptr;
        rest = rest.substr(0, cut);
        if (const auto* info = at(rest)) return info;
    }
}

// Known names alone get a key, with no shortening at "_". If the row has thumb_suffix set, the
// last six characters are dropped: "ABCDEFGHIJ" gives "THUMB:ABCD". Names of six characters or
// fewer are kept whole, so the key never ends up without a name.
std::optional<std::string> AssetStore::thumbnail_key(std::string_view name) const {
    const std::string upper = ascii::upper(name);
    std::string_view stripped = strip_thumb(upper);
    const auto it = image_index.find(std::string(stripped));
    if (it == image_index.end()) return std::nullopt;
    if (stripped.size() > 6 && it->second < exe_tables.images.size() &&
        exe_tables.images[size_t(it->second)].thumb_suffix)
        stripped = stripped.substr(0, stripped.size() - 6);
    return fmt::format("THUMB:{}", stripped);
}

// An image that is unknown or does not depend on the language has no stamp. The name must match a
// row exactly after "THUMB:" is stripped.
std::optional<LanguageStamp> AssetStore::language_stamp(std::string_view name) const {
    const std::string upper = ascii::upper(name);
    const auto it = image_index.find(std::string(strip_thumb(upper)));
    if (it == image_index.end() || it->second >= exe_tables.images.size()) return std::nullopt;
    if (!exe_tables.images[size_t(it->second)].language_dependent) return std::nullopt;
    return LanguageStamp{language, language_count};
}

// Compares the stamp taken for a load with the present one. A load stamped with language 0 is
// stale once the language is 1, while an image without a stamp compares empty with empty and stays
// valid.
bool AssetStore::load_is_stale(std::string_view name, const std::optional<LanguageStamp>& stamp) const {
    return language_stamp(name) != stamp;
}

// Archives that were not opened are left out and the rest keep this order. The pairs, filled in
// variant 2 alone, join a base archive with its HD counterpart; allpachdml appears there but not
// in the plain list.
ImageArchiveList AssetStore::image_archive_lists() const {
    ImageArchiveList list;
    for (const auto& archive : {allpac, allpacml, allpaccg, allui, allpachd})
        if (archive) list.archives.push_back(archive);
    if (variant == 2) {
        if (allpac && allpachd) list.hd_pairs.emplace_back(allpac, allpachd);
        if (allpacml && allpachdml) list.hd_pairs.emplace_back(allpacml, allpachdml);
    }
    return list;
}

ImageArchiveList AssetStore::archives_with_images() const {
    ImageArchiveList list;
    for (const auto& archive : {allpachd, allpachdml, allui})
        if (archive) list.archives.push_back(archive);
    return list;
}

// Asks the archives from archives_with_images for an entry of this name and reads no data. The
// image table is not consulted, so an image found only in allpac gives false.
bool AssetStore::has_image(std::string_view name) const {
    for (const auto& archive : archives_with_images().archives)
        if (archive->find_entry(name)) return true;
    return false;
}

}  // namespace ostrel::assets
