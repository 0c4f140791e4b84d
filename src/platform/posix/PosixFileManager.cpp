/*
 * Reads, writes, creates and removes files with POSIX calls, keeping no state of its own. Reads
 * are bounded by a caller's size limit and refuse anything but regular files. Writes go through a
 * private temporary file that is renamed over the target, with the folder then flushed. Errors
 * come back as error codes taken from errno, or as nullopt for reads.
 */
#include "platform/posix/PosixFileManager.h"

#include "platform/posix/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

using posix::FileDescriptor;
using posix::lastError;

std::optional<std::string> PosixFileManager::contents(const std::filesystem::path& file,
                                                      std::size_t maximumSize) const
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the caller.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    // Refuses folders, devices and FIFOs, which the non-blocking open let through.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // With a limit of 1000, a 1001-byte file fails here before any read.
    if (static_cast<std::uintmax_t>(info.st_size) > maximumSize) return std::nullopt;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read cut short by a signal is retried rather than reported.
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
    return posix::createPrivateFolder(folder);
}

std::error_code PosixFileManager::writeAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    // Holds the temporary's name; if the rename fails, its destructor removes the file.
    posix::TemporaryFile temporary;
    if (const auto error = posix::writeTemporaryBeside(file, bytes, temporary)) return error;
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return lastError();
    // After the rename the temporary's name is gone, so the destructor must not unlink it.
    temporary.keep();
    posix::syncFolder(file.parent_path());
    return {};
}

std::error_code PosixFileManager::removeFile(const std::filesystem::path& file)
{
    return ::unlink(file.c_str()) == 0 ? std::error_code{} : lastError();
}

} // namespace orvane::platform
