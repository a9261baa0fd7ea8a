// The engine component: game, assets, text, sound, movie, save data and screens.
namespace ostrel {
const char* engine_version() { return "0.9.10"; }
}  // namespace ostrel
