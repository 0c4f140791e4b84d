#pragma once

#include "platform/AudioDevices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// The machine's audio devices as the test sets them; `announceChange` calls the observers as
// the system would on its own thread.
class FakeAudioDevices final : public platform::AudioDevices {
public:
    std::vector<platform::AudioDeviceDescription> list;
    std::optional<std::string> defaultInput;
    // False: the system gives no answer (a sound server that is not running, or frozen).
    bool answers = true;
    // Told of every question ("devices", "defaultInputDeviceUID") on the asking thread before it
    // is answered: tests see where questions are asked, and may change what the answer finds.
    std::function<void(const std::string& question)> onQuestion;

    [[nodiscard]] std::optional<std::vector<platform::AudioDeviceDescription>> devices() const override
    {
        if (onQuestion) onQuestion("devices");
        if (!answers) return std::nullopt;
        return list;
    }
    [[nodiscard]] std::optional<std::string> defaultInputDeviceUID() const override
    {
        if (onQuestion) onQuestion("defaultInputDeviceUID");
        return answers ? defaultInput : std::nullopt;
    }

    [[nodiscard]] async::Subscription observeChanges(std::function<void()> handler) override
    {
        auto observer = std::make_shared<std::function<void()>>(std::move(handler));
        observers_->push_back(observer);
        return async::Subscription([observers = observers_, observer] { std::erase(*observers, observer); });
    }

    void announceChange() const
    {
        const auto observers = *observers_;
        for (const auto& observer : observers) (*observer)();
    }

    [[nodiscard]] std::size_t observerCount() const noexcept { return observers_->size(); }

private:
    std::shared_ptr<std::vector<std::shared_ptr<std::function<void()>>>> observers_ =
        std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
};

} // namespace orvane::testing
