/*
 * Builds and tears down the state object of a running title, and holds the command log's ring and
 * the writes that record voices in script variables. Both factories end in from_parts, which loads
 * part sets while the asset store is still in its hands, moves the owned pieces into the game,
 * then creates the render targets. The title and language queries and the scene names read through
 * the owned asset store, so they need a game that from_parts has filled and whose store is not yet
 * released.
 */
#include "game/game.hpp"

#include "assets/asset_store.hpp"
#include "base/log.hpp"
#include "fx/particles.hpp"
#include "game/model/message_fonts.hpp"
#include "game/model/script_var_names.hpp"
#include "game/model/text_helpers.hpp"
#include "assets/voice_ids.hpp"
#include "movie/player.hpp"
#include "render/renderer.hpp"
#include "sound/sound_system.hpp"

namespace ostrel::game {
namespace {

constexpr size_t kReadMarkBytes = 4020;

// A part set's textures in part order, or none when the set cannot be loaded.
std::optional<assets::PartSet> game_load_parts(const assets::AssetStore& store, render::Renderer& renderer,
                                               std::string_view name) {
    auto set = store.load_part_set(renderer, name);
    if (!set) return std::nullopt;
    return std::move(*set);
}

}  // namespace

// While the ring fills, head_ stays 0 and count_ picks the slot. Once full, the oldest slot is
// handed out and head_ steps past it, which makes that slot the newest: with head_ 0, entry 0 is
// returned, head_ becomes 1, and at(63) reads (1 + 63) % 64 = 0. The slot still holds its old
// contents, so the caller must overwrite every field.
CommandLogEntry& CommandLogRing::push() {
    if (count_ == kCapacity) {
        CommandLogEntry& slot = entries_[head_];
        head_ = (head_ + 1) % kCapacity;
        return slot;
    }
    return entries_[(head_ + count_++) % kCapacity];
}

Game::Game() : fonts(std::make_unique<text::FontSet>()) {}

Game::~Game() {
    // The owned fields go in their declared order where that order shows: the asset
    // store first (its queued loads dropped unrun, its archives closed) while everything
    // else still stands, then the layer table's records, then the sound system (stopping
    // what it plays). The rest, plain data and shared handles, go in reverse of their
    // declaration as members do.
    assets.reset();
    // Member order alone would destroy the sound system before the layer table and the asset store
    // after both.
    for (auto& record : layers.records) record.reset();
    sound.reset();
}

bool Game::second_title() const { return assets->variant == 2; }
bool Game::multi_language_edition() const { return assets->variant == 1; }
bool Game::english_text() const { return assets->language == kLanguageEnglish; }

std::unique_ptr<Game> Game::create(std::unique_ptr<assets::AssetStore> assets, motion::MotionTables motion,
                                   MessageFonts fonts, render::Renderer& renderer) {
    return from_parts(std::move(assets), std::move(motion), std::move(fonts), renderer,
                      std::make_unique<sound::SoundSystem>());
}

std::unique_ptr<Game> Game::from_parts(std::unique_ptr<assets::AssetStore> assets, motion::MotionTables motion,
                                       MessageFonts fonts, render::Renderer& renderer,
                                       std::unique_ptr<sound::SoundSystem> sound) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<Game> g(new Game());
    // An empty script stands in until a scene is entered, so the scene pointer is not null.
    g->scene = std::make_shared<const vm::ParsedScene>(vm::parse_scene_script({}));
    // Window parts lose their names here; their position in the list is what identifies them.
    if (auto parts = game_load_parts(*assets, renderer, assets->localized_name("DISP_PARTS")))
        for (auto& [name, texture] : *parts) g->window_parts.push_back(std::move(texture));
    if (auto border = game_load_parts(*assets, renderer, "BORDER_PARTS")) {
        std::vector<fx::NamedTexture> named;
        named.reserve(border->size());
        for (auto& [name, texture] : *border) named.push_back({std::move(name), std::move(texture)});
        if (auto rules = fx::resolve_rule_images(named)) g->rule_images = std::move(*rules);
    }
    // The parameter is empty after this move, so everything that loads through it has to come
    // before.
    g->assets = std::move(assets);
    g->motion = std::move(motion);
    *g->fonts = std::move(fonts.main);
    if (fonts.bubble) g->set_message_fonts(std::move(*fonts.bubble));
    g->sound = std::move(sound);
    g->settings = savedata::GameSettings::defaults();
    g->rng = tinymt32_init(clock_seed(clock_now()));
    g->read_marks.assign(kReadMarkBytes, 0);
    g->session_shared = std::make_shared<SessionShared>();
    g->stage_target = renderer.create_render_target(1920, 1080, "stage");
    g->scene_target = renderer.create_render_target(1920, 1080, "scene");
    g->old_frame_target = renderer.create_render_target(1920, 1080, "old frame");
    g->blur_target = renderer.create_render_target(1920, 1080, "blur");
    g->screen_effect = fx::ScreenEffect{};
    g->canvas_target = renderer.create_render_target(1920, 1080, "canvas");
    return g;
}

