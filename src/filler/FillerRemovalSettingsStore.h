#pragma once

#include "async/Published.h"
#include "base/Uuid.h"
#include "filler/ContextualFillerJudging.h"
#include "filler/FillerAssistantStatus.h"
#include "filler/FillerEntry.h"
#include "filler/FillerRemovalMode.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane::filler {

// The filler settings as the settings view shows and edits them: the switch and the word list,
// published, every change written to the user-defaults store at once (both keys, see
// UserDefaultsFillerRemovalConfigurationProvider), and whether contextual judging can run here.
// The remover reads the stored values afresh for every text, so a change holds from the next
// dictation on.
//
// Main thread only.
class FillerRemovalSettingsStore {
public:
    // Loads the switch and the list from `defaults` and asks `judge` for its status.
    FillerRemovalSettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                               std::shared_ptr<const ContextualFillerJudging> judge);
    FillerRemovalSettingsStore(const FillerRemovalSettingsStore&) = delete;
    FillerRemovalSettingsStore& operator=(const FillerRemovalSettingsStore&) = delete;

    [[nodiscard]] bool isEnabled() const noexcept { return isEnabled_.get(); }
    [[nodiscard]] const std::vector<FillerEntry>& entries() const noexcept { return entries_.get(); }
    [[nodiscard]] FillerAssistantStatus assistantStatus() const noexcept { return assistantStatus_.get(); }

    // Observers are called after every change with the new value.
    [[nodiscard]] async::Subscription observeIsEnabled(std::function<void(const bool&)> observer);
    [[nodiscard]] async::Subscription observeEntries(std::function<void(const std::vector<FillerEntry>&)> observer);
    [[nodiscard]] async::Subscription observeAssistantStatus(std::function<void(const FillerAssistantStatus&)> observer);

    // Each setter saves the switch and the list, also when the value did not change.
    void setIsEnabled(bool isEnabled);
    void setEntries(std::vector<FillerEntry> entries);

    // Appends an entry with a new random id for `text` without its surrounding white space and
    // line breaks, after taking out every entry of the same word (equal normalized text, so
    // «エー» replaces «えー»). Text that is empty once trimmed, or not valid UTF-8, changes nothing.
    void addEntry(std::string_view text, FillerRemovalMode mode);
    // Takes out every entry with `id` and saves.
    void removeEntry(const base::Uuid& id);
    // Sets the mode of the first entry with `id` and saves; nothing happens when there is none.
    void updateMode(const base::Uuid& id, FillerRemovalMode mode);
    // Puts the built-in list back (and saves); the switch stays as it is.
    void resetEntries();
    // Asks the judge again; the settings view does so each time it is shown.
    void refreshAssistantStatus();

private:
    void save();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<const ContextualFillerJudging> contextualJudge_;
    async::Published<bool> isEnabled_;
    async::Published<std::vector<FillerEntry>> entries_;
    async::Published<FillerAssistantStatus> assistantStatus_;
};

} // namespace orvane::filler
