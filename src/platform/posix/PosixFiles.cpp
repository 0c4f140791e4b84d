/*
 * Gives owning wrappers for descriptors and temporary files, and loops for complete reads and
 * writes. `writeTemporaryBeside` combines them: it makes a uniquely named file in the target's
 * folder, writes, flushes and closes it, and hands ownership of the name to the caller only when
 * every step succeeded. `createPrivateFolder` builds missing folders from the root down, and
 * `syncFolder` flushes a folder after a rename.
 */
#include "platform/posix/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform::posix {

std::error_code lastError() noexcept
{
    return {errno, std::system_category()};
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

std::error_code FileDescriptor::close() noexcept
{
    // Marks the descriptor closed before closing, so the destructor never closes it a second time.
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return {};
    return ::close(fd) == 0 ? std::error_code{} : lastError();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other) {
        // The file this object already owns is removed before it takes the other's.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TemporaryFile::~TemporaryFile()
{
    remove();
}

void TemporaryFile::remove() noexcept
{
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::error_code writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        // A short write sends the rest on the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code readAll(int fd, std::string& bytes)
{
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (count == 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::error_code writeTemporaryBeside(const std::filesystem::path& file, std::string_view bytes,
                                     TemporaryFile& temporary)
{
    std::string pattern = file.string() + ".XXXXXX";
    // mkostemp replaces the six X's in place, so "defaults.plist" gets a name such as
    // "defaults.plist." followed by six characters, in the same folder.
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    // Owns the name from here on, so any failure below unlinks the half-written file.
    TemporaryFile written(std::move(pattern));
    // The mode is set explicitly because mkostemp's mode is left to the implementation.
    if (::fchmod(fd.get(), 0600) != 0) return lastError();
    if (const auto error = writeAll(fd.get(), bytes)) return error;
    if (::fsync(fd.get()) != 0) return lastError();
    if (const auto error = fd.close()) return error;
    // Only a fully written, flushed and closed file passes to the caller.
    temporary = std::move(written);
    return {};
}

std::error_code createPrivateFolder(const std::filesystem::path& folder)
{
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return lastError();
    const std::filesystem::path parent = folder.parent_path();
    // Stops at the root, whose parent is itself, and at a relative name's first part, whose parent
    // is empty: for "a/b" it recurses into "a", then stops.
    if (!parent.empty() && parent != folder) {
        if (const auto error = createPrivateFolder(parent)) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST) return lastError();
        // Made meanwhile by someone else: fine when it is a folder.
        if (::stat(folder.c_str(), &info) != 0) return lastError();
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    }
    // The umask may have taken the owner's own rights away.
    return ::chmod(folder.c_str(), 0700) == 0 ? std::error_code{} : lastError();
}

void syncFolder(const std::filesystem::path& folder) noexcept
{
    // A file with no folder part lives in the current folder.
    const char* name = folder.empty() ? "." : folder.c_str();
    const FileDescriptor fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

} // namespace orvane::platform::posix
