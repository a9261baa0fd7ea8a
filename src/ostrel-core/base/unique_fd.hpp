#pragma once
// Sole owner of a POSIX file descriptor: it is closed when the owner goes, on every
// path out of a function.

#include <utility>

namespace ostrel {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, or a negative value when none is held (as open() returns on failure).
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the held descriptor, if any, and takes `fd`.
    void reset(int fd = -1) noexcept;
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace ostrel
