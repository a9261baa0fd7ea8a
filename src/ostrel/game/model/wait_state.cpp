#include "game/model/wait_state.hpp"

#include <array>

#include <fmt/core.h>

#include "base/numeric.hpp"

namespace ostrel::game {
namespace {

constexpr std::array<std::string_view, 11> kVariantNames{
    "None", "Time", "Click", "Transition", "Layer", "Choice", "Voice", "Message", "Movie", "Halt", "TeaTime"};
constexpr std::array<std::string_view, 11> kDocumentNames{
    "", "time", "click", "transition", "layer", "choice", "voice", "message", "movie", "halt", "teatime"};

}  // namespace

std::string wait_debug_text(const WaitState& wait) {
    switch (wait.kind) {
    case WaitKind::Time:
        return fmt::format("Time {{ left: {}, click: {} }}", format_float_debug(wait.left), wait.click);
    case WaitKind::Layer:
        return fmt::format("Layer({}, {})", wait.layer, wait.mask);
    case WaitKind::Message:
        return fmt::format("Message {{ voice: {} }}", wait.voice);
    default:
        return std::string(kVariantNames[size_t(wait.kind)]);
    }
}

std::string_view wait_document_name(WaitKind kind) { return kDocumentNames[size_t(kind)]; }

}  // namespace ostrel::game
