#pragma once

#include "platform/posix/SharedPlistFile.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvane::platform {

// The user-defaults store kept in a property-list file, shared safely with other processes
// (the command line and the running application) through SharedPlistFile: reads see what
// another process wrote, every change is written at once as an XML property list (binary ones
// are read too), and concurrent writers merge rather than lose each other's keys. A damaged
// file reads as empty and is kept as "defaults.plist.damaged" when the first change replaces it.
//
// Values as the file keeps them (libplist 2.2): integers keep their sign ("-5" in the file and
// back); reals round-trip exactly; a date written by another tool reads as a real, seconds since
// 1970-01-01 UTC.
//
// A change that cannot be written (a full disk, a file that cannot be read) still holds for this
// process, is written with the next change, and `synchronize` reports the error meanwhile.
class PlistUserDefaults final : public UserDefaults {
public:
    explicit PlistUserDefaults(std::filesystem::path file);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return file_.path(); }

    [[nodiscard]] base::PropertyValue::Dictionary dictionaryRepresentation() const override;
    std::error_code synchronize() override;

private:
    [[nodiscard]] std::optional<base::PropertyValue> load(std::string_view key) const override;
    void store(std::string_view key, std::optional<base::PropertyValue> value) override;
    std::error_code writePending();

    mutable std::mutex mutex_;
    mutable SharedPlistFile file_;
    // Changes not yet in the file; nullopt removes the key.
    std::map<std::string, std::optional<base::PropertyValue>, std::less<>> pending_;
};

// Where the application keeps its user defaults:
// xdgConfigHome()/app.orvane.Orvane/defaults.plist, ~/.config/app.orvane.Orvane/defaults.plist
// by default.
[[nodiscard]] std::filesystem::path standardUserDefaultsPath();

} // namespace orvane::platform
