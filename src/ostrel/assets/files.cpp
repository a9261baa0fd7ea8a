/*
 * Turns a path into bytes in three ways: a private memory map, a handle for reads at offsets, or
 * one filled vector. Each way opens first and then checks the descriptor with fstat, so the type
 * and size belong to the file actually held and not to whatever the path names later. System call
 * failures leave as errors built from errno.
 */
#include "assets/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ostrel::assets {
namespace {

// The code comes in as an argument, so errno is read before the caller's locals are destroyed and
// can change it.
std::unexpected<Error> system_error(int err) {
    return fail("{} (os error {})", std::system_category().message(err), err);
}

}  // namespace

MappedFile::~MappedFile() {
    if (data_ && size_) ::munmap(const_cast<uint8_t*>(data_), size_);
}
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this test a self-move would unmap the pages and then keep the pointer to them.
    if (this != &other) {
        if (data_ && size_) ::munmap(const_cast<uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(f.get(), &st) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode)) return system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return ReadOnlyFile(std::move(f), uint64_t(st.st_size));
}

Result<size_t> ReadOnlyFile::read_at(uint64_t offset, std::span<uint8_t> out) const {
    size_t done = 0;
    while (done < out.size()) {
        // pread may return less than asked, so the loop continues behind what it has: of 100 bytes
        // with 60 done, it asks for 40 at offset + 60. It leaves the descriptor's shared position
        // alone, which lets threads read together.
        const ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

Result<MappedFile> map_file_readonly(const std::string& path) {
    const UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(f.get(), &st) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode)) return system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const size_t size = size_t(st.st_size);
    // mmap refuses a length of 0.
    if (size == 0) return MappedFile();
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.get(), 0);
    if (p == MAP_FAILED) return system_error(errno);
    return MappedFile(static_cast<const uint8_t*>(p), size);
}

Result<std::vector<uint8_t>> read_whole_file(const std::string& path) {
    const UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(f.get(), &st) != 0) return system_error(errno);
    if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
    // Read straight into the result; the size is only a first guess, since the file
    // may change while it is read (or be a pipe, which reports 0).
    // One byte more than the size lets the final read see the end without growing.
    std::vector<uint8_t> out(S_ISREG(st.st_mode) ? size_t(st.st_size) + 1 : 0);
    size_t len = 0;
    for (;;) {
        // Room must exist before the read, since a request for 0 bytes also returns 0 and would
        // look like the end. A pipe's buffer grows from 0 to 65536, then to 98304.
        if (len == out.size()) out.resize(std::max<size_t>(65536, out.size() + out.size() / 2));
        const ssize_t n = ::read(f.get(), out.data() + len, out.size() - len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (n == 0) break;
        len += size_t(n);
    }
    out.resize(len);
    return out;
}

}  // namespace ostrel::assets
