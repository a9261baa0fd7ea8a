#pragma once
// Errors are values: an Error carries a short lower-case message and the context
// messages that outer layers added around it. Result<T> is std::expected with a
// context() method, and TRY() propagates an error to the caller.

#include <expected>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace ostrel {

class Error {
public:
    Error() = default;
    explicit Error(std::string message);

    template <typename... Args>
    static Error make(fmt::format_string<Args...> f, Args&&... args) {
        return Error(fmt::format(f, std::forward<Args>(args)...));
    }

    // Wraps this error in one more layer of context (the new outermost message).
    Error& add_context(std::string message) &;
    Error&& add_context(std::string message) &&;

    // The outermost message alone.
    const std::string& message() const;
    // Every message, outermost first, joined by ": " (the "{:#}" rendering).
    std::string chain() const;
    // Messages from the innermost cause outwards.
    const std::vector<std::string>& layers() const { return layers_; }

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> layers_;  // [0] is the root cause
};

// Builds the unexpected value of a failing Result: `return fail("bad {}", x);`
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> f, Args&&... args) {
    return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

template <typename T>
class Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    Result(Base b) : Base(std::move(b)) {}

    // Adds a context layer to a failure; a success passes through unchanged.
    template <typename... Args>
    Result context(fmt::format_string<Args...> f, Args&&... args) && {
        if (!this->has_value()) this->error().add_context(fmt::format(f, std::forward<Args>(args)...));
        return std::move(*this);
    }
    template <typename... Args>
    Result context(fmt::format_string<Args...> f, Args&&... args) & {
        Result copy = *this;
        return std::move(copy).context(f, std::forward<Args>(args)...);
    }
};

// An internal invariant failure: a bug, not bad input. Thrown, and caught by the
// guard of the request, loader thread or entry point that it happens in.
class InternalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void internal_failure(const char* file, int line, std::string message);

namespace detail {
template <typename T>
T take_value(Result<T>&& r) { return std::move(*r); }
inline void take_value(Result<void>&&) {}
template <typename T>
T take_value(std::expected<T, Error>&& r) { return std::move(*r); }
inline void take_value(std::expected<void, Error>&&) {}
}  // namespace detail

}  // namespace ostrel

// Evaluates a Result; on failure returns its error from the enclosing function,
// otherwise yields the value.
#define TRY(...)                                                                      \
    ({                                                                                \
        auto ostrel_try_result_ = (__VA_ARGS__);                                      \
        if (!ostrel_try_result_.has_value())                                          \
            return ::std::unexpected<::ostrel::Error>(std::move(ostrel_try_result_).error()); \
        ::ostrel::detail::take_value(std::move(ostrel_try_result_));                  \
    })

// Checks an invariant; a false condition throws InternalError with the message.
#define OSTREL_CHECK(cond, ...)                                                       \
    do {                                                                              \
        if (!(cond)) [[unlikely]]                                                     \
            ::ostrel::internal_failure(__FILE__, __LINE__, ::fmt::format(__VA_ARGS__)); \
    } while (0)

// "{}" shows the outermost message, "{:#}" the whole chain. The header has only fmt's
// core: writing into a context instantiates fmt's formatting code, which is in
// <fmt/format.h>, so `format` is defined in error.cpp.
template <>
struct fmt::formatter<ostrel::Error> {
    bool alternate = false;
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            alternate = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}') ctx.on_error("invalid format for ostrel::Error");
        return it;
    }
    fmt::format_context::iterator format(const ostrel::Error& e, fmt::format_context& ctx) const;
};
