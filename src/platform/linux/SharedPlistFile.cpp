#include "platform/linux/SharedPlistFile.h"

#include "platform/PropertyListCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

// Far beyond any settings file; a bigger file is treated as damaged rather than read whole.
constexpr off_t maximumFileSize = 64 * 1024 * 1024;

std::error_code lastError() { return {errno, std::system_category()}; }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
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

// Removes a temporary file unless it was put in place.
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

// Creates `folder` and its missing parents, each with mode 0700 (whatever the umask says).
std::error_code createFolder(const std::filesystem::path& folder)
{
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return lastError();
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const auto error = createFolder(folder.parent_path())) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Another process may have made it meanwhile.
        return errno == EEXIST ? std::error_code{} : lastError();
    }
    return ::chmod(folder.c_str(), 0700) == 0 ? std::error_code{} : lastError();
}

std::error_code lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return lastError();
    }
    return {};
}

// Makes a rename in `folder` durable; a failure only weakens durability, so it is not reported.
void syncFolder(const std::filesystem::path& folder)
{
    const char* name = folder.empty() ? "." : folder.c_str();
    const FileDescriptor fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

bool operator==(const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool SharedPlistFile::Identity::operator==(const Identity& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified
        && changed == other.changed;
}

SharedPlistFile::SharedPlistFile(std::filesystem::path path) : path_(std::move(path)) {}

std::error_code SharedPlistFile::refresh()
{
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        if (errno != ENOENT) return becomeUnreadable(lastError());
        becomeMissing();
        return {};
    }
    if (identity_ && *identity_ == Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim}) {
        return {};
    }
    return reread();
}

std::error_code SharedPlistFile::reread()
{
    // O_NONBLOCK: a FIFO put in the file's place must not hang the program.
    FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno != ENOENT) return becomeUnreadable(lastError());
        becomeMissing();
        return {};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return becomeUnreadable(lastError());
    if (!S_ISREG(info.st_mode)) {
        return becomeUnreadable(std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                                           : std::errc::invalid_argument));
    }
    const Identity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};

    std::optional<PropertyValue> parsed;
    if (info.st_size <= maximumFileSize) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        if (const auto error = readAll(fd.get(), bytes)) return becomeUnreadable(error);
        if (bytes.empty()) {
            contents_.clear();
            condition_ = Condition::valid;
            identity_ = identity;
            return {};
        }
        parsed = parsePropertyList(bytes);
    }
    if (auto* dictionary = parsed ? parsed->get<PropertyValue::Dictionary>() : nullptr) {
        contents_ = std::move(*dictionary);
        condition_ = Condition::valid;
    } else {
        contents_.clear();
        condition_ = Condition::damaged;
    }
    identity_ = identity;
    return {};
}

void SharedPlistFile::becomeMissing()
{
    contents_.clear();
    condition_ = Condition::missing;
    identity_.reset();
}

std::error_code SharedPlistFile::becomeUnreadable(std::error_code error)
{
    // The contents stay as last read; no identity, so that the next read tries again.
    condition_ = Condition::unreadable;
    identity_.reset();
    return error;
}

std::error_code SharedPlistFile::update(const std::function<void(PropertyValue::Dictionary&)>& edit)
{
    if (const auto error = createFolder(path_.parent_path())) return error;
    const std::string lockPath = path_.string() + ".lock";
    const FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (!lock.valid()) return lastError();
    if (const auto error = lockExclusively(lock.get())) return error;
    // The lock is released when `lock` closes.

    if (const auto error = refresh()) return error;
    PropertyValue::Dictionary next = contents_;
    edit(next);
    if (next == contents_) return {};
    return replaceFile(std::move(next));
}

std::error_code SharedPlistFile::replaceFile(PropertyValue::Dictionary next)
{
    PropertyValue root(std::move(next));
    const std::string xml = xmlPropertyList(root);

    std::string pattern = path_.string() + ".XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return lastError();
    TemporaryFile temporary(pattern);
    if (::fchmod(fd.get(), 0600) != 0) return lastError();
    if (const auto error = writeAll(fd.get(), xml)) return error;
    if (::fsync(fd.get()) != 0) return lastError();
    if (const auto error = fd.close()) return error;

    const std::string path = path_.string();
    if (condition_ == Condition::damaged) {
        const std::string damaged = path + ".damaged";
        if (::rename(path.c_str(), damaged.c_str()) != 0 && errno != ENOENT) return lastError();
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return lastError();
    temporary.keep();
    syncFolder(path_.parent_path());

    contents_ = std::move(*root.get<PropertyValue::Dictionary>());
    condition_ = Condition::valid;
    // Renaming changes the status-change time, so the identity is taken from the path; the lock
    // is still held, so it is this very file.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity_ = Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    } else {
        identity_.reset();
    }
    return {};
}

} // namespace orvane::platform
