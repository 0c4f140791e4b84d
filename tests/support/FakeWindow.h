#pragma once

#include "platform/Window.h"
#include "support/FakeApplicationState.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::testing {

class FakeWindow;

// The keyboard focus among fake windows, as a desktop keeps it: at most one window is key; a
// window that becomes key takes the focus from the one that had it and makes this application
// the active one. Header-only.
class FakeWindowSystem {
public:
    explicit FakeWindowSystem(FakeApplicationState* application = nullptr) : application_(application) {}

    [[nodiscard]] FakeWindow* keyWindow() const noexcept { return keyWindow_; }

    // The user switches to another application: the key window resigns and this application
    // stops being the active one.
    inline void activateOtherApplication();

private:
    friend class FakeWindow;
    FakeApplicationState* application_;
    FakeWindow* keyWindow_ = nullptr;
};

// A window that records what is done to it and tells its observers as a real one would: `close`
// tells will-close, then resign-key when it was key; `show` makes it visible and key.
// Header-only.
class FakeWindow final : public platform::Window {
public:
    // What happened to a window, kept beyond its destruction.
    struct Record {
        platform::WindowDescription description;
        int showCount = 0;
        int closeCount = 0;
        bool isVisible = false;
        bool isDestroyed = false;
    };

    explicit FakeWindow(platform::WindowDescription description, std::shared_ptr<FakeWindowSystem> system = nullptr)
        : record_(std::make_shared<Record>(Record{std::move(description)})), system_(std::move(system))
    {
    }
    ~FakeWindow() override
    {
        record_->isDestroyed = true;
        if (system_ && system_->keyWindow_ == this) system_->keyWindow_ = nullptr;
    }

    [[nodiscard]] std::shared_ptr<const Record> record() const { return record_; }
    [[nodiscard]] bool isVisible() const noexcept { return record_->isVisible; }

    [[nodiscard]] bool isKeyWindow() const override { return isKey_; }

    void show() override
    {
        ++record_->showCount;
        record_->isVisible = true;
        becomeKey();
    }

    void close() override
    {
        ++record_->closeCount;
        notify(willClose_);
        record_->isVisible = false;
        resignKey();
    }

    // The window receives the keyboard focus (the user clicked it).
    void becomeKey()
    {
        if (isKey_) return;
        if (system_) {
            if (system_->keyWindow_) system_->keyWindow_->resignKey();
            system_->keyWindow_ = this;
            if (system_->application_) system_->application_->active = true;
        }
        isKey_ = true;
        notify(didBecomeKey_);
    }

    // The window loses the keyboard focus.
    void resignKey()
    {
        if (!isKey_) return;
        isKey_ = false;
        if (system_ && system_->keyWindow_ == this) system_->keyWindow_ = nullptr;
        notify(didResignKey_);
    }

    [[nodiscard]] async::Subscription observeWillClose(Observer observer) override
    {
        return add(willClose_, std::move(observer));
    }
    [[nodiscard]] async::Subscription observeDidBecomeKey(Observer observer) override
    {
        return add(didBecomeKey_, std::move(observer));
    }
    [[nodiscard]] async::Subscription observeDidResignKey(Observer observer) override
    {
        return add(didResignKey_, std::move(observer));
    }

    [[nodiscard]] std::size_t observerCount() const noexcept
    {
        return willClose_->size() + didBecomeKey_->size() + didResignKey_->size();
    }

private:
    using List = std::vector<std::shared_ptr<Observer>>;

    static async::Subscription add(const std::shared_ptr<List>& list, Observer observer)
    {
        auto entry = std::make_shared<Observer>(std::move(observer));
        list->push_back(entry);
        return async::Subscription([weak = std::weak_ptr<List>(list), entry] {
            if (const auto locked = weak.lock()) std::erase(*locked, entry);
        });
    }

    static void notify(const std::shared_ptr<List>& list)
    {
        // A snapshot: observers may subscribe, unsubscribe or close the window meanwhile.
        const List snapshot = *list;
        for (const auto& observer : snapshot) (*observer)();
    }

    std::shared_ptr<Record> record_;
    std::shared_ptr<FakeWindowSystem> system_;
    bool isKey_ = false;
    std::shared_ptr<List> willClose_ = std::make_shared<List>();
    std::shared_ptr<List> didBecomeKey_ = std::make_shared<List>();
    std::shared_ptr<List> didResignKey_ = std::make_shared<List>();
};

inline void FakeWindowSystem::activateOtherApplication()
{
    if (keyWindow_) keyWindow_->resignKey();
    if (application_) application_->active = false;
}

} // namespace orvane::testing
