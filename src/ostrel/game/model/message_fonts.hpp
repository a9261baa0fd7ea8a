#pragma once
// The message fonts of the current language: the main font set for ordinary lines and
// an optional bubble set for framed bubble windows, built from the game folder's font
// entries ("<language>", "<language>2", "<language>3"), the host's custom font, the
// system fallback fonts and the console bitmap font.
//
// A set built from the host's custom font has `custom_primary` set (its outline fonts
// go before the bitmap font) and `custom_forced` for the host's "force" policy; its
// `gpos_kerning` holds, per slot, whether the slot's game entry is an OpenType file;
// its `message_font` byte marks the set the game installed as its bubble set.

#include <optional>
#include <string>

#include "base/error.hpp"
#include "text/font_set.hpp"

namespace ostrel::assets {
class AssetStore;
}
namespace ostrel::render {
class Renderer;
}

namespace ostrel::game {

struct MessageFonts {
    text::FontSet main;
    std::optional<text::FontSet> bubble;
};

// The fonts of the store's language. Fails when a font entry is refused
// (`refused_font_error`), when the main entry is missing ("no font in {language}"),
// unreadable ("reading {path}") or not a font; every other font problem is logged and
// leaves that font out.
Result<MessageFonts> load_message_fonts(const assets::AssetStore& store, render::Renderer& renderer);

// The first of the language's font entries ("", "2", "3") whose file the console's
// font engine would refuse, or none.
std::optional<std::string> find_refused_font(const assets::AssetStore& store);
// The error text of a refused font.
std::string refused_font_error(const std::string& path);

}  // namespace ostrel::game
