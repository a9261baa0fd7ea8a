#pragma once
// Scene scripts: plain text in which commands are written as "_NAME(args);". The
// parser collects the commands in script order and the labels' positions; the
// CommandArgs readers give the interpreter its arguments.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::vm {

enum class CommandKind : uint8_t {
    Command = 0,  // four-letter command
    Message = 1,  // message reference, "ZM..."
    Label = 2,    // "Z..." other than "ZM"
};

struct ScriptCommand {
    std::string name;
    std::vector<std::string> args;  // untrimmed
    uint64_t offset = 0;            // position of the underscore
    uint64_t adjusted_offset = 0;   // offset + 2 x (0xFF bytes before it)
    CommandKind kind = CommandKind::Command;
    uint32_t code = 0;              // four-letter commands: the name bytes, little-endian
};

struct ParsedScene {
    std::vector<ScriptCommand> commands;
    std::unordered_map<std::string, uint64_t> labels;

    std::optional<uint64_t> label_index(std::string_view name) const;
};

// Never fails: bytes that do not form commands are skipped.
ParsedScene parse_scene_script(std::span<const uint8_t> bytes);

// Optional sign and decimal digits between Unicode white space, fitting in 32 bits.
std::optional<int32_t> parse_trimmed_i32(std::string_view text);

// The interpreter's argument readers. An empty argument reads as absent.
struct CommandArgs {
    static std::optional<std::string_view> get(const ScriptCommand& cmd, size_t i);
    static std::optional<int32_t> int_(const ScriptCommand& cmd, size_t i);
    static int32_t int_or(const ScriptCommand& cmd, size_t i, int32_t fallback);
    // The value of the first argument written "`n:value".
    static std::optional<std::string_view> find_named(const ScriptCommand& cmd, uint32_t n);
    static std::optional<int32_t> named_int(const ScriptCommand& cmd, uint32_t n);
};

// The four name bytes read as a little-endian number ("SELR" gives 0x524C4553).
constexpr uint32_t command_code(std::string_view four) {
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
           uint32_t(uint8_t(four[3])) << 24;
}

}  // namespace ostrel::vm
