#pragma once

#include "platform/InputMethodSwitch.h"

#include <functional>
#include <memory>

namespace orvane::testing {

// An input method in memory that composes unless told otherwise: a hold switches it to direct
// input, its end switches it back.
class FakeInputMethodSwitch final : public platform::InputMethodSwitch {
public:
    // Whether the input method composes (false: keys already pass, no hold is given).
    bool composes = true;
    // Called when a hold is taken and when it ends.
    std::function<void()> onSwitch;

    [[nodiscard]] std::unique_ptr<platform::DirectInputHold> holdDirectInput() override
    {
        if (!composes) return nullptr;
        return std::make_unique<Hold>(*this);
    }

    [[nodiscard]] bool isDirect() const noexcept { return direct_; }
    [[nodiscard]] int holdCount() const noexcept { return holds_; }

private:
    class Hold final : public platform::DirectInputHold {
    public:
        explicit Hold(FakeInputMethodSwitch& owner) : owner_(owner) { owner_.set(true); }
        ~Hold() override { owner_.set(false); }

    private:
        FakeInputMethodSwitch& owner_;
    };

    void set(bool direct)
    {
        direct_ = direct;
        if (direct) ++holds_;
        if (onSwitch) onSwitch();
    }

    bool direct_ = false;
    int holds_ = 0;
};

} // namespace orvane::testing
