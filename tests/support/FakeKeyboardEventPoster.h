#pragma once

#include "platform/KeyboardEventPoster.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// Keyboard events in memory: records every source made and every event posted, with where it
// was posted. Source and event creation fail when the test says so.
class FakeKeyboardEventPoster final : public platform::KeyboardEventPoster {
public:
    struct Posted {
        // The process posted to; nullopt: the HID event tap.
        std::optional<platform::ProcessIdentifier> process;
        platform::SyntheticKeyboardEvent event;
    };

    // No source can be made.
    bool failsSourceCreation = false;
    // Only this many events can be made (over all sources); nullopt: any number.
    std::optional<std::size_t> eventsThatCanBeCreated;
    // Called at the start of every operation, e.g. to check where it is made.
    std::function<void()> onAccess;
    // Called after each post, with what was posted.
    std::function<void(const Posted&)> onPost;

    [[nodiscard]] std::unique_ptr<platform::KeyboardEventSource> createEventSource(
        platform::EventSourceStateID state) override
    {
        if (onAccess) onAccess();
        sourceStates_.push_back(state);
        if (failsSourceCreation) return nullptr;
        return std::make_unique<Source>(*this);
    }

    void postToProcess(platform::ProcessIdentifier processIdentifier,
                       const platform::SyntheticKeyboardEvent& event) override
    {
        record({processIdentifier, event});
    }

    // The HID event tap is the only location there is.
    void post(platform::EventTapLocation, const platform::SyntheticKeyboardEvent& event) override
    {
        record({std::nullopt, event});
    }

    // The state of every source asked for, in order, whether or not it could be made.
    [[nodiscard]] const std::vector<platform::EventSourceStateID>& sourceStates() const noexcept
    {
        return sourceStates_;
    }
    [[nodiscard]] std::size_t createdEventCount() const noexcept { return createdEvents_; }
    [[nodiscard]] const std::vector<Posted>& posted() const noexcept { return posted_; }

    // The Unicode strings of the posted key-downs, in order, as UTF-16.
    [[nodiscard]] std::vector<std::u16string> typedStrings() const
    {
        std::vector<std::u16string> strings;
        for (const auto& posted : posted_) {
            if (posted.event.isKeyDown) strings.push_back(posted.event.unicodeString);
        }
        return strings;
    }

private:
    class Source final : public platform::KeyboardEventSource {
    public:
        explicit Source(FakeKeyboardEventPoster& poster) : poster_(poster) {}

        void setUserData(std::int64_t userData) override
        {
            if (poster_.onAccess) poster_.onAccess();
            userData_ = userData;
        }
        [[nodiscard]] std::int64_t userData() const override { return userData_; }

        [[nodiscard]] std::optional<platform::SyntheticKeyboardEvent> createKeyboardEvent(std::uint16_t keyCode,
                                                                                        bool isKeyDown) override
        {
            if (poster_.onAccess) poster_.onAccess();
            if (poster_.eventsThatCanBeCreated && poster_.createdEvents_ >= *poster_.eventsThatCanBeCreated)
                return std::nullopt;
            ++poster_.createdEvents_;
            platform::SyntheticKeyboardEvent event;
            event.keyCode = keyCode;
            event.isKeyDown = isKeyDown;
            event.sourceUserData = userData_;
            return event;
        }

    private:
        FakeKeyboardEventPoster& poster_;
        std::int64_t userData_ = 0;
    };

    void record(Posted posted)
    {
        if (onAccess) onAccess();
        posted_.push_back(std::move(posted));
        if (onPost) onPost(posted_.back());
    }

    std::vector<platform::EventSourceStateID> sourceStates_;
    std::size_t createdEvents_ = 0;
    std::vector<Posted> posted_;
};

} // namespace orvane::testing
