#pragma once
// One job of the loader threads (assets/loader_pool.hpp), included by those that make
// or run jobs.

#include <functional>

namespace ostrel::assets {

struct LoaderJob {
    // Runs on a loader thread, or in place after take_back. Must not throw; the pool
    // still catches anything so no exception ever ends the process. The pool releases
    // the function (and so whatever it captured) once it has run or thrown, or when it
    // drops the job unrun.
    std::function<void()> run;
};

}  // namespace ostrel::assets
