/*
 * Keeps the filler settings in memory as published values and mirrors each edit into the
 * user-defaults store. The switch and the word list are saved together by save after every change.
 * The judge choice, server address and model name are written key by key, then reread whole from
 * the store, and then the judge is asked for its status again.
 */
#include "filler/FillerRemovalSettingsStore.h"

#include "base/Unicode.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalTextProcessor.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane::filler {

namespace {

using Storage = UserDefaultsFillerRemovalConfigurationProvider;

// Throws for a missing store and otherwise passes the same pointer through, so the check can sit
// inside the member initializer list.
const std::shared_ptr<platform::UserDefaults>& required(const std::shared_ptr<platform::UserDefaults>& defaults)
{
    if (!defaults) throw std::invalid_argument("FillerRemovalSettingsStore: no user-defaults store");
    return defaults;
}

// Returns the judge itself so its status can be read in the initializer list, and throws first
// when there is none.
const ContextualFillerJudging& required(const std::shared_ptr<const ContextualFillerJudging>& judge)
{
    if (!judge) throw std::invalid_argument("FillerRemovalSettingsStore: no contextual judge");
    return *judge;
}

} // namespace

// The initializers run in member declaration order, so contextualJudge_ already holds the judge
// when assistantStatus_ reads it. By then `judge` has been moved from, which is why the member is
// the one passed to required.
FillerRemovalSettingsStore::FillerRemovalSettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                                                       std::shared_ptr<const ContextualFillerJudging> judge,
                                                       EndpointValidator isValidEndpoint)
    : defaults_(required(defaults)),
      contextualJudge_(std::move(judge)),
      isValidEndpoint_(std::move(isValidEndpoint)),
      assistantStatus_(required(contextualJudge_).assistantStatus()),
      judgeSettings_(ContextualFillerJudgeSettings::load(*defaults_))
{
    // This check is in the body, so a missing store or judge is reported before a missing
    // validator.
    if (!isValidEndpoint_) throw std::invalid_argument("FillerRemovalSettingsStore: no address validator");
    auto configuration = Storage::load(*defaults_);
    isEnabled_.set(configuration.isEnabled);
    entries_.set(std::move(configuration.entries));
}

async::Subscription FillerRemovalSettingsStore::observeIsEnabled(std::function<void(const bool&)> observer)
{
    return isEnabled_.observe(std::move(observer));
}

async::Subscription FillerRemovalSettingsStore::observeEntries(
    std::function<void(const std::vector<FillerEntry>&)> observer)
{
    return entries_.observe(std::move(observer));
}

async::Subscription FillerRemovalSettingsStore::observeAssistantStatus(
    std::function<void(const FillerAssistantStatus&)> observer)
{
    return assistantStatus_.observe(std::move(observer));
}

async::Subscription FillerRemovalSettingsStore::observeJudgeSettings(
    std::function<void(const ContextualFillerJudgeSettings&)> observer)
{
    return judgeSettings_.observe(std::move(observer));
}

void FillerRemovalSettingsStore::setIsEnabled(bool isEnabled)
{
    isEnabled_.set(isEnabled);
    save();
}

void FillerRemovalSettingsStore::setEntries(std::vector<FillerEntry> entries)
{
    entries_.set(std::move(entries));
    save();
}

void FillerRemovalSettingsStore::addEntry(std::string_view text, FillerRemovalMode mode)
{
    if (!base::isValidUtf8(text)) return;
    const std::string trimmed(base::trimmingWhitespaceAndNewlines(text));
    if (trimmed.empty()) return;

    // Matching uses the normalized text, but the stored entry keeps the trimmed spelling as typed.
    // Adding « エー » to a list holding «えー» drops «えー» and appends «エー».
    const std::string word = FillerRemovalTextProcessor::normalizedText(trimmed);
    std::vector<FillerEntry> entries = entries_.get();
    std::erase_if(entries, [&](const FillerEntry& entry) {
        return FillerRemovalTextProcessor::normalizedText(entry.text) == word;
    });
    // Saving here as well means observers and the store first see the list without the old
    // spelling, and then, after the next call, with the new entry at the end. A replaced word
    // therefore moves to the end of the list.
    setEntries(entries);

    entries.push_back({base::Uuid::random(), trimmed, mode});
    setEntries(std::move(entries));
}

void FillerRemovalSettingsStore::removeEntry(const base::Uuid& id)
{
    std::vector<FillerEntry> entries = entries_.get();
    // Saves even when no entry has the id.
    std::erase_if(entries, [&](const FillerEntry& entry) { return entry.id == id; });
    setEntries(std::move(entries));
}

void FillerRemovalSettingsStore::updateMode(const base::Uuid& id, FillerRemovalMode mode)
{
    std::vector<FillerEntry> entries = entries_.get();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const FillerEntry& e) { return e.id == id; });
    // An unknown id returns before anything is saved or published.
    if (found == entries.end()) return;
    found->mode = mode;
    setEntries(std::move(entries));
}

void FillerRemovalSettingsStore::resetEntries()
{
    setEntries(FillerRemovalDefaults::entries());
}

void FillerRemovalSettingsStore::refreshAssistantStatus()
{
    assistantStatus_.set(contextualJudge_->assistantStatus());
}

void FillerRemovalSettingsStore::setJudge(ContextualFillerJudgeKind judge)
{
    // The settings are reread from the store rather than edited in memory, so the published value
    // is what load makes of the stored keys.
    ContextualFillerJudgeSettings::saveJudge(judge, *defaults_);
    judgeSettings_.set(ContextualFillerJudgeSettings::load(*defaults_));
    refreshAssistantStatus();
}

bool FillerRemovalSettingsStore::setLanguageModelEndpoint(std::string_view endpoint)
{
    if (!base::isValidUtf8(endpoint)) return false;
    const std::string_view trimmed = base::trimmingWhitespaceAndNewlines(endpoint);
    // An empty address skips the validator, so clearing the address is never refused once the text
    // is valid UTF-8.
    if (!trimmed.empty() && !isValidEndpoint_(trimmed)) return false;
    // Without a stored choice an address means the server: one entered with the built-in judge
    // in use must not switch judges.
    if (!defaults_->object(ContextualFillerJudgeSettings::judgeKey))
        ContextualFillerJudgeSettings::saveJudge(judgeSettings_.get().judge, *defaults_);
    ContextualFillerJudgeSettings::saveEndpoint(trimmed, *defaults_);
    judgeSettings_.set(ContextualFillerJudgeSettings::load(*defaults_));
    refreshAssistantStatus();
    return true;
}

void FillerRemovalSettingsStore::setLanguageModelName(std::string_view model)
{
    // Invalid text is dropped without any sign to the caller, unlike the address. A trimmed name
    // is stored without further checks.
    if (!base::isValidUtf8(model)) return;
    ContextualFillerJudgeSettings::saveModel(base::trimmingWhitespaceAndNewlines(model), *defaults_);
    judgeSettings_.set(ContextualFillerJudgeSettings::load(*defaults_));
    refreshAssistantStatus();
}

void FillerRemovalSettingsStore::save()
{
    // Writes both the switch and the whole list from the published values, whichever of the two
    // changed.
    Storage::save(isEnabled_.get(), entries_.get(), *defaults_);
}

} // namespace orvane::filler
