#pragma once

#include "base/PropertyValue.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <system_error>

namespace orvane::platform {

// A property-list file holding one dictionary that several processes read and write (the
// command line and the running application share the user-defaults file this way).
//
// - Reading re-reads the file only when it was replaced or changed since this object last read
//   or wrote it, judged by device, inode, size, modification and status-change time.
// - `update` takes an exclusive flock on "<file>.lock", re-reads the file if it changed, applies
//   the edit and, when something changed, writes an XML property list to a temporary file in the
//   same folder (mode 0600), flushes it to disk and renames it over the file. Readers therefore
//   see either the old or the new file, and no process loses another's keys. Missing folders are
//   created with mode 0700.
// - A missing or empty file is an empty dictionary. A file that is no property list, or whose
//   root is no dictionary, is damaged: it reads as empty, and the first update renames it to
//   "<file>.damaged" (replacing an older one) before putting the new file in its place.
// - A file that exists but cannot be read (no permission, a folder in its place, an I/O error)
//   keeps the contents last read, and updates fail with that error rather than replace a file
//   whose contents are unknown.
//
// Not thread-safe: its owner serialises the calls.
class SharedPlistFile {
public:
    explicit SharedPlistFile(std::filesystem::path path);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    // Re-reads the file when it changed; returns the error when it cannot be read.
    std::error_code refresh();

    // The dictionary as last read or written.
    [[nodiscard]] const base::PropertyValue::Dictionary& contents() const noexcept { return contents_; }

    // Applies `edit` to the current contents and stores the result, as described above.
    std::error_code update(const std::function<void(base::PropertyValue::Dictionary&)>& edit);

private:
    enum class Condition { missing, valid, damaged, unreadable };

    struct Identity {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
        bool operator==(const Identity& other) const noexcept;
    };

    std::error_code reread();
    std::error_code replaceFile(base::PropertyValue::Dictionary next);
    void becomeMissing();
    std::error_code becomeUnreadable(std::error_code error);

    std::filesystem::path path_;
    base::PropertyValue::Dictionary contents_;
    Condition condition_ = Condition::missing;
    std::optional<Identity> identity_;
};

} // namespace orvane::platform
