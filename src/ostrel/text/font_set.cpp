/*
 * Builds a set of fonts from raw bytes and answers which font draws a character and with what
 * glyph, advance and kerning. Each font enters through prepare, which reuses a face that another
 * set still holds, and append, which grows the per-font lists in step. Queries turn a kind into an
 * order of fonts and search it for the first one with a glyph. Const queries still change state:
 * they fill caches and can arm a font, and whatever alters later answers renews the stamp.
 */
#include "text/font_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.hpp"
#include "base/numeric.hpp"
#include "globals/engine_globals.hpp"
#include "render/renderer.hpp"

namespace ostrel::text {

namespace {

// Metrics are answered at this pixel size and scaled linearly.
constexpr float kBaseSize = 40.0f;
constexpr uint16_t kBaseSizePixels = 40;

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c < 160); }

// A positioning-table value in pixels at size 40.
int32_t kern_pixels(int16_t value, float table_scale) {
    // Adding a half before the floor rounds halves upwards for both signs: 2.5 becomes 3 and -2.5
    // becomes -2.
    const float v = std::floor(float(value) * table_scale * kBaseSize + 0.5f);
    return round_sat<int32_t>(v);
}

// The one warning of a character no font draws, and what the fallbacks lack.
std::mutex g_font_set_missing_lock;
std::string g_font_set_missing_note;
std::atomic<bool> g_font_set_missing_said{false};

void report_missing_glyph(char32_t c) {
    // The exchange lets one caller through, so racing threads log a single warning until a new
    // note resets the flag.
    if (g_font_set_missing_said.exchange(true, std::memory_order_relaxed)) return;
    std::lock_guard lock(g_font_set_missing_lock);
    LOG_WARN("ostrel::text", "no font draws U+{:04X}; it shows as a box{}{}", uint32_t(c),
             g_font_set_missing_note.empty() ? "" : ": ", g_font_set_missing_note);
}

}  // namespace

// Replacing the note also re-arms the warning, so the next character without a glyph is reported
// with the new text.
void set_missing_glyph_note(std::string note) {
    std::lock_guard lock(g_font_set_missing_lock);
    g_font_set_missing_note = std::move(note);
    g_font_set_missing_said.store(false, std::memory_order_relaxed);
}

// Values are unique across the sets of the process. Relaxed order is enough because the number
// carries no other data with it.
uint64_t FontSetStamp::next() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Where a collection's first face puts its tables when laid out as a font of its own:
// its header and table records, then each table at the next multiple of four.
struct FirstFaceLayout {
    uint64_t offset = 0;  // of the face's header in the collection
    uint16_t tables = 0;
    // New offset of each table, indexed like the face's table records.
    std::vector<uint32_t> placed;
    size_t size = 0;
};

// None when the bytes are no collection, or its first face's tables do not lie inside
// it: the bytes are then used unchanged.
std::optional<FirstFaceLayout> first_face_layout(std::span<const uint8_t> bytes) {
    // The face count is read at byte 8 and the first face's offset at byte 12, hence the minimum
    // of 16 bytes.
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "ttcf", 4) != 0) return std::nullopt;
    if (load_u32be(bytes.data() + 8) == 0) return std::nullopt;
    FirstFaceLayout layout;
    layout.offset = load_u32be(bytes.data() + 12);
    // The fixed header must lie inside the bytes before its table count can be read, and the
    // records are checked once that count is known.
    if (!range_ok(bytes.size(), layout.offset, 12)) return std::nullopt;
    layout.tables = load_u16be(bytes.data() + layout.offset + 4);
    if (layout.tables == 0 || !range_ok(bytes.size(), layout.offset, 12 + 16 * uint64_t(layout.tables)))
        return std::nullopt;
    layout.size = 12 + 16 * size_t(layout.tables);
    layout.placed.reserve(layout.tables);
    for (size_t i = 0; i < layout.tables; ++i) {
        const uint8_t* rec = bytes.data() + layout.offset + 12 + 16 * i;
        const uint64_t at = load_u32be(rec + 8), length = load_u32be(rec + 12);
        // Table offsets in a collection count from the start of the file, not from the face's
        // header.
        if (!range_ok(bytes.size(), at, length)) return std::nullopt;
        // Two tables of 10 and 5 bytes start after 12 + 32 = 44 bytes: the first takes 44 to 54,
        // the second is moved up to 56 and ends at 61. The last table gets no padding, so the size
        // is 61.
        layout.size = (layout.size + 3) & ~size_t(3);
        layout.placed.push_back(uint32_t(layout.size));
        layout.size += size_t(length);
    }
    return layout;
}

