/*
 * Supplies a keyboard event source that keeps only a user data value, and the error category that
 * gives KeyboardEventError's codes their names for std::error_code.
 */
#include "platform/KeyboardEventPoster.h"

#include "async/ErrorCategory.h"

namespace orvane::platform {

namespace {

class PlainSource final : public KeyboardEventSource {
public:
    void setUserData(std::int64_t userData) override { userData_ = userData; }
    [[nodiscard]] std::int64_t userData() const override { return userData_; }

    [[nodiscard]] std::optional<SyntheticKeyboardEvent> createKeyboardEvent(std::uint16_t keyCode, bool isKeyDown) override
    {
        // The user data is copied into the event at creation, so events made before a later
        // setUserData keep the old value; the flags are left empty.
        return SyntheticKeyboardEvent{keyCode, isKeyDown, {}, std::nullopt, userData_};
    }

private:
    std::int64_t userData_ = 0;
};

} // namespace

std::unique_ptr<KeyboardEventSource> makePlainKeyboardEventSource()
{
    return std::make_unique<PlainSource>();
}

const std::error_category& keyboardEventErrorCategory() noexcept
{
    // A function-local static is built once, even with concurrent first calls, so every error_code
    // made from KeyboardEventError refers to this one category.
    static const async::EnumErrorCategory<KeyboardEventError, 2> category(
        "KeyboardEventError", {"targetChanged", "deliveryFailed"});
    return category;
}

} // namespace orvane::platform
