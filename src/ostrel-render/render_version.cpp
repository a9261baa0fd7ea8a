// The renderer component; its GPU layer and renderer live beside this file.
namespace ostrel::render {
const char* component_name() { return "ostrel-render"; }
}  // namespace ostrel::render
