/*
 * Keeps user defaults in a shared property-list file plus an in-memory map of changes not yet
 * written. Reads overlay that map on the file's freshly refreshed contents; `store` records a
 * change and tries to write at once; `synchronize` retries the pending writes and rereads the
 * file. One mutex guards both the map and the file, so every public call sees them consistent.
 */
#include "platform/posix/PlistUserDefaults.h"

#include "platform/BundleIdentifier.h"
#include "platform/xdg/XdgDirectories.h"

namespace orvane::platform {

PlistUserDefaults::PlistUserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

base::PropertyValue::Dictionary PlistUserDefaults::dictionaryRepresentation() const
{
    const std::lock_guard lock(mutex_);
    // A file that cannot be read leaves the contents last read: the best knowledge there is.
    file_.refresh();
    base::PropertyValue::Dictionary values = file_.contents();
    // Pending changes win over the file; a pending nullopt hides a key the file still has.
    for (const auto& [key, value] : pending_) {
        if (value) {
            values.insert_or_assign(key, *value);
        } else {
            values.erase(key);
        }
    }
    return values;
}

std::error_code PlistUserDefaults::synchronize()
{
    const std::lock_guard lock(mutex_);
    if (const auto error = writePending()) return error;
    return file_.refresh();
}

std::optional<base::PropertyValue> PlistUserDefaults::load(std::string_view key) const
{
    const std::lock_guard lock(mutex_);
    // A pending removal returns its nullopt here without reading the file.
    if (const auto change = pending_.find(key); change != pending_.end()) return change->second;
    file_.refresh();
    const auto& contents = file_.contents();
    if (const auto found = contents.find(key); found != contents.end()) return found->second;
    return std::nullopt;
}

void PlistUserDefaults::store(std::string_view key, std::optional<base::PropertyValue> value)
{
    const std::lock_guard lock(mutex_);
    pending_.insert_or_assign(std::string(key), std::move(value));
    // A failure leaves the change pending; synchronize() reports it.
    writePending();
}

std::error_code PlistUserDefaults::writePending()
{
    if (pending_.empty()) return {};
    // The changes are applied to the values `update` passes in, not to a copy held here, so keys
    // written by others are kept.
    const auto error = file_.update([this](base::PropertyValue::Dictionary& values) {
        for (const auto& [key, value] : pending_) {
            if (value) {
                values.insert_or_assign(key, *value);
            } else if (const auto found = values.find(key); found != values.end()) {
                values.erase(found);
            }
        }
    });
    // Pending changes are dropped only once written; on an error they stay for the next write.
    if (!error) pending_.clear();
    return error;
}

std::filesystem::path standardUserDefaultsPath()
{
    return xdgConfigHome() / bundleIdentifier / "defaults.plist";
}

} // namespace orvane::platform
