#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>

namespace orvane::async {

namespace detail {
class CancellationState;
}

// A cheap, copyable view of a cancellation source. A default token can never be cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    [[nodiscard]] bool isCancellationRequested() const noexcept;
    [[nodiscard]] bool canBeCancelled() const noexcept { return state_ != nullptr; }
    // Throws std::system_error(std::errc::operation_canceled) when cancellation was requested.
    void throwIfCancellationRequested() const;

private:
    friend class CancellationSource;
    friend class CancellationRegistration;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
public:
    CancellationSource();

    [[nodiscard]] CancellationToken token() const { return CancellationToken(state_); }
    // Runs every registered callback once, on this thread, in registration order. Idempotent.
    void requestCancellation() const;
    [[nodiscard]] bool isCancellationRequested() const noexcept;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

// Calls `callback` when the token is cancelled (at once, on this thread, when it already is).
// Once the destructor has returned the callback is not running and never runs; a callback may
// destroy its own registration.
class CancellationRegistration {
public:
    CancellationRegistration(const CancellationToken& token, std::function<void()> callback);
    ~CancellationRegistration();
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

private:
    std::shared_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

// The error that cancelled work ends with.
[[nodiscard]] std::error_code cancellationErrorCode() noexcept;
[[noreturn]] void throwCancellation();
[[nodiscard]] bool isCancellation(const std::exception_ptr& error) noexcept;

} // namespace orvane::async
