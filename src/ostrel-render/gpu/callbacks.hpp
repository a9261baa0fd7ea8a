#pragma once
// The callables a device keeps: the uncaptured-error handler, the device-lost callback,
// the answer of a map request and the writer of deferred texture contents. Each is a
// type of its own so that the device's header names them without this header; a
// caller that hands the device one includes this.

#include <functional>
#include <string>

#include "base/error.hpp"
#include "gpu/objects.hpp"

namespace ostrel::gpu {

struct ErrorHandler : std::function<void(const GpuError&)> {
    using std::function<void(const GpuError&)>::function;
};
struct LostCallback : std::function<void(LostReason, const std::string&)> {
    using std::function<void(LostReason, const std::string&)>::function;
};
// The outcome of a map request; an error carries the interface's reason.
struct MapCallback : std::function<void(Result<void>)> {
    using std::function<void(Result<void>)>::function;
};
// Writes every texture whose contents are deferred; answers whether such textures remain.
struct DeferredContentsWriter : std::function<bool()> {
    using std::function<bool()>::function;
};

}  // namespace ostrel::gpu
