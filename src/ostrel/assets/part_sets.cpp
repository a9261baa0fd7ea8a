// The UI archive's screen graphics and tables: part sets with their Japanese-name
// aliases, the single textures of the "parts" archive, the soft-mask rows, the system
// messages, the controller-help rectangles and the CG thumbnail names.

#include <algorithm>
#include <map>

#include "assets/asset_store.hpp"
#include "assets/images.hpp"
#include "base/bytes.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "render/renderer.hpp"

namespace ostrel::assets {

namespace {

constexpr std::string_view kPartSetsTarget = "ostrel::assets";

Result<std::vector<format::BntxTexture>> read_atlas(const Archive& archive, size_t row) {
    const auto bytes = TRY(archive.read_entry(row));
    return format::parse_bntx(bytes);
}

std::string_view entry_base_name(std::string_view name) { return name.substr(0, name.find('.')); }

// An atlas of the UI archive read again when one of its parts is first drawn: a part set
// keeps no decoded copy of its textures, and parts that no screen shows never reach the
// GPU. While the set is being made (`hold`), parts are made from the file the set was
// read from, so parts written at once (as the headless device writes them) cost no
// further read. Later, a batch of writes reads the stored bytes of the parts it wants
// in one pass over the entry, inflated no further than the last of them, and keeps
// nothing else of the file.
class PartSetAtlas {
public:
    PartSetAtlas(std::shared_ptr<const Archive> archive, size_t row, std::string set_name, std::vector<uint8_t> file,
                 std::vector<format::BntxTexture> headers)
        : archive_(std::move(archive)),
          row_(row),
          set_name_(std::move(set_name)),
          file_(std::move(file)),
          headers_(std::move(headers)) {}

    // Pixels of one part, from the held file while there is one, else from the batch's stored
    // bytes. A failed parse or read is logged and gives an empty vector.
    std::vector<uint8_t> pixels(size_t index) {
        if (file_) {
            auto texture = format::parse_bntx_texture(*file_, index);
            if (!texture) {
                LOG_WARN(kPartSetsTarget, "{}: {:#}", set_name_, texture.error());
                return {};
            }
            return format::decode_bntx_pixels(*texture);
        }
        // The first part of a batch to get here reads for all the wanted ones; the others then
        // find their bytes in stored_.
        if (!stored_.contains(index)) read_wanted(index);
        const auto it = stored_.find(index);
        if (it == stored_.end()) return {};  // its failed read was reported
        format::BntxTexture texture = headers_[index];
        texture.data = format::bntx_linear_data(texture, it->second);
        // Stored bytes serve one call; asking for the same part again reads the archive again.
        stored_.erase(it);
        return format::decode_bntx_pixels(texture);
    }
    // Only notes the index; nothing is read until pixels is called. Duplicates and indices out of
    // range are dropped in read_wanted.
    void want(size_t index) { wanted_.push_back(index); }
    // The texture at `index` of the file the set is being made from.
    Result<format::BntxTexture> texture(size_t index) const {
        if (!file_) return fail("{}: the atlas is no longer held", set_name_);
        return format::parse_bntx_texture(*file_, index);
    }
    // Ends a batch for the whole atlas, whichever part calls it. During the hold it does nothing,
    // because a device that releases one part at once would otherwise free the file the following
    // parts are made from.
    void release() {
        if (held_) return;
        file_.reset();
        stored_.clear();
        wanted_.clear();
    }
    // Must be called once the set is made or has failed: until then release keeps the file and the
    // wanted list. held_ is cleared first, or the release here would return early.
    void end_hold() {
        held_ = false;
        release();
    }

private:
    // The stored bytes of every part the batch wants, with `index` among them.
    void read_wanted(size_t index) {
        wanted_.push_back(index);
        // unique removes only neighbouring duplicates, hence the sort: 5, 2, 5 becomes 2, 5.
        std::sort(wanted_.begin(), wanted_.end());
        wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
        std::erase_if(wanted_, [&](size_t i) { return i >= headers_.size() || stored_.contains(i); });
        std::vector<format::ByteRange> ranges;
        ranges.reserve(wanted_.size());
        for (size_t i : wanted_) ranges.push_back({headers_[i].data_offset, headers_[i].data_length});
        auto read = archive_->read_entry_ranges(row_, ranges);
        if (!read) {
            LOG_WARN(kPartSetsTarget, "{}: {:#}", set_name_, read.error());
        } else {
            // The k-th buffer belongs to the k-th wanted part, because the ranges were built in
            // that order.
            for (size_t k = 0; k < wanted_.size(); ++k) stored_.emplace(wanted_[k], std::move((*read)[k]));
        }
        // Cleared after a failure too, so the parts of a failed batch are later read one by one as
        // pixels is called, unless wanted again.
        wanted_.clear();
    }

