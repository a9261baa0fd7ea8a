// Scene-script text: the command parser and the argument readers.
#include <cstddef>
#include <cstdint>

#include "base/error.hpp"
#include "vm/scene_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::vm::CommandArgs;
    const auto scene = ostrel::vm::parse_scene_script({data, size});
    uint64_t prev = 0;
    for (const auto& cmd : scene.commands) {
        OSTREL_CHECK(cmd.offset < size && data[cmd.offset] == '_', "command offset off its underscore");
        OSTREL_CHECK(cmd.offset >= prev, "commands out of order");
        // The next offset must be strictly greater: after a command at 5, another at 5 fails
        // against 6.
        prev = cmd.offset + 1;
        // One index past the last argument is read too, where the fallback applies.
        for (size_t i = 0; i <= cmd.args.size(); ++i) (void)CommandArgs::int_or(cmd, i, 0);
        for (uint32_t n = 0; n < 4; ++n) (void)CommandArgs::named_int(cmd, n);
    }
    // A label needs a command at its position, so a scene without commands may have no labels.
    for (const auto& [name, pos] : scene.labels) OSTREL_CHECK(pos < scene.commands.size(), "label past the commands");
    return 0;
}
