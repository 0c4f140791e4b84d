#pragma once

#include "async/Published.h"
#include "base/Uuid.h"
#include "filler/ContextualFillerJudgeSettings.h"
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
// UserDefaultsFillerRemovalConfigurationProvider); the contextual judge chosen and the
// language-model server it may ask (ContextualFillerJudgeSettings); and whether contextual
// judging can run here. The remover reads the stored values afresh for every text, so a change
// holds from the next dictation on.
//
// Main thread only.
class FillerRemovalSettingsStore {
public:
    // Whether an address can be a language-model server's.
    using EndpointValidator = std::function<bool(std::string_view)>;

    // Loads the settings from `defaults` and asks `judge`, the judge the remover uses (it follows
    // the stored choice), for its status.
    FillerRemovalSettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                               std::shared_ptr<const ContextualFillerJudging> judge,
                               EndpointValidator isValidEndpoint);
    FillerRemovalSettingsStore(const FillerRemovalSettingsStore&) = delete;
    FillerRemovalSettingsStore& operator=(const FillerRemovalSettingsStore&) = delete;

    [[nodiscard]] bool isEnabled() const noexcept { return isEnabled_.get(); }
    [[nodiscard]] const std::vector<FillerEntry>& entries() const noexcept { return entries_.get(); }
    [[nodiscard]] FillerAssistantStatus assistantStatus() const noexcept { return assistantStatus_.get(); }
    [[nodiscard]] const ContextualFillerJudgeSettings& judgeSettings() const noexcept { return judgeSettings_.get(); }

    // Observers are called after every change with the new value.
    [[nodiscard]] async::Subscription observeIsEnabled(std::function<void(const bool&)> observer);
    [[nodiscard]] async::Subscription observeEntries(std::function<void(const std::vector<FillerEntry>&)> observer);
    [[nodiscard]] async::Subscription observeAssistantStatus(std::function<void(const FillerAssistantStatus&)> observer);
    [[nodiscard]] async::Subscription observeJudgeSettings(
        std::function<void(const ContextualFillerJudgeSettings&)> observer);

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
    // Asks the judge again; the settings view does so each time it is shown, and while it is shown.
    void refreshAssistantStatus();

    // Each stores its value at once and asks the judge again. The address and the model are
    // taken without their surrounding white space; an empty one removes the key (no server; the
    // server's first model).
    void setJudge(ContextualFillerJudgeKind judge);
    // False, and nothing stored, for an address that cannot be a server's.
    bool setLanguageModelEndpoint(std::string_view endpoint);
    void setLanguageModelName(std::string_view model);

private:
    void save();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<const ContextualFillerJudging> contextualJudge_;
    EndpointValidator isValidEndpoint_;
    async::Published<bool> isEnabled_;
    async::Published<std::vector<FillerEntry>> entries_;
    async::Published<FillerAssistantStatus> assistantStatus_;
    async::Published<ContextualFillerJudgeSettings> judgeSettings_;
};

} // namespace orvane::filler
