#pragma once

#include "async/Cancellation.h"
#include "async/Promise.h"
#include "platform/KeyboardEventPoster.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane::testing {

// Keyboard events in memory: records every source made and every event posted, with where it
// was posted. Source and event creation fail when the test says so. Posts are delivered at once
// unless the test holds them back (as a desktop holds keys back while the user holds a modifier)
// or answers them otherwise.
class FakeKeyboardEventPoster final : public platform::KeyboardEventPoster {
public:
    struct Posted {
        // The process posted to; nullopt: the HID event tap.
        std::optional<platform::ProcessIdentifier> process;
        platform::SyntheticKeyboardEvent event;
        // The window the events were bound to.
        std::optional<std::int64_t> window;
    };

    // No source can be made.
    bool failsSourceCreation = false;
    // Only this many events can be made (over all sources); nullopt: any number.
    std::optional<std::size_t> eventsThatCanBeCreated;
    // Called at the start of every operation, e.g. to check where it is made.
    std::function<void()> onAccess;
    // Called after each post, with what was posted.
    std::function<void(const Posted&)> onPost;
    // While true, posts wait for `deliverHeld`; a post whose caller is cancelled meanwhile is
    // withdrawn.
    bool holdsDeliveries = false;
    // How each post (its events, in order) ends; delivered when empty.
    std::function<platform::KeyboardEventDelivery(const std::vector<platform::SyntheticKeyboardEvent>&)> answer;

    [[nodiscard]] std::unique_ptr<platform::KeyboardEventSource> createEventSource(
        platform::EventSourceStateID state) override
    {
        if (onAccess) onAccess();
        sourceStates_.push_back(state);
        if (failsSourceCreation) return nullptr;
        return std::make_unique<Source>(*this);
    }

    async::Task<platform::KeyboardEventDelivery> postToProcess(platform::KeyboardEventTarget target,
                                                               std::vector<platform::SyntheticKeyboardEvent> events) override
    {
        for (const auto& event : events) record({target.processIdentifier, event, target.windowNumber});
        return deliver(std::move(events));
    }

    // The HID event tap is the only location there is.
    async::Task<platform::KeyboardEventDelivery> post(platform::EventTapLocation,
                                                      std::vector<platform::SyntheticKeyboardEvent> events) override
    {
        for (const auto& event : events) record({std::nullopt, event, std::nullopt});
        return deliver(std::move(events));
    }

    async::Task<platform::KeyboardEventDelivery> postPaste(platform::PasteShortcut shortcut) override
    {
        record({std::nullopt, shortcut.keyDown, std::nullopt});
        record({std::nullopt, shortcut.keyUp, std::nullopt});
        pastes_.push_back(shortcut);
        return deliver({shortcut.keyDown, shortcut.keyUp});
    }

    // The windows here handle every event the moment it is posted.
    async::Task<void> whenHandled() override { co_return; }

    // Delivers the posts held back so far.
    void deliverHeld()
    {
        for (const auto& held : std::exchange(held_, {})) held.resolve();
    }
    [[nodiscard]] std::size_t heldCount() const noexcept { return held_.size(); }
    // Posts whose callers were cancelled while they were held back.
    [[nodiscard]] std::size_t withdrawnCount() const noexcept { return withdrawn_; }
    // Every paste shortcut posted, in order.
    [[nodiscard]] const std::vector<platform::PasteShortcut>& pastes() const noexcept { return pastes_; }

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

    async::Task<platform::KeyboardEventDelivery> deliver(std::vector<platform::SyntheticKeyboardEvent> events)
    {
        if (holdsDeliveries) {
            const async::Promise<void> delivered;
            held_.push_back(delivered);
            const async::TaskContext& context = co_await async::currentContext();
            const async::CancellationRegistration withdrawal(context.token, [this, delivered] {
                if (delivered.reject(std::make_exception_ptr(std::system_error(async::cancellationErrorCode()))))
                    ++withdrawn_;
            });
            co_await delivered.value();
        }
        co_return answer ? answer(events) : platform::KeyboardEventDelivery{};
    }

    void record(Posted posted)
    {
        if (onAccess) onAccess();
        posted_.push_back(std::move(posted));
        if (onPost) onPost(posted_.back());
    }

    std::vector<platform::EventSourceStateID> sourceStates_;
    std::size_t createdEvents_ = 0;
    std::vector<Posted> posted_;
    std::vector<async::Promise<void>> held_;
    std::size_t withdrawn_ = 0;
    std::vector<platform::PasteShortcut> pastes_;
};

} // namespace orvane::testing
