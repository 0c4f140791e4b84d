#include "platform/linux/PosixFileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    // Closes now, to see the error that close may report for a written file.
    std::error_code close() noexcept
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 ? std::error_code{} : lastError();
    }

private:
    int fd_;
};

// Removes the temporary file of a write unless it was put in place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    void keep() noexcept { path_.clear(); }

private:
    std::string path_;
};

std::error_code writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A rename is durable once its folder is flushed; a failure here only weakens durability after a
// crash, and the new contents are in place, so it is not reported.
void syncFolder(const std::filesystem::path& folder)
{
    const char* name = folder.empty() ? "." : folder.c_str();
    const FileDescriptor fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

} // namespace

std::optional<std::string> PosixFileManager::contents(const std::filesystem::path& file,
                                                      std::size_t maximumSize) const
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the caller.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > maximumSize) return std::nullopt;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) return bytes;
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<std::size_t>(count) > maximumSize) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::error_code PosixFileManager::createDirectory(const std::filesystem::path& folder)
{
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return lastError();
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const auto error = createDirectory(parent)) return error;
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

std::error_code PosixFileManager::writeAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    std::string pattern = file.string() + ".XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    TemporaryFile temporary(pattern);
    if (::fchmod(fd.get(), 0600) != 0) return lastError();
    if (const auto error = writeAll(fd.get(), bytes)) return error;
    if (::fsync(fd.get()) != 0) return lastError();
    if (const auto error = fd.close()) return error;
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return lastError();
    temporary.keep();
    syncFolder(file.parent_path());
    return {};
}

std::error_code PosixFileManager::removeFile(const std::filesystem::path& file)
{
    return ::unlink(file.c_str()) == 0 ? std::error_code{} : lastError();
}

} // namespace orvane::platform
