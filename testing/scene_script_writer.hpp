#pragma once
// Builds scene-script text: "_NAME(args);" commands, labels and message references.

#include <string>
#include <vector>

namespace ostrel::testing {

class SceneScriptWriter {
public:
    // "_NAME(a,b,...);" followed by a line break.
    SceneScriptWriter& command(const std::string& name, const std::vector<std::string>& args = {});
    // A label command ("_ZLABEL(name);" by default).
    SceneScriptWriter& label(const std::string& name, const std::string& command = "ZLABEL");
    // A message reference "_ZM<id>(text);".
    SceneScriptWriter& message(const std::string& id, const std::string& text);
    // Free text between commands (comments, stray bytes).
    SceneScriptWriter& raw(const std::string& text);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace ostrel::testing
