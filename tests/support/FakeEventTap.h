#pragma once

#include "platform/EventTap.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace orvane::testing {

// Event taps in memory. At most one tap is current (the last one created and not yet
// destroyed); `deliver` sends an event through it as the system would. Header-only.
class FakeEventTapFactory final : public platform::EventTapFactory {
public:
    // The next createEventTap calls fail, as without the permission to watch the keyboard.
    bool failsCreation = false;

    [[nodiscard]] std::unique_ptr<platform::EventTap> createEventTap(const platform::EventTapOptions& options,
                                                                     platform::EventTapCallback callback) override
    {
        if (failsCreation) return nullptr;
        ++createdCount_;
        auto state = std::make_shared<State>();
        state->options = options;
        state->callback = std::make_shared<platform::EventTapCallback>(std::move(callback));
        current_ = state;
        return std::make_unique<Tap>(std::move(state));
    }

    // Sends an event through the current tap: returns what reaches the applications (nullopt
    // when the tap withheld it). Without an enabled tap the event passes untouched.
    std::optional<platform::KeyboardEvent> deliver(const platform::KeyboardEvent& event)
    {
        const auto state = current_.lock();
        if (!state || !state->enabled) return event;
        // A copy keeps the callback alive should it destroy its own tap.
        const auto callback = state->callback;
        return (*callback)(event);
    }

    // The system switches the current tap off and tells its callback with `reason`
    // (tapDisabledByTimeout or tapDisabledByUserInput).
    void disableCurrentTap(platform::KeyboardEventType reason)
    {
        const auto state = current_.lock();
        if (!state) return;
        state->enabled = false;
        const auto callback = state->callback;
        (*callback)(platform::KeyboardEvent{reason, 0, 0, false, 0});
    }

    [[nodiscard]] bool hasTap() const { return !current_.expired(); }
    [[nodiscard]] bool isTapEnabled() const
    {
        const auto state = current_.lock();
        return state && state->enabled;
    }
    // The options of the current tap; nullopt without one.
    [[nodiscard]] std::optional<platform::EventTapOptions> currentOptions() const
    {
        const auto state = current_.lock();
        return state ? std::optional(state->options) : std::nullopt;
    }
    [[nodiscard]] std::size_t createdCount() const { return createdCount_; }

private:
    struct State {
        platform::EventTapOptions options;
        std::shared_ptr<platform::EventTapCallback> callback;
        bool enabled = false;
    };

    class Tap final : public platform::EventTap {
    public:
        explicit Tap(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void setEnabled(bool enabled) override { state_->enabled = enabled; }

    private:
        std::shared_ptr<State> state_;
    };

    std::weak_ptr<State> current_;
    std::size_t createdCount_ = 0;
};

} // namespace orvane::testing