// Hands the laid-out face to `piece` run by run, in order; stops at the first run it
// refuses (false).
template <class Piece>
bool for_each_first_face_run(std::span<const uint8_t> bytes, const FirstFaceLayout& layout, Piece&& piece) {
    if (!piece(bytes.subspan(layout.offset, 12))) return false;
    for (size_t i = 0; i < layout.tables; ++i) {
        const uint8_t* rec = bytes.data() + layout.offset + 12 + 16 * i;
        uint8_t record[16];
        std::memcpy(record, rec, 8);  // tag and checksum
        const uint32_t placed = layout.placed[i];
        // Font files are big-endian. Only the offset of the record changes; tag, checksum and
        // length are carried over.
        const uint8_t where[4] = {uint8_t(placed >> 24), uint8_t(placed >> 16), uint8_t(placed >> 8), uint8_t(placed)};
        std::memcpy(record + 8, where, 4);
        std::memcpy(record + 12, rec + 12, 4);
        if (!piece(std::span<const uint8_t>(record))) return false;
    }
    static constexpr uint8_t kZeros[4] = {};
    size_t end = 12 + 16 * size_t(layout.tables);
    for (size_t i = 0; i < layout.tables; ++i) {
        const uint8_t* rec = bytes.data() + layout.offset + 12 + 16 * i;
        const uint64_t at = load_u32be(rec + 8), length = load_u32be(rec + 12);
        // The gap is 0 to 3 bytes, because each table was placed at the next multiple of four, so
        // the four zeros are enough.
        if (!piece(std::span<const uint8_t>(kZeros, layout.placed[i] - end))) return false;
        if (!piece(bytes.subspan(at, length))) return false;
        end = layout.placed[i] + size_t(length);
    }
    return true;
}

// Whether `face` holds what extract_first_face(bytes) makes, without making it.
bool is_first_face_of(std::span<const uint8_t> bytes, const std::vector<uint8_t>& face) {
    const auto layout = first_face_layout(bytes);
    if (!layout) return face.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), face.begin());
    // The runs add up to exactly layout->size, so this check also keeps the comparisons below
    // inside the face.
    if (face.size() != layout->size) return false;
    size_t at = 0;
    return for_each_first_face_run(bytes, *layout, [&](std::span<const uint8_t> run) {
        const bool same = run.empty() || std::memcmp(face.data() + at, run.data(), run.size()) == 0;
        at += run.size();
        return same;
    });
}

// The faces the font sets of the process read, one entry per distinct face while any
// set holds it: the sets that take the same file (every set takes the CJK fallback)
// share its bytes and its metric font.
struct SharedFace {
    // Weak references, so the list does not keep a face alive: it goes when the last set using it
    // does.
    std::weak_ptr<const std::vector<uint8_t>> bytes;
    std::weak_ptr<const MetricFont> metric;
    uint32_t sampling_period = 0;
};
std::mutex g_shared_faces_lock;
std::vector<SharedFace> g_shared_faces;

}  // namespace

std::vector<uint8_t> extract_first_face(std::span<const uint8_t> bytes) {
    const auto layout = first_face_layout(bytes);
    if (!layout) return std::vector<uint8_t>(bytes.begin(), bytes.end());
    std::vector<uint8_t> out;
    out.reserve(layout->size);
    for_each_first_face_run(bytes, *layout, [&](std::span<const uint8_t> run) {
        out.insert(out.end(), run.begin(), run.end());
        return true;
    });
    return out;
}

