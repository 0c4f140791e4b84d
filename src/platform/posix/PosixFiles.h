#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

// The file handling shared by the adapters that write files in place of others: descriptors that
// close themselves, temporary files that go away unless kept, and complete reads and writes.
namespace orvane::platform::posix {

// errno as an error code.
[[nodiscard]] std::error_code lastError() noexcept;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor();

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    // Closes now, to see the error that close may report for a written file; nothing when closed
    // already.
    std::error_code close() noexcept;

private:
    int fd_;
};

// Removes a temporary file unless it was put in place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    ~TemporaryFile();

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    void keep() noexcept { path_.clear(); }

private:
    void remove() noexcept;

    std::string path_;
};

[[nodiscard]] std::error_code writeAll(int fd, std::string_view bytes);
// Appends everything up to the end of the file to `bytes`.
[[nodiscard]] std::error_code readAll(int fd, std::string& bytes);

// `bytes` written and flushed to a new file of mode 0600 beside `file` (same folder, so that a
// rename puts it in place atomically). On failure the error, and no file is left behind.
[[nodiscard]] std::error_code writeTemporaryBeside(const std::filesystem::path& file, std::string_view bytes,
                                                   TemporaryFile& temporary);

// Creates `folder` and its missing parents, each with mode 0700 whatever the umask says; a folder
// that exists already (or is made meanwhile by another process) is fine.
[[nodiscard]] std::error_code createPrivateFolder(const std::filesystem::path& folder);

// Makes a rename in `folder` durable; a failure only weakens durability after a crash, and the
// new contents are in place, so it is not reported.
void syncFolder(const std::filesystem::path& folder) noexcept;

} // namespace orvane::platform::posix
