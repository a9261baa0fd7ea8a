// The audio component; the audio engine, mixer and decoders live beside this file.
namespace ostrel::audio {
const char* component_name() { return "ostrel-audio"; }
}  // namespace ostrel::audio