// Expired entries are removed only when the next font is prepared, so they have to be skipped in
// the count.
size_t shared_font_face_count() {
    std::lock_guard lock(g_shared_faces_lock);
    return size_t(std::ranges::count_if(g_shared_faces, [](const SharedFace& f) { return !f.bytes.expired(); }));
}

// ---------------------------------------------------------------- slots

std::unique_ptr<FontSlot> FontSlot::make(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    // A face the outline engine cannot parse gives a null slot. The font still works, with glyph
    // indices and advances taken from its metric font.
    auto face = itype::OutlineFace::parse(*bytes);
    if (!face) return nullptr;
    auto slot = std::make_unique<FontSlot>();
    slot->font_bytes = std::move(bytes);  // the face reads the bytes the shared vector keeps in place
    slot->parsed_face = std::move(face);
    slot->kern_subtable = itype::sfnt_kern_subtable(*slot->font_bytes);
    // The base-size instance (its programs run, its hinter set up) is made with the font,
    // not by the first glyph drawn: advances and glyphs at the default scale need it.
    slot->size_instances.with([&](SizeList& list) {
        size_instance(list, *slot->parsed_face, kBaseSizePixels);
        return 0;
    });
    return slot;
}

// Keeps the base size and at most one other. With 40 and 24 in the list, asking for 32 drops 24
// and leaves 40 and 32, so a reference to an earlier size must not be kept across calls.
itype::SizeInstance& FontSlot::size_instance(SizeList& list, const itype::OutlineFace& face, uint16_t size) {
    for (auto& [s, instance] : list)
        if (s == size) return instance;
    std::erase_if(list, [](const auto& entry) { return entry.first != kBaseSizePixels; });
    list.emplace_back(size, face.new_size_instance(size));
    return list.back().second;
}

// ---------------------------------------------------------------- construction

Result<FontSet::Prepared> FontSet::prepare(std::span<const uint8_t> input) {
    // One copy of the face, read by its metric font and its outline engine alike, and by
    // every other set that takes the same face.
    Prepared p;
    std::shared_ptr<const std::vector<uint8_t>> shared;
    {
        // The lock is held through the search and the making of a new face, so two threads loading
        // the same file end up sharing one copy.
        std::lock_guard lock(g_shared_faces_lock);
        std::erase_if(g_shared_faces, [](const SharedFace& f) { return f.bytes.expired() || f.metric.expired(); });
        for (const SharedFace& face : g_shared_faces) {
            auto bytes = face.bytes.lock();
            auto metric = face.metric.lock();
            // The locked pointers keep the candidate alive while its bytes are compared. The
            // comparison is by content, so where the input came from does not matter.
            if (!bytes || !metric || !is_first_face_of(input, *bytes)) continue;
            shared = std::move(bytes);
            p.metric = std::move(metric);
            p.sampling_period = face.sampling_period;
            break;
        }
        if (!shared) {
            shared = std::make_shared<const std::vector<uint8_t>>(extract_first_face(input));
            // A font without usable metrics returns here, before the entry is added, so a failure
            // leaves nothing in the shared list.
            p.metric = TRY(MetricFont::from_bytes(shared));
            p.sampling_period = itype::outline_font_sampling_period(*shared);
            g_shared_faces.push_back({shared, p.metric, p.sampling_period});
        }
    }
    // The slot holds caches and size instances of its own, so each set makes a new one even when
    // the bytes are shared. It may be null.
    p.slot = FontSlot::make(std::move(shared));
    return p;
}

