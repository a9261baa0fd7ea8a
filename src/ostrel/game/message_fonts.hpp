#pragma once
// The message fonts of the current language. The glyph sets join later; a set is
// empty until then.

#include "assets/asset_store.hpp"

namespace ostrel::game {

struct MessageFonts {
    bool is_bubble_set = false;
};

// The message fonts of the store's language; never fails.
inline MessageFonts load_message_fonts(const assets::AssetStore&) { return {}; }

}  // namespace ostrel::game