// The previous bubble set is destroyed here, so no reference into it may be kept across the call.
void Game::set_message_fonts(text::FontSet set) {
    set.message_font = 1;
    bubble_fonts.reset();
    bubble_fonts = std::make_unique<text::FontSet>(std::move(set));
}

// Replaces the default state from_parts made, whose text-layout store is null.
void Game::attach_session_shared(std::shared_ptr<SessionShared> shared) { session_shared = std::move(shared); }

std::string_view Game::scene_name_of(uint64_t index) const {
    const auto& names = assets->scene_table.names;
    // The view points into the scene table's own string and must not outlive that table.
    return index < names.size() ? std::string_view(names[index]) : std::string_view("?");
}

void Game::record_voice_group(std::string_view voice) {
    const bool second = second_title();
    const uint32_t group = scene_code_index(voice, second);
    if (group == 23) return;
    const auto bit = voice_group_option_bit(group, second);
    // The bound also protects the 19-entry kFlagVars lookup below.
    if (!bit || *bit >= 19) return;
    const int32_t id = voice_id_from_name(assets->title_tables.voices, voice);
    // The voice id is split over two variables: the low half, sign-extended, and the high half
    // after it. Bit 0 uses G031 and G032, bit 18 uses G067 and G068. An id of 0x18000 is stored as
    // -32768 and 1, so joining them again must mask the low half with 0xFFFF.
    vars.set(fmt::format("G{:03}", 31 + 2 * *bit), int32_t(int16_t(uint32_t(id) & 0xFFFF)));
    vars.set(fmt::format("G{:03}", 32 + 2 * *bit), id >> 16);
    static constexpr std::array<int, 19> kFlagVars{11, 12, 13, 14, 15, 16, 27, 17, 29, 18,
                                                   23, 26, 19, 24, 25, 20, 21, 22, 30};
    const std::string flag = fmt::format("G{:03}", kFlagVars[*bit]);
    // Only the bit of value 4 is added; the flag word's other bits stay. The flag variables run
    // from G011 to G030, clear of the id pairs.
    vars.set(flag, vars.get(flag) | 4);
}

void Game::mark_voice_group(std::string_view voice) {
    const uint32_t group = scene_code_index(voice, second_title());
    // The bit is taken as a signed 16-bit number: group 15 sets bits 15..31, groups
    // past 15 set nothing.
    const int32_t bits = group < 16 ? int32_t(int16_t(uint16_t(1u << group))) : 0;
    // Groups heard earlier stay set; group 3 adds the value 8, and a group past 15 writes the old
    // value back.
    vars.set(var_names::kVoiceGroupsHeard, vars.get(var_names::kVoiceGroupsHeard) | bits);
}

}  // namespace ostrel::game
