#pragma once

#include "async/Published.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::base {

// Callbacks registered for as long as their subscriptions live, called in the order they were
// added. A callback may add or remove callbacks, itself included, while it is being called: one
// removed meanwhile is not called any more, one added meanwhile waits for the next notification.
// Single-threaded. Header-only.
template <typename... Args>
class ListenerList {
public:
    using Listener = std::function<void(Args...)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    [[nodiscard]] async::Subscription add(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        entries_->push_back(entry);
        return async::Subscription([list = std::weak_ptr<List>(entries_), entry] {
            entry->active = false;
            if (const auto locked = list.lock()) std::erase(*locked, entry);
        });
    }

    void notify(Args... args) const
    {
        const List snapshot = *entries_;
        for (const auto& entry : snapshot) {
            if (entry->active) entry->listener(args...);
        }
    }

    [[nodiscard]] bool empty() const { return entries_->empty(); }

private:
    struct Entry {
        Listener listener;
        bool active;
    };
    using List = std::vector<std::shared_ptr<Entry>>;
    std::shared_ptr<List> entries_ = std::make_shared<List>();
};

} // namespace orvane::base