    std::shared_ptr<const Archive> archive_;
    size_t row_;
    std::string set_name_;
    std::optional<std::vector<uint8_t>> file_;
    std::vector<format::BntxTexture> headers_;  // names, sizes and where each texture's bytes lie
    std::vector<size_t> wanted_;
    std::map<size_t, std::vector<uint8_t>> stored_;
    bool held_ = true;
};

// Ties one part's index to the shared atlas. Since each source holds a shared_ptr, the atlas and
// its archive live at least as long as the last of them.
class PartSetPixels final : public render::PixelSource {
public:
    PartSetPixels(std::shared_ptr<PartSetAtlas> atlas, size_t index) : atlas_(std::move(atlas)), index_(index) {}
    std::vector<uint8_t> pixels() override { return atlas_->pixels(index_); }
    void want() override { atlas_->want(index_); }
    void release() override { atlas_->release(); }

private:
    std::shared_ptr<PartSetAtlas> atlas_;
    size_t index_;
};

}  // namespace

// Builds the set in three passes: the atlas's own textures, then aliases by position from the
// Japanese atlas, then aliases without the "_ja" suffix. Aliases share the texture pointer and so
// cost no upload. A missing or unreadable Japanese atlas only means fewer aliases.
Result<PartSet> AssetStore::load_part_set(render::Renderer& renderer, std::string_view name) const {
    const auto row = allui ? allui->find_entry(name) : std::nullopt;
    if (!row) return fail("{} not in allui", name);
    auto file = TRY(allui->read_entry(*row));
    auto textures = TRY(format::parse_bntx_headers(file));
    PartSet set;
    set.reserve(textures.size());
    const auto atlas = std::make_shared<PartSetAtlas>(allui, *row, std::string(name), std::move(file), textures);
    for (size_t i = 0; i < textures.size(); ++i) {
        // A block-compressed texture the GPU takes as it is needs its data now.
        if (bntx_upload_reads_data(renderer, textures[i].format)) {
            auto texture = atlas->texture(i);
            if (!texture) {
                atlas->end_hold();
                return fail(std::move(texture).error());
            }
            textures[i] = std::move(*texture);
        }
        set.emplace_back(textures[i].name,
                         upload_bntx_texture_on_use(renderer, textures[i],
                                                    std::make_shared<PartSetPixels>(atlas, i)));
    }
    atlas->end_hold();
    const size_t atlas_count = set.size();

    const size_t cut = name.rfind('_');
    // True when the name has an underscore and does not already end in "_ja" in either case:
    // "MENU_EN" leads to "MENU_JA", while "MENU_JA" and "MENU" look up nothing.
    const bool has_japanese_atlas = cut != std::string_view::npos &&
                                    !(name.size() - cut - 1 == 2 && (name[cut + 1] == 'j' || name[cut + 1] == 'J') &&
                                      (name[cut + 2] == 'a' || name[cut + 2] == 'A'));
    if (has_japanese_atlas) {
        const std::string japanese = fmt::format("{}_JA", name.substr(0, cut));
        std::vector<std::string> names;
        if (const auto ja_row = allui->find_entry(japanese)) {
            if (auto ja_file = allui->read_entry(*ja_row))
                if (auto ja = format::parse_bntx_headers(*ja_file))
                    for (auto& texture : *ja) names.push_back(std::move(texture.name));
        }
        if (!names.empty() && names.size() != atlas_count)
            LOG_WARN(kPartSetsTarget, "{}: {} images, the Japanese atlas {}", name, atlas_count, names.size());
        // With unequal counts only the shared front positions get aliases: 12 images against 10
        // names gives at most 10.
        const size_t common = std::min(names.size(), atlas_count);
        for (size_t i = 0; i < common; ++i)
            if (names[i] != set[i].first) {
                auto texture = set[i].second;  // emplace_back may move the vector
                set.emplace_back(names[i], std::move(texture));
            }
    }

    // Fixes the count so that the loop and the search do not run over the plain names added here.
    const size_t before_suffix = set.size();
    for (size_t i = 0; i < before_suffix; ++i) {
        const std::string& part = set[i].first;
        if (part.size() < 3 || part.compare(part.size() - 3, 3, "_ja") != 0) continue;
        std::string plain = part.substr(0, part.size() - 3);
        const bool taken = std::any_of(set.begin(), set.begin() + ptrdiff_t(before_suffix),
                                       [&](const auto& entry) { return entry.first == plain; });
        if (!taken) {
            auto texture = set[i].second;
            set.emplace_back(std::move(plain), std::move(texture));
        }
    }
    return set;
}

// Opens the archive on each call and uses only the first texture of the entry. The lambda lets TRY
// and fail leave early, so a failure at any step ends in one warning and a null pointer.
std::shared_ptr<render::GpuTexture> AssetStore::parts_texture(render::Renderer& renderer, size_t index) const {
    auto load = [&]() -> Result<std::shared_ptr<render::GpuTexture>> {
        const auto archive = TRY(Archive::open(data_dir, override_dir, "parts"));
        const auto textures = TRY(read_atlas(*archive, index));
        if (textures.empty()) return fail("empty BNTX");
        return upload_bntx_texture(renderer, textures.front(), 0.6666667f);  // 2/3
    };
    auto texture = load();
    if (!texture) {
        LOG_WARN(kPartSetsTarget, "parts #{}: {}", index, texture.error().message());
        return nullptr;
    }
    return std::move(*texture);
}

// From each texture takes the fourth byte of the pixels on row w/2, from the left edge to column
// w/2. At width 64 that is 33 values from row 32, the first at byte (32 * 64 + 0) * 4 + 3 = 8195.
Result<std::vector<std::vector<uint8_t>>> load_border_parts(const AssetStore& store) {
    const auto row = store.allui ? store.allui->find_entry("BORDER_PARTS") : std::nullopt;
    if (!row) return fail("BORDER_PARTS not in allui");
    const auto textures = TRY(read_atlas(*store.allui, *row));
    std::vector<std::vector<uint8_t>> rows;
    rows.reserve(textures.size());
    for (const auto& texture : textures) {
        const auto pixels = format::decode_bntx_pixels(texture);
        const uint64_t w = texture.width;
        const uint64_t h = w / 2;
        if (h >= texture.height) return fail("border texture {} has no row {}", texture.name, h);
        std::vector<uint8_t> out(size_t(h) + 1);
        for (uint64_t x = 0; x <= h; ++x) out[size_t(x)] = pixels[size_t((h * w + x) * 4 + 3)];
        rows.push_back(std::move(out));
    }
    return rows;
}

// Reads the strings of one language through two levels of offsets: the u64 at 16 + 8 *
// language_index leads to a table of u64 string offsets, so language 2 starts from byte 32. The
// count at byte 4 is used for whichever language is asked for. A bad offset or an unterminated
// string gives an empty list rather than a partial one.
std::vector<std::string> AssetStore::system_message_list(uint64_t language_index) const {
    if (!allui) return {};
    const auto row = allui->find_entry(variant == 1 ? "SYSMES_TEXT_ML" : "SYSMES_TEXT");
    if (!row) return {};
    const auto bytes = allui->read_entry(*row);
    if (!bytes || bytes->size() < 8) return {};
    const std::span<const uint8_t> data = *bytes;
    const auto u64_at = [&](uint64_t offset) -> std::optional<uint64_t> {
        if (!range_ok(data.size(), offset, 8)) return std::nullopt;
        return load_u64le(data.data() + offset);
    };
    if (language_index > (UINT64_MAX - 16) / 8) return {};
    const auto table = u64_at(16 + 8 * language_index);
    if (!table) return {};
    const uint32_t count = load_u32le(data.data() + 4);
    // Every string needs at least its 8-byte slot: a count beyond that is malformed.
    if (uint64_t(count) * 8 > data.size()) return {};
    std::vector<std::string> strings;
    strings.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        // Guards the sum on the next line against wrapping round to a small offset that would pass
        // the range check.
        if (*table > UINT64_MAX - 8 * k) return {};
        const auto offset = u64_at(*table + 8 * k);
        if (!offset || *offset >= data.size()) return {};
        const auto begin = data.begin() + ptrdiff_t(*offset);
        const auto end = std::find(begin, data.end(), uint8_t(0));
        if (end == data.end()) return {};
        strings.push_back(utf8::decode_lossy(
            std::string_view(reinterpret_cast<const char*>(&*begin), size_t(end - begin))));
    }
    // Moves string 217 to the end, index 1498, and shifts 218 to 1498 down by one, so old 218
    // becomes 217. Strings from 1499 on are dropped; shorter lists stay in file order.
    if (variant != 2 && strings.size() >= 1499) {
        std::string taken = std::move(strings[217]);
        strings.erase(strings.begin() + 217);
        strings.resize(1498);
        strings.push_back(std::move(taken));
    }
    return strings;
}

