#pragma once

#include "platform/FileManager.h"

namespace orvane::platform {

// The file manager on POSIX file systems: new folders get mode 0700 and written files 0600,
// whatever the umask says. An atomic write goes to a new temporary file beside the target
// (created exclusively, mode 0600), which is flushed to disk and renamed over the target; the
// rename is then made durable by flushing the folder. Holds no state.
class PosixFileManager final : public FileManager {
public:
    [[nodiscard]] std::optional<std::string> contents(const std::filesystem::path& file,
                                                      std::size_t maximumSize) const override;
    std::error_code createDirectory(const std::filesystem::path& folder) override;
    std::error_code writeAtomically(const std::filesystem::path& file, std::string_view bytes) override;
    std::error_code removeFile(const std::filesystem::path& file) override;
};

} // namespace orvane::platform
