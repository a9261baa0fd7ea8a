#pragma once
// A non-owning reference to a callable, for a callback that is only called while the
// call it is passed to runs (the layer table's queries, the audio engine's registration):
// it holds the callable's address and a call thunk, allocates nothing, and must not
// outlive the callable it was made from. Empty when default-made or made from nullptr.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel {

template <class Signature>
class QueryRef;

template <class R, class... Args>
class QueryRef<R(Args...)> {
public:
    QueryRef() = default;
    QueryRef(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): empty, as `nullptr` reads
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, QueryRef> && std::is_object_v<std::remove_reference_t<F>> &&
                 std::is_invocable_r_v<R, std::remove_reference_t<F>&, Args...>)
    QueryRef(F&& callable)  // NOLINT(google-explicit-constructor): binds lambdas at the call
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_(&call_object<std::remove_reference_t<F>>) {}

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    template <class F>
    static R call_object(void* object, Args... args) {
        return (*static_cast<F*>(object))(std::forward<Args>(args)...);
    }

    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace ostrel