// The lists are indexed by font number and must grow together; a null slot is pushed too, to keep
// the indices aligned.
void FontSet::append(Prepared font, uint8_t kind) {
    kinds.push_back(kind);
    kern_cells.push_back(std::make_unique<KernCell>());
    // 1 allows the positioning table for this font; kern_table returns null for other values.
    gpos_kerning.push_back(1);
    sampling_periods.push_back(font.sampling_period);
    armed.push_back(std::make_unique<std::atomic<uint8_t>>(uint8_t(0)));
    slots.push_back(std::move(font.slot));
    cache.line_top.reset();  // the cells' line top depends on every font
    stamp.renew();
}

Result<FontSet> FontSet::from_font_file(std::span<const uint8_t> bytes) {
    auto font = TRY(prepare(bytes));
    FontSet set;
    // Copied before the font is moved into append. Font 0 keeps its metrics here, while fallback n
    // has its own at metric_fonts[n - 1].
    set.primary_metric_font = font.metric;
    set.append(std::move(font), 0);
    return set;
}

Result<void> FontSet::add_fallback_font(std::span<const uint8_t> bytes, uint8_t kind) {
    // Everything that can fail happens before the first list is touched, so an error leaves the
    // set as it was.
    auto font = TRY(prepare(bytes));
    metric_fonts.push_back(font.metric);
    append(std::move(font), kind);
    return {};
}

Result<void> FontSet::set_bitmap_font(render::Renderer& renderer, std::span<const uint8_t> bffnt) {
    auto font = TRY(format::parse_bffnt(bffnt));
    const uint32_t w = font.sheet.width, h = font.sheet.height;
    const auto pixels = format::decode_bntx_pixels(font.sheet);
    // Four bytes per pixel are needed. The product is formed in 64 bits, so large sheet sizes do
    // not wrap around and pass the check.
    if (pixels.size() < uint64_t(w) * h * 4) return fail("bffnt sheet truncated");
    // The sheet is stored bottom row first; the glyph cells count from the decoded top.
    std::vector<uint8_t> red(size_t(w) * h);
    // Keeps the first of each pixel's four bytes and flips the rows: in a sheet three rows high,
    // output row 0 reads row 2.
    for (uint32_t i = 0; i < h; ++i)
        for (uint32_t x = 0; x < w; ++x) red[size_t(i) * w + x] = pixels[(size_t(h - 1 - i) * w + x) * 4];
    auto texture = renderer.create_dynamic_texture(w, h, true, "exfont");
    renderer.write_dynamic_texture(*texture, {0, 0, w, h}, 1, red);
    bitmap_font = BitmapFont{std::move(font), std::move(texture)};
    stamp.renew();
    return {};
}

// ---------------------------------------------------------------- queries

const MetricFont& FontSet::metric_font(size_t font) const {
    OSTREL_CHECK(font < font_count(), "font index within the set");
    if (font == 0) return *primary_metric_font;
    OSTREL_CHECK(font - 1 < metric_fonts.size(), "every fallback has a metric font");
    return *metric_fonts[font - 1];
}

// 0 means that the font has no glyph for the character, and is also the answer for a font number
// out of range. Low characters use a lock-free array, the others a map, and a font without a slot
// asks its metric font.
uint16_t FontSet::glyph_index_in_font(size_t font, char32_t c) const {
    if (font >= font_count()) return 0;
    if (font < slots.size() && slots[font]) {
        FontSlot& slot = *slots[font];
        if (c < FontSlot::kDirectGlyphIndices) {
            // The index depends on the font alone, so threads that race store the same value.
            std::atomic<uint32_t>& known = slot.direct_glyph_indices[c];
            // The array stores index + 1, so 0 can mean not looked up yet. Glyph 36 is kept as 37,
            // and a known absence as 1.
            if (const uint32_t v = known.load(std::memory_order_relaxed)) return uint16_t(v - 1);
            const auto face = slot.face();
            const uint16_t glyph = face ? face->glyph_index(c) : 0;
            known.store(uint32_t(glyph) + 1, std::memory_order_relaxed);
            return glyph;
        }
        auto found = slot.glyph_indices.with([&](auto& map) -> uint16_t {
            if (auto it = map.find(c); it != map.end()) return it->second;
            const auto face = slot.face();
            const uint16_t glyph = face ? face->glyph_index(c) : 0;
            // Absent glyphs are stored as well, so a character the font lacks is searched for only
            // once.
            map[c] = glyph;
            return glyph;
        });
        return found.value_or(0);
    }
    return metric_font(font).glyph_index(c);
}

