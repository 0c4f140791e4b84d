#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform {

// The file-system operations of stores that keep the user's data in small files of their own
// (the input history). What is written is private to the user: new folders and files are
// readable by their owner only. Every member may be called from any thread.
class FileManager {
public:
    virtual ~FileManager() = default;

    // The whole contents of the regular file `file`; nullopt when it is missing, cannot be read,
    // is no regular file (a folder, a FIFO) or is larger than `maximumSize` bytes.
    [[nodiscard]] virtual std::optional<std::string> contents(const std::filesystem::path& file,
                                                              std::size_t maximumSize) const = 0;

    // Creates `folder` with every missing parent, each new one private to the user. A folder that
    // exists already is left as it is and is no error.
    virtual std::error_code createDirectory(const std::filesystem::path& folder) = 0;

    // Replaces `file` by a private file holding `bytes`, atomically: any reader, and the file
    // after a crash, shows either the old or the new contents whole. On failure `file` is left
    // as it was. The folder must exist.
    virtual std::error_code writeAtomically(const std::filesystem::path& file, std::string_view bytes) = 0;

    // Deletes the file `file`; a missing file is an error (no_such_file_or_directory).
    virtual std::error_code removeFile(const std::filesystem::path& file) = 0;

protected:
    FileManager() = default;
    FileManager(const FileManager&) = default;
    FileManager& operator=(const FileManager&) = default;
};

} // namespace orvane::platform