// The records follow an 8-byte header, n for each language. With n = 10 and language 1, record 3
// lies at 8 + 8 * (10 * 1 + 3) = 112. One record out of range empties the whole result.
std::vector<std::array<uint16_t, 4>> AssetStore::controller_help_uvs() const {
    if (!allui) return {};
    const auto row = allui->find_entry("CONTHELP_TXT_UV");
    if (!row) return {};
    const auto bytes = allui->read_entry(*row);
    if (!bytes || bytes->size() < 2) return {};
    const int16_t n = int16_t(load_u16le(bytes->data()));
    if (n <= 0) return {};
    std::vector<std::array<uint16_t, 4>> records;
    records.reserve(size_t(n));
    for (uint64_t j = 0; j < uint64_t(n); ++j) {
        if (language > (UINT64_MAX / 8 - 8) / uint64_t(n)) return {};
        const uint64_t offset = 8 + 8 * (uint64_t(n) * language + j);
        if (!range_ok(bytes->size(), offset, 8)) return {};
        const uint8_t* p = bytes->data() + offset;
        records.push_back({load_u16le(p), load_u16le(p + 2), load_u16le(p + 4), load_u16le(p + 6)});
    }
    return records;
}

// Thumbnails are counted from the entry after THUMCG_TOP: with that entry at 40, n = 0 gives 41.
std::optional<std::string> AssetStore::cg_thumbnail_name(int32_t n) const {
    if (!allpaccg || n < 0) return std::nullopt;
    const auto top = allpaccg->find_entry("THUMCG_TOP");
    if (!top) return std::nullopt;
    const uint64_t index = uint64_t(*top) + uint64_t(n) + 1;
    if (index >= allpaccg->entries().size()) return std::nullopt;
    return std::string(entry_base_name(allpaccg->entries()[size_t(index)].name));
}

}  // namespace ostrel::assets
