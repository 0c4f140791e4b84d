#include "speech/InputAudioDeviceStore.h"

#include <stdexcept>

namespace orvane::speech {

std::shared_ptr<InputAudioDeviceStore> InputAudioDeviceStore::create(std::shared_ptr<platform::AudioDevices> system,
                                                                     std::shared_ptr<platform::UserDefaults> defaults,
                                                                     async::Executor& mainExecutor)
{
    auto store = std::make_shared<InputAudioDeviceStore>(PrivateTag{}, std::move(system), std::move(defaults),
                                                         mainExecutor);
    // Observed only once the store is shared, so that the observer can hold it weakly.
    store->observeDeviceChanges();
    return store;
}

InputAudioDeviceStore::InputAudioDeviceStore(PrivateTag, std::shared_ptr<platform::AudioDevices> system,
                                             std::shared_ptr<platform::UserDefaults> defaults,
                                             async::Executor& mainExecutor)
    : system_(std::move(system)), defaults_(std::move(defaults)), mainExecutor_(mainExecutor)
{
    if (!system_ || !defaults_) throw std::invalid_argument("InputAudioDeviceStore: a collaborator is missing");
    selectedDeviceUID_.set(defaults_->string(selectionDefaultsKey));
    storeSelection();
    devices_.set(inputDevices(*system_));
    if (!selectedDeviceUID_.get()) {
        // First launch: the system's current default input becomes the stored choice.
        selectedDeviceUID_.set(defaultInputDeviceUID(*system_));
        storeSelection();
    }
}

void InputAudioDeviceStore::refreshDevices()
{
    devices_.set(inputDevices(*system_));
}

void InputAudioDeviceStore::selectDevice(std::string uid)
{
    selectedDeviceUID_.set(std::move(uid));
    storeSelection();
}

std::vector<InputAudioDevice> InputAudioDeviceStore::inputDevices(const platform::AudioDevices& system)
{
    return inputDevices(system.devices());
}

std::vector<InputAudioDevice> InputAudioDeviceStore::inputDevices(
    std::vector<platform::AudioDeviceDescription> descriptions)
{
    std::vector<InputAudioDevice> inputs;
    for (auto& device : descriptions) {
        if (device.inputChannelCount < 1 || device.uid.empty()) continue;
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
    // The choice is never changed here, even when the chosen device has gone.
    deviceChanges_ = system_->observeChanges([weakSelf = weak_from_this(), executor = &mainExecutor_] {
        executor->post([weakSelf] {
            if (const auto self = weakSelf.lock()) self->refreshDevices();
        });
    });
}

} // namespace orvane::speech
