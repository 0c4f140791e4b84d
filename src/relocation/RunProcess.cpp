/*
 * Runs an external tool through the platform runner, with its standard output and standard error
 * sent to two fresh private files, then reads both back. OutputFile owns each file for the length
 * of the call: its constructor creates and protects the file, and its destructor closes and
 * deletes it, so the files are removed on return and on every throw.
 */
#include "relocation/RunProcess.h"

#include "base/Unicode.h"
#include "base/Uuid.h"
#include "relocation/MoveToApplicationsShellError.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orvane::relocation {

namespace {

// One output file: created exclusively, owner-only, closed and deleted when it goes away.
class OutputFile {
public:
    OutputFile(const std::filesystem::path& folder, std::string_view prefix)
        : path_(folder / (std::string(prefix) + base::Uuid::random().uuidString()))
    {
        // "x": fail when anything, even a dangling link, is already there.
        file_ = std::fopen(path_.c_str(), "w+x");
        // The error comes from errno, so a name clash with an existing entry or an unwritable
        // folder reaches the caller as std::system_error.
        if (file_ == nullptr) throw std::system_error(errno, std::generic_category(), "cannot create " + path_.string());
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, error);
        // A throwing constructor never runs the destructor, so the file is closed and deleted here
        // before the error leaves.
        if (error) {
            close();
            throw std::filesystem::filesystem_error("cannot protect the tool's output", path_, error);
        }
    }
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] std::FILE* get() const noexcept { return file_; }

    // Everything in the file; what cannot be read counts as missing.
    [[nodiscard]] std::string contents() const
    {
        std::string bytes;
        // The tool wrote through this same stream, so its position sits at the end; reading starts
        // over from the beginning.
        if (std::fseek(file_, 0, SEEK_SET) != 0) return bytes;
        char buffer[8192];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, count);
        // A read error discards even the bytes already read, so callers see either the whole
        // output or an empty string.
        return std::ferror(file_) != 0 ? std::string() : bytes;
    }

private:
    void close() noexcept
    {
        if (file_ == nullptr) return;
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

} // namespace

ProcessOutput runProcess(platform::ProcessRunner& runner, const std::filesystem::path& temporaryDirectory,
                         const std::filesystem::path& executable, const std::vector<std::string>& arguments)
{
    const std::filesystem::path folder =
        temporaryDirectory.empty() ? std::filesystem::temp_directory_path() : temporaryDirectory;
    // Standard output's file is made first; if creating the second one throws, the first one's
    // destructor still deletes it.
    const OutputFile standardOutput(folder, standardOutputFilePrefix);
    const OutputFile standardError(folder, standardErrorFilePrefix);

    const int status = runner.run(executable, arguments, standardOutput.get(), standardError.get());
    std::string errorText = standardError.contents();
    // The error is thrown while both files are still open; unwinding then deletes them after their
    // contents have been read.
    if (status != 0) {
        if (!base::isValidUtf8(errorText)) errorText.clear();
        throw MoveToApplicationsShellError(status, std::move(errorText));
    }
    return {standardOutput.contents(), std::move(errorText)};
}

} // namespace orvane::relocation
