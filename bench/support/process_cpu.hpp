#pragma once
// The processor time of the whole process, every thread counted (the software GPU
// rasterises on threads of its own), in milliseconds.

#include <ctime>

namespace ostrel::bench {

inline double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace ostrel::bench