std::vector<size_t> FontSet::font_order(uint8_t kind) const {
    const FontOrder order = lookup_order(kind);
    const auto fonts = order.fonts();
    return {fonts.begin(), fonts.end()};
}

// Sorts the font numbers by how well their kinds suit the requested one. With fonts of kinds 0, 1
// and 2, kind 1 gives the order 1, 0, 2 and kind 3 gives 2, 0, 1. Kind 0 keeps the order in which
// the fonts were added.
FontSet::FontOrder FontSet::lookup_order(uint8_t kind) const {
    FontOrder out;
    out.count = font_count();
    // Small sets stay in the inline array; the vector is allocated only when the fonts do not fit
    // there.
    if (out.count > out.inline_order.size()) out.larger.resize(out.count);
    const std::span<size_t> order = out.larger.empty() ? std::span<size_t>(out.inline_order.data(), out.count)
                                                       : std::span<size_t>(out.larger);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (kind == 0) return out;
    uint8_t pref[3] = {0, 1, 2};
    if (kind == 1) pref[0] = 1, pref[1] = 0, pref[2] = 2;
    if (kind == 3) pref[0] = 2, pref[1] = 0, pref[2] = 1;
    auto priority = [&](size_t i) -> uint32_t {
        for (uint32_t p = 0; p < 3; ++p)
            if (kinds[i] == pref[p]) return p;
        // Other kinds come after the three preferred ones, in rising order: kind 3 ranks 6, kind 4
        // ranks 7.
        return uint32_t(kinds[i]) + 3;
    };
    // With custom_primary at 1, font 0 stays in front and only the fonts after it are sorted.
    const auto from = order.begin() + (custom_primary == 1 && !order.empty() ? 1 : 0);
    // Insertion sort: stable, and without the buffer a library stable sort may take.
    for (auto it = from; it != order.end(); ++it)
        for (auto at = it; at != from && priority(*(at - 1)) > priority(*at); --at) std::iter_swap(at - 1, at);
    return out;
}

// Returns the first font in the order that has the character, or false with the last font tried.
// On the way it may arm fonts: a nonzero character up to 0xFFFF that is a multiple of a font's
// sampling period arms that font, whether or not it has the glyph. With a period of 256, character
// 512 does so. Fonts after the match are not visited and so not armed.
std::pair<bool, size_t> FontSet::first_font_with_glyph(char32_t c, std::span<const size_t> order) const {
    size_t last = 0;
    for (const size_t i : order) {
        last = i;
        if (i >= font_count()) continue;
        if (c > 0 && c <= 0xFFFF) {
            const uint32_t period = sampling_periods[i];
            // Arming changes later answers (of character 0), so it renews the stamp.
            if (period != 0 && c % period == 0 && armed[i]->load() != 1) {
                armed[i]->store(1);
                stamp.renew();
            }
        } else if (c == 0 && armed[i]->load() != 1) {
            continue;
        }
        if (glyph_index_in_font(i, c) != 0) return {true, i};
    }
    return {false, last};
}

size_t FontSet::font_for_char(char32_t c, uint8_t kind) const {
    const FontOrder lookup = lookup_order(kind);
    const auto order = lookup.fonts();
    const auto [found, index] = first_font_with_glyph(c, order);
    if (found) return index;
    // With no match, the preferred font is used rather than the last one tried.
    return order.empty() ? 0 : order.front();
}

// Tests glyphs directly, without arming a font as first_font_with_glyph may do.
bool FontSet::any_font_has(char32_t c) const {
    for (size_t i = 0; i < font_count(); ++i)
        if (glyph_index_in_font(i, c) != 0) return true;
    return false;
}

