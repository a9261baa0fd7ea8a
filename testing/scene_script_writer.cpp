/*
 * Appends script text to a single string in call order, each call returning the writer itself so
 * that calls chain. Nothing is escaped, so a comma or parenthesis inside an argument goes out as
 * it stands.
 */
#include "testing/scene_script_writer.hpp"

namespace ostrel::testing {

SceneScriptWriter& SceneScriptWriter::command(const std::string& name, const std::vector<std::string>& args) {
    text_ += "_" + name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text_ += ",";
        text_ += args[i];
    }
    text_ += ");\r\n";
    return *this;
}

SceneScriptWriter& SceneScriptWriter::label(const std::string& name, const std::string& command) {
    return this->command(command, {name});
}

SceneScriptWriter& SceneScriptWriter::message(const std::string& id, const std::string& text) {
    text_ += "_ZM" + id + "(" + text + ");\r\n";
    return *this;
}

SceneScriptWriter& SceneScriptWriter::raw(const std::string& text) {
    text_ += text;
    return *this;
}

}  // namespace ostrel::testing
