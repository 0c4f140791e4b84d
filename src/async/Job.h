#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvane::async {

// A move-only `void()` callable: what executors queue. Unlike std::function it accepts
// move-only captures (tasks, promises, unique_ptrs).
class Job {
public:
    Job() = default;

    template <typename F>
        requires(!std::same_as<std::decay_t<F>, Job> && std::invocable<std::decay_t<F>&>)
    Job(F&& f) // NOLINT(google-explicit-constructor): jobs are written as lambdas at call sites
        : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f)))
    {
    }

    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept = default;

    void operator()() { impl_->run(); }
    explicit operator bool() const noexcept { return impl_ != nullptr; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Impl final : Base {
        explicit Impl(F&& f) : fn(std::move(f)) {}
        explicit Impl(const F& f) : fn(f) {}
        void run() override { fn(); }
        F fn;
    };
    std::unique_ptr<Base> impl_;
};

} // namespace orvane::async