bool FontSet::can_draw(char32_t c) const { return any_font_has(c); }

// Control characters pass through without a warning. A character that neither the bitmap font nor
// a font of the set has is reported and becomes a black square, or stays as it is when no font has
// that either.
char32_t FontSet::resolve_fallback_char(char32_t c) const {
    if (is_control(c)) return c;
    if (bitmap_font_glyph(c)) return c;
    if (any_font_has(c)) return c;
    report_missing_glyph(c);
    if (any_font_has(kBlackSquare)) return kBlackSquare;
    return c;
}

// The bitmap font's own entry, without regard to a forced custom font or the alternate glyph.
// Kerning relies on this plain answer.
std::optional<format::BffntGlyph> FontSet::bitmap_font_entry(char32_t c) const {
    if (!bitmap_font) return std::nullopt;
    return bitmap_font->font.glyph(c);
}

std::optional<BitmapGlyphMetrics> FontSet::bitmap_font_glyph(char32_t c) const {
    if (!bitmap_font) return std::nullopt;
    // A forced custom font draws what it has; the console font only fills its gaps.
    const bool custom_draws = custom_forced == 1 && custom_primary != 0 && glyph_index_in_font(0, c) != 0;
    if (!custom_draws)
        if (auto g = bitmap_font->font.glyph(c)) return BitmapGlyphMetrics{g->cell_x, g->cell_y, g->left, g->glyph_width, g->char_width};
    // The alternate glyph stands in for printable characters that nothing else draws. When the
    // bitmap font has one, resolve_fallback_char therefore keeps such a character and does not
    // reach the black square.
    const auto& alt = bitmap_font->font.alternate;
    if (alt && c >= 32 && !(c >= 127 && c <= 159) && !any_font_has(c))
        return BitmapGlyphMetrics{alt->cell_x, alt->cell_y, alt->left, alt->glyph_width, alt->char_width};
    return std::nullopt;
}

// Whole pixels at the base size, from the first source that answers: the bitmap font, the hinted
// outline, then the scaled metric table.
int32_t FontSet::base_advance(char32_t c, uint8_t kind) const {
    if (auto g = bitmap_font_glyph(c)) return g->advance;
    const char32_t resolved = resolve_fallback_char(c);
    const size_t font = font_for_char(resolved, kind);
    if (font < slots.size() && slots[font]) {
        FontSlot& slot = *slots[font];
        auto cached = slot.advances.with([&](auto& map) -> FontSlot::Advance {
            if (auto it = map.find(resolved); it != map.end()) return it->second;
            FontSlot::Advance a;
            const auto face = slot.face();
            if (face && face->is_truetype()) {
                const uint16_t glyph = glyph_index_in_font(font, resolved);
                slot.size_instances.with([&](auto& list) {
                    auto& instance = FontSlot::size_instance(list, *face, kBaseSizePixels);
                    const auto outline = instance.load_outline(*face, glyph);
                    const size_t n = outline ? outline->cur_x.size() : 0;
                    if (n >= itype::kPhantomCount) {
                        // The outline's point list ends with phantom points, and the distance
                        // between the eighth and seventh from the end is the hinted advance.
                        const int64_t d = int64_t(outline->cur_x[n - 7]) - outline->cur_x[n - 8];
                        // Divides by 64 and rounds halves up, turning 1/64 pixels into whole ones:
                        // 1300 gives 20 and 1312 gives 21.
                        a = {1, int16_t((d * 1024 + 32768) >> 16)};
                    }
                    return 0;
                });
            }
            // A result without an advance is stored too, so a glyph that fails to load is tried
            // once and then answered from the metric font.
            map.emplace(resolved, a);
            return a;
        });
        if (cached && cached->present) return cached->advance;
    }
    const MetricFont& metric = metric_font(font);
    const float upem = float(metric.units_per_em().value_or(1000));
    const int32_t extent = int32_t(metric.ascent()) - int32_t(metric.descent());
    // A font whose ascent equals its descent still scales by its em.
    const float scale = extent != 0 ? (float(extent) * kBaseSize / upem) / float(extent) : kBaseSize / upem;
    const uint16_t advance = metric.advance(glyph_index_in_font(font, resolved));
    return round_sat<int32_t>(float(advance) * scale);
}

