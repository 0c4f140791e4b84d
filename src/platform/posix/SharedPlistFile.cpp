/*
 * Keeps an in-memory copy of a dictionary property-list file in step with the file on disk, and
 * writes edits back under a lock shared between processes. refresh compares a stat of the path
 * with the identity recorded at the last read or write, and calls reread only when they differ.
 * reread and replaceFile set contents_, condition_ and identity_ together, while becomeMissing and
 * becomeUnreadable are the failure exits. update holds the flock across refresh, the edit and
 * replaceFile, so the edit starts from whatever another process last wrote.
 */
#include "platform/posix/SharedPlistFile.h"

#include "base/PropertyListCodec.h"
#include "platform/posix/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

using posix::FileDescriptor;
using posix::lastError;

// Far beyond any settings file; a bigger file is treated as damaged rather than read whole.
constexpr off_t maximumFileSize = 64 * 1024 * 1024;

// Blocks until every other holder of the lock lets go; a signal interrupting the wait (EINTR)
// restarts it, and any other error is returned.
std::error_code lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return lastError();
    }
    return {};
}

// timespec has no equality of its own, and Identity compares both of its time fields with this
// one.
bool operator==(const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// The file counts as unchanged only when all five fields equal those recorded; any single
// difference makes refresh read it again.
bool SharedPlistFile::Identity::operator==(const Identity& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified
        && changed == other.changed;
}

SharedPlistFile::SharedPlistFile(std::filesystem::path path) : path_(std::move(path)) {}

// A missing file is no error: it becomes an empty dictionary in the missing condition. With no
// recorded identity (before the first read, or after missing or unreadable) the comparison cannot
// match, so the file is always read.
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

// The identity comes from fstat on the opened descriptor rather than from the path, so identity
// and bytes belong to the same file even if the path is replaced in between.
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

    std::optional<base::PropertyValue> parsed;
    // Above the limit nothing is read and `parsed` stays empty, so the file falls into the damaged
    // branch below.
    if (info.st_size <= maximumFileSize) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        if (const auto error = posix::readAll(fd.get(), bytes)) return becomeUnreadable(error);
        // An empty file becomes a valid empty dictionary without reaching the parser, so the first
        // update does not rename it to ".damaged".
        if (bytes.empty()) {
            contents_.clear();
            condition_ = Condition::valid;
            identity_ = identity;
            return {};
        }
        parsed = base::parsePropertyList(bytes);
    }
    // The identity is recorded even for a damaged file, so an unchanged damaged file is not parsed
    // again at every refresh.
    if (auto* dictionary = parsed ? parsed->get<base::PropertyValue::Dictionary>() : nullptr) {
        contents_ = std::move(*dictionary);
        condition_ = Condition::valid;
    } else {
        contents_.clear();
        condition_ = Condition::damaged;
    }
    identity_ = identity;
    return {};
}

// With no identity, the next refresh reads the file as soon as it appears.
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

std::error_code SharedPlistFile::update(const std::function<void(base::PropertyValue::Dictionary&)>& edit)
{
    if (const auto error = posix::createPrivateFolder(path_.parent_path())) return error;
    const std::string lockPath = path_.string() + ".lock";
    const FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (!lock.valid()) return lastError();
    if (const auto error = lockExclusively(lock.get())) return error;
    // The lock is released when `lock` closes.

    if (const auto error = refresh()) return error;
    // The edit works on a copy so that it can be compared with contents_. An edit that changes
    // nothing writes nothing, so a missing file stays missing.
    base::PropertyValue::Dictionary next = contents_;
    edit(next);
    if (next == contents_) return {};
    return replaceFile(std::move(next));
}

// The new XML goes to a temporary file beside the target, then a rename puts it in place. A
// damaged file is first moved to ".damaged", and ENOENT is accepted there when it has vanished
// meanwhile.
std::error_code SharedPlistFile::replaceFile(base::PropertyValue::Dictionary next)
{
    base::PropertyValue root(std::move(next));
    const std::string xml = base::xmlPropertyList(root);

    posix::TemporaryFile temporary;
    if (const auto error = posix::writeTemporaryBeside(path_, xml, temporary)) return error;

    const std::string path = path_.string();
    if (condition_ == Condition::damaged) {
        const std::string damaged = path + ".damaged";
        if (::rename(path.c_str(), damaged.c_str()) != 0 && errno != ENOENT) return lastError();
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return lastError();
    // After the rename the temporary path is the real file, so it must not be removed when
    // `temporary` goes out of scope.
    temporary.keep();
    posix::syncFolder(path_.parent_path());

    // `next` was moved into `root`, so the written dictionary is taken back from there.
    contents_ = std::move(*root.get<base::PropertyValue::Dictionary>());
    condition_ = Condition::valid;
    // Renaming changes the status-change time, so the identity is taken from the path; the lock
    // is still held, so it is this very file.
    struct stat info {};
    // If stat fails, no identity is kept, and the next refresh reads the file again.
    if (::stat(path.c_str(), &info) == 0) {
        identity_ = Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    } else {
        identity_.reset();
    }
    return {};
}

} // namespace orvane::platform
