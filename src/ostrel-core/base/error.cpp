#include "base/error.hpp"

namespace ostrel {

Error::Error(std::string message) { layers_.push_back(std::move(message)); }

Error& Error::add_context(std::string message) & {
    layers_.push_back(std::move(message));
    return *this;
}

Error&& Error::add_context(std::string message) && {
    layers_.push_back(std::move(message));
    return std::move(*this);
}

const std::string& Error::message() const {
    static const std::string empty;
    return layers_.empty() ? empty : layers_.back();
}

std::string Error::chain() const {
    std::string out;
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if (!out.empty() || it != layers_.rbegin()) out += ": ";
        out += *it;
    }
    return out;
}

void internal_failure(const char* file, int line, std::string message) {
    (void)file;
    (void)line;
    throw InternalError(std::move(message));
}

}  // namespace ostrel

// The text copied into the context as it is: no call of fmt's formatting code, whose
// definitions are in <fmt/format.h> (and instantiated anew wherever they are called).
fmt::format_context::iterator fmt::formatter<ostrel::Error>::format(const ostrel::Error& e,
                                                                   fmt::format_context& ctx) const {
    const std::string text = alternate ? e.chain() : e.message();
    auto out = ctx.out();
    for (char c : text) *out++ = c;
    return out;
}