float FontSet::glyph_advance(char32_t c, uint8_t kind, float size) const {
    // A base advance of 24 at size 30 gives 18. The base is already rounded, so widths stay
    // proportional between sizes.
    return size * float(base_advance(c, kind)) / kBaseSize;
}

const itype::KernTable* FontSet::kern_table(size_t font) const {
    if (font >= slots.size() || !slots[font] || gpos_kerning[font] != 1) return nullptr;
    KernCell& cell = *kern_cells[font];
    // Built at the first request and kept, including an empty result. The edition is read at that
    // moment only, so a later change of it does not alter a table already built.
    std::call_once(cell.once, [&] {
        cell.table = itype::build_kern_palt_table(*slots[font]->font_bytes, !is_multi_language_edition());
    });
    return cell.table ? &*cell.table : nullptr;
}

// Adjustment between two characters, or before the first one when prev is kNoPrevChar. It is 0
// unless both lookups find a font.
float FontSet::kerning(char32_t prev, char32_t c, uint8_t kind, float size) const {
    // Two characters that both come from the bitmap font keep their plain advances.
    if (prev != kNoPrevChar && bitmap_font_entry(prev) && bitmap_font_entry(c)) return 0.0f;
    const FontOrder lookup = lookup_order(kind);
    const auto order = lookup.fonts();
    // At the start of a line character 0 stands in for the previous one. It is found only in an
    // armed font that maps it, so without such a font the first character is not shifted.
    const auto [found_a, a] = first_font_with_glyph(prev == kNoPrevChar ? 0 : prev, order);
    const auto [found_b, b] = first_font_with_glyph(c, order);
    if (!found_a || !found_b) return 0.0f;
    const uint16_t gb = glyph_index_in_font(b, c);
    int32_t base = 0;
    if (prev == kNoPrevChar) {
        if (const auto* table = kern_table(b)) base = kern_pixels(table->single_placement(gb), table->scale);
    } else if (a == b && b < slots.size() && slots[b]) {
        const uint16_t ga = glyph_index_in_font(a, prev);
        if (const auto* table = kern_table(a)) base = kern_pixels(table->pair_value(ga, gb), table->scale);
        // The classic kerning table is asked only when the positioning table gave 0 or is switched
        // off. Pairs from two different fonts reach neither table.
        if (base == 0 && slots[a]->kern_subtable) {
            const FontSlot& slot = *slots[a];
            const auto face = slot.face();
            base = itype::funits_to_pixels(
                itype::sfnt_kern_subtable_pair_value(*slot.font_bytes, *slot.kern_subtable, ga, gb),
                face ? face->units_per_em : uint16_t(1000), kBaseSizePixels);
        }
    }
    return size * float(base) / kBaseSize;
}

float FontSet::advance_adjustment(char32_t c, uint8_t kind, float size) const {
    const FontOrder lookup = lookup_order(kind);
    const auto order = lookup.fonts();
    bool gate = false;
    // One armed font with a glyph for character 0 opens the gate for the whole order, even if
    // another font draws c.
    for (const size_t i : order)
        if (i < font_count() && armed[i]->load() == 1 && glyph_index_in_font(i, 0) != 0) gate = true;
    if (!gate) return 0.0f;
    // This lookup may itself arm a font, but the gate has already been read, so the change shows
    // from the next call on.
    const auto [found, f] = first_font_with_glyph(c, order);
    if (!found) return 0.0f;
    int32_t base = 0;
    if (const auto* table = kern_table(f))
        base = kern_pixels(table->single_offset(glyph_index_in_font(f, c)), table->scale);
    return size * float(base) / kBaseSize;
}

}  // namespace ostrel::text
