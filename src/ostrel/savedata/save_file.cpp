/*
 * Turns the save file into a SaveImage and back without leaving a half-written file under the
 * save's own name. Loading goes from save_file_path through read_file, which accepts one exact
 * size, and falls back to a blank image after trying to move an unreadable file aside. Writing
 * fills a temporary sibling, flushes it and only then renames it over the save, so the order of
 * these steps must stay. Errors carry the system's text, taken before a later call can change
 * errno.
 */
#include "savedata/save_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>
#include <string>
#include <system_error>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "globals/engine_globals.hpp"
#include "savedata/layout.hpp"
#include "savedata/settings.hpp"

namespace ostrel::savedata {
namespace {

Error os_error(int err) { return Error(std::system_category().message(err)); }

// Moving an unreadable save aside tries this many names before it gives up.
constexpr uint32_t kMoveAsideAttempts = 100;

// System errors come back as "reading {path}: {system text}"; a wrong size as
// "{path}: {n} bytes, expected {size}".
Result<std::vector<uint8_t>> read_exact_size(const std::filesystem::path& path, uint64_t expected) {
    // The error number comes in by value, so building the path text cannot disturb it.
    auto io_fail = [&](int err) { return fail(os_error(err).add_context(fmt::format("reading {}", path.string()))); };
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return io_fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return io_fail(errno);
    // Opening a directory read-only succeeds, so without this test it would be reported as a file
    // of the wrong size.
    if (S_ISDIR(st.st_mode)) return io_fail(EISDIR);
    // The size from the metadata decides before anything is allocated or read.
    if (static_cast<uint64_t>(st.st_size) != expected)
        return fail("{}: {} bytes, expected {}", path.string(), st.st_size, expected);
    std::vector<uint8_t> bytes(expected);
    size_t got = 0;
    // One read may deliver fewer bytes than asked for, so reading goes on behind what has arrived.
    // A signal repeats the call, and an early end of file leaves `got` short for the size check
    // below.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_fail(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // The file may have changed size since the metadata was read.
    uint8_t extra = 0;
    ssize_t more;
    do {
        // The one-byte probe runs only when the buffer is full. With 1000 bytes expected, a file
        // that has grown is reported as 1001 bytes, however much longer it is.
        more = got == bytes.size() ? ::read(fd.get(), &extra, 1) : 0;
    } while (more < 0 && errno == EINTR);
    if (got != bytes.size() || more > 0)
        return fail("{}: {} bytes, expected {}", path.string(), got + static_cast<size_t>(more > 0 ? more : 0),
                    expected);
    return bytes;
}

// Leaves a partial file behind on failure; write_file removes it. O_TRUNC discards what an earlier
// interrupted write may have left under the same name.
Result<void> write_temporary(const std::filesystem::path& tmp, std::span<const uint8_t> bytes) {
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return fail(os_error(errno));
    int raw = fd.get();
    TRY(detail::write_all(bytes, [raw](const uint8_t* p, size_t n) { return ::write(raw, p, n); }));
    // The data must be on disk before the caller renames the file, or a crash could leave the
    // save's name on a file with incomplete contents.
    if (::fsync(raw) != 0) return fail(os_error(errno));
    fd.reset();
    return {};
}

}  // namespace

namespace detail {

Result<void> write_all(std::span<const uint8_t> data,
                       const std::function<ssize_t(const uint8_t* data, size_t size)>& write_some) {
    while (!data.empty()) {
        ssize_t n = write_some(data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        if (n == 0) return fail("failed to write whole buffer");
        // With 10 bytes left and 4 accepted, the next call gets the 6 bytes from position 4. The
        // minimum keeps subspan inside its range should the callback report more than it was
        // given.
        data = data.subspan(std::min(static_cast<size_t>(n), data.size()));
    }
    return {};
}

}  // namespace detail

Result<std::filesystem::path> save_file_path() {
    // The root is returned as it stands: kSaveFileName is not appended here, only in
    // save_file_in_folder.
    if (auto root = savedata_root()) return *root;
    return fail("no save folder has been set");
}

// For "savedata000", second 50 and attempt 2 the name is "savedata000.unreadable-50-2"; attempt 0
// has no last number.
std::filesystem::path unreadable_save_path(const std::filesystem::path& save_path, int64_t unix_seconds,
                                           uint32_t attempt) {
    std::string name = fmt::format("{}.unreadable-{}", save_path.filename().string(), unix_seconds);
    if (attempt > 0) name += fmt::format("-{}", attempt);
    return save_path.parent_path() / name;
}

Result<std::filesystem::path> move_unreadable_save_aside(const std::filesystem::path& save_path) {
    // The clock is read once, so the attempts share one second count and differ only in their
    // suffix.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (uint32_t attempt = 0; attempt < kMoveAsideAttempts; ++attempt) {
        std::filesystem::path aside = unreadable_save_path(save_path, now, attempt);
        // RENAME_NOREPLACE: an earlier copy set aside in the same second is never replaced.
        if (::renameat2(AT_FDCWD, save_path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        // Only a name already taken leads to another attempt; a different error would not be cured
        // by a new name.
        if (errno != EEXIST)
            return fail(os_error(errno).add_context(fmt::format("moving {} to {}", save_path.string(), aside.string())));
    }
    return fail("moving {} aside: every name {} is taken", save_path.string(),
                unreadable_save_path(save_path, now, 0).filename().string());
}

std::filesystem::path save_file_in_folder(const std::filesystem::path& folder) {
    std::filesystem::path exact = folder / kSaveFileName;
    std::error_code ec;
    // The exact name wins over other spellings, so the folder is listed only when it is not a
    // regular file. Among several other spellings the first in directory order is taken, and that
    // order is unspecified.
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code type_ec;
            if (ascii::iequals(it->path().filename().string(), kSaveFileName) && it->is_regular_file(type_ec))
                return it->path();
        }
    }
    // Also the answer when the folder cannot be listed, so the returned path need not exist.
    return exact;
}

std::filesystem::path temporary_save_path(const std::filesystem::path& save_path) {
    std::filesystem::path tmp = save_path;
    // "savedata000" has no extension and becomes "savedata000.tmp". The folder stays the same,
    // which keeps the later rename within one directory.
    tmp.replace_extension("tmp");
    return tmp;
}

SaveImage SaveImage::new_blank() {
    SaveImage image(save_layout());
    const SaveLayout& l = image.layout();
    // Without this marker, read_file would take the system area of a written blank image for one
    // never filled in and replace it.
    image.set_u16(kInitialisedMarkerOffset, 1);
    std::vector<uint8_t> block = default_config_block_for(l.second_title);
    std::copy(block.begin(), block.end(), image.bytes_.begin() + l.config_block_offset);
    image.set_language_setting(default_language());
    return image;
}

Result<SaveImage> SaveImage::read_file(const std::string& path) {
    const SaveLayout& layout = save_layout();
    std::vector<uint8_t> bytes = TRY(read_exact_size(path, layout.file_size));
    SaveImage image(layout);
    image.bytes_ = std::move(bytes);
    if (image.u16_at(kInitialisedMarkerOffset) == 0) {
        // The system area was never written: take the blank one, keep the slots.
        SaveImage blank = new_blank();
        std::copy_n(blank.bytes_.begin(), layout.system_area_size(), image.bytes_.begin());
    }
    // Bit 15 makes the setting negative as an int16, which is not accepted as a language; load
    // applies the same rule to the override.
    if (image.language_setting() & 0x8000) image.set_language_setting(default_language());
    return image;
}

SaveImage SaveImage::load() {
    // The lambda lets the fallbacks return early while the language override below still applies
    // to whichever image comes out.
    SaveImage image = [] {
        auto path = save_file_path();
        if (!path) {
            LOG_WARN("ostrel::savedata", "{:#}", path.error());
            return new_blank();
        }
        struct stat st {};
        // lstat does not follow links, so a dangling link is not taken for a missing save:
        // read_file fails on it and the link itself is moved aside. Errors other than ENOENT also
        // go on to read_file, which reports them.
        if (::lstat(path->c_str(), &st) != 0 && errno == ENOENT) return new_blank();
        auto read = read_file(*path);
        if (read) return std::move(*read);
        // The bytes the blank image will replace are kept: the next write must not
        // rename a blank image over the only copy of the player's data.
        auto aside = move_unreadable_save_aside(*path);
        if (aside)
            LOG_WARN("ostrel::savedata", "unreadable save file {} moved aside to {}: {:#}", path->string(),
                     aside->string(), read.error());
        else
            LOG_WARN("ostrel::savedata", "unreadable save file {} could not be moved aside ({:#}): {:#}",
                     path->string(), aside.error(), read.error());
        return new_blank();
    }();
    // Changes the image in memory only; the file keeps its old setting until the next write_file.
    if (auto forced = language_override(); forced && static_cast<int16_t>(*forced) >= 0)
        image.set_language_setting(*forced);
    return image;
}

Result<void> SaveImage::write_file() const {
    if (!file_path_) return fail("no save folder has been set");
    const std::filesystem::path path(*file_path_);
    std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent, for which there is no folder to create or flush.
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return fail(Error(ec.message()));
    }
    std::filesystem::path tmp = temporary_save_path(path);
    if (auto written = write_temporary(tmp, bytes_); !written) {
        ::unlink(tmp.c_str());
        return std::move(written).context("writing {}", tmp.string());
    }
    // The rename replaces the old save in one step, so a reader finds either the complete old file
    // or the complete new one.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // The error is taken before unlink, which may overwrite errno.
        Error err = os_error(errno);
        ::unlink(tmp.c_str());
        return fail(std::move(err).add_context(fmt::format("renaming {} to {}", tmp.string(), path.string())));
    }
    if (!parent.empty()) {
        // Makes the rename itself durable; the new file is already complete, so a
        // failure here changes nothing that could be reported usefully.
        UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0) ::fsync(dir.get());
    }
    // Reached only after the rename has succeeded, so failed writes are not counted.
    increment_savedata_write_count();
    return {};
}

}  // namespace ostrel::savedata
