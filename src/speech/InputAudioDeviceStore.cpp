/*
 * Keeps the list of input devices and the user's chosen device UID, and stores that choice in the
 * user defaults. A background executor reads the list, and the main executor applies the result. A
 * request counter makes a listing that has gone stale start again, and a shared flag merges a
 * burst of device-change notices into a single refresh. Instances are made only through create,
 * because the observer and the listing task hold the store weakly.
 */
#include "speech/InputAudioDeviceStore.h"

#include "async/Background.h"
#include "async/Spawn.h"

#include <stdexcept>
#include <utility>

namespace orvane::speech {

std::shared_ptr<InputAudioDeviceStore> InputAudioDeviceStore::create(std::shared_ptr<platform::AudioDevices> system,
                                                                     std::shared_ptr<platform::UserDefaults> defaults,
                                                                     async::Executor& mainExecutor,
                                                                     async::Executor& background)
{
    // The private tag lets make_shared call the public constructor while keeping construction to
    // this function.
    auto store = std::make_shared<InputAudioDeviceStore>(PrivateTag{}, std::move(system), std::move(defaults),
                                                         mainExecutor, background);
    // Only once the store is shared, so that the observer and the list can hold it weakly.
    store->observeDeviceChanges();
    store->refreshDevices();
    return store;
}

InputAudioDeviceStore::InputAudioDeviceStore(PrivateTag, std::shared_ptr<platform::AudioDevices> system,
                                             std::shared_ptr<platform::UserDefaults> defaults,
                                             async::Executor& mainExecutor, async::Executor& background)
    : system_(std::move(system)), defaults_(std::move(defaults)), mainExecutor_(mainExecutor), background_(background)
{
    // Both collaborators are used for the store's whole life, so a null one is rejected at
    // construction.
    if (!system_ || !defaults_) throw std::invalid_argument("InputAudioDeviceStore: a collaborator is missing");
    selectedDeviceUID_.set(defaults_->string(selectionDefaultsKey));
    // Writes the stored choice back, or removes the key when there was none.
    storeSelection();
    // The system default input is adopted only when no choice was stored.
    adoptsDefaultInput_ = !selectedDeviceUID_.get();
}

void InputAudioDeviceStore::refreshDevices()
{
    // Only one listing runs at a time. For example, if two refreshes arrive during listing 1, the
    // counter reaches 3 and listing 1 starts exactly one more listing, for request 3.
    ++latestRequest_;
    if (!isListing_) startListing();
}

void InputAudioDeviceStore::selectDevice(std::string uid)
{
    // An explicit choice stops a listing still in flight from replacing it with the system
    // default.
    adoptsDefaultInput_ = false;
    selectedDeviceUID_.set(std::move(uid));
    storeSelection();
}

std::vector<InputAudioDevice> InputAudioDeviceStore::inputDevices(const platform::AudioDevices& system)
{
    auto descriptions = system.devices();
    // A device query that fails gives an empty list.
    if (!descriptions) return {};
    return inputDevices(std::move(*descriptions));
}

std::vector<InputAudioDevice> InputAudioDeviceStore::inputDevices(
    std::vector<platform::AudioDeviceDescription> descriptions)
{
    std::vector<InputAudioDevice> inputs;
    for (auto& device : descriptions) {
        // Devices without input channels, or without a UID to store, are never offered.
        if (device.inputChannelCount < 1 || device.uid.empty()) continue;
        // A missing or empty name falls back to the UID, so every entry shows something.
        std::string name = device.name && !device.name->empty() ? std::move(*device.name) : device.uid;
        inputs.push_back({device.objectID, std::move(device.uid), std::move(name)});
    }
    return inputs;
}

std::optional<std::uint32_t> InputAudioDeviceStore::deviceObjectID(const platform::AudioDevices& system,
                                                                   std::string_view uid)
{
    for (const auto& device : inputDevices(system))
        if (device.uid == uid) return device.objectID;
    return std::nullopt;
}

std::optional<std::string> InputAudioDeviceStore::defaultInputDeviceUID(const platform::AudioDevices& system)
{
    auto uid = system.defaultInputDeviceUID();
    // An empty UID counts as no default, so it never becomes the stored choice.
    if (uid && uid->empty()) return std::nullopt;
    return uid;
}

void InputAudioDeviceStore::storeSelection()
{
    if (const auto& uid = selectedDeviceUID_.get())
        defaults_->set(selectionDefaultsKey, *uid);
    else
        defaults_->remove(selectionDefaultsKey);
}

void InputAudioDeviceStore::observeDeviceChanges()
{
    // The choice is never changed here, even when the chosen device has gone. The adapter's
    // thread only takes note of the first change of a burst; the list follows on the main
    // executor once the burst has had its time.
    deviceChanges_ = system_->observeChanges(
        [weakSelf = weak_from_this(), executor = &mainExecutor_, pending = changePending_] {
            // Only the first notice of a burst schedules a refresh; the rest find the flag already
            // set.
            if (pending->exchange(true)) return;
            executor->postDelayed(deviceChangeCoalescingWindow, [weakSelf, pending] {
                // The flag is cleared before refreshing, so a change arriving during the refresh
                // schedules a new one.
                pending->store(false);
                if (const auto self = weakSelf.lock()) self->refreshDevices();
            });
        });
}

void InputAudioDeviceStore::startListing()
{
    isListing_ = true;
    // The task receives the current request number and the adopt flag as they are at this moment,
    // and holds the store only weakly.
    async::spawn(mainExecutor_, list(weak_from_this(), latestRequest_, system_, background_, adoptsDefaultInput_));
}

async::Task<void> InputAudioDeviceStore::list(std::weak_ptr<InputAudioDeviceStore> weakSelf, std::uint64_t request,
                                              std::shared_ptr<platform::AudioDevices> system,
                                              async::Executor& background, bool withDefaultInput)
{
    // The system object is captured by shared pointer, so it stays alive for the background work
    // even if the store goes away.
    auto asking = async::runInBackground(background, [system, withDefaultInput] {
        Listing listing{inputDevices(*system), std::nullopt};
        if (withDefaultInput) listing.defaultInputDeviceUID = defaultInputDeviceUID(*system);
        return listing;
    });
    Listing listing = co_await std::move(asking);
    // A store destroyed during the listing drops the result.
    const auto self = weakSelf.lock();
    if (!self) co_return;
    // Cleared before a possible restart, which sets it again.
    self->isListing_ = false;
    if (request != self->latestRequest_) {
        // Asked for again while this list was read: the system may have changed since.
        self->startListing();
        co_return;
    }
    self->devices_.set(std::move(listing.devices));
    // The adopt flag is checked again here, since a selectDevice call during the listing clears it
    // and wins.
    if (self->adoptsDefaultInput_ && listing.defaultInputDeviceUID) {
        // First launch: the system's current default input becomes the stored choice.
        self->adoptsDefaultInput_ = false;
        self->selectedDeviceUID_.set(std::move(listing.defaultInputDeviceUID));
        self->storeSelection();
    }
}

} // namespace orvane::speech
