#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::async {

// Ends an observation when destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset()
    {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }

private:
    std::function<void()> cancel_;
};

// A published property: a value that tells its observers when it changes (an assignment of an
// equal value is not a change). Main thread only. Observers may subscribe and unsubscribe while
// being notified; one that unsubscribes during a notification is not called afterwards.
template <typename T>
class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    [[nodiscard]] const T& get() const noexcept { return value_; }
    [[nodiscard]] const T& operator*() const noexcept { return value_; }
    [[nodiscard]] const T* operator->() const noexcept { return &value_; }

    void set(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value == value_) return;
        }
        value_ = std::move(value);
        notify();
    }

    // Calls `observer` after every change with the new value.
    [[nodiscard]] Subscription observe(Observer observer)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(observer), true});
        observers_->push_back(entry);
        return Subscription([list = std::weak_ptr<List>(observers_), entry] {
            entry->active = false;
            if (auto locked = list.lock()) std::erase(*locked, entry);
        });
    }

private:
    struct Entry {
        Observer observer;
        bool active;
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    void notify()
    {
        const List snapshot = *observers_;
        for (const auto& entry : snapshot)
            if (entry->active) entry->observer(value_);
    }

    T value_{};
    std::shared_ptr<List> observers_ = std::make_shared<List>();
};

} // namespace orvane::async
