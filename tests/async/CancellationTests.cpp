/*
 * Checks the cancellation source, token and registration. On the first request, callbacks fire
 * once each, in the order they were registered. A registration made after cancellation fires
 * straight away, and a destroyed registration never fires. Destroying a registration also waits
 * for its callback if another thread is running it.
 */
#include "async/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace orvane::async;

TEST(Cancellation, CallbacksRunOnceInOrderAndAtOnceWhenAlreadyCancelled)
{
    CancellationSource source;
    std::vector<int> calls;
    CancellationRegistration first(source.token(), [&] { calls.push_back(1); });
    CancellationRegistration second(source.token(), [&] { calls.push_back(2); });
    EXPECT_FALSE(source.token().isCancellationRequested());
    source.requestCancellation();
    // A second request must not run the callbacks again.
    source.requestCancellation();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    // Cancellation was already requested, so this callback runs inside the constructor.
    CancellationRegistration late(source.token(), [&] { calls.push_back(3); });
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    EXPECT_THROW(source.token().throwIfCancellationRequested(), std::system_error);
}

TEST(Cancellation, ADefaultTokenIsNeverCancelled)
{
    // A token made without a source can never be cancelled, so registering on it does nothing.
    CancellationToken token;
    EXPECT_FALSE(token.canBeCancelled());
    bool called = false;
    CancellationRegistration registration(token, [&] { called = true; });
    EXPECT_FALSE(called);
}

TEST(Cancellation, ADestroyedRegistrationNeverFires)
{
    CancellationSource source;
    bool called = false;
    std::optional<CancellationRegistration> registration;
    registration.emplace(source.token(), [&] { called = true; });
    registration.reset();
    source.requestCancellation();
    EXPECT_FALSE(called);
}

TEST(Cancellation, ACallbackMayDestroyItsOwnRegistration)
{
    CancellationSource source;
    std::optional<CancellationRegistration> registration;
    int calls = 0;
    registration.emplace(source.token(), [&] {
        ++calls;
        // The callback destroys its own registration while it is running; the destructor must not
        // wait for a callback that is itself.
        registration.reset();
    });
    source.requestCancellation();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(registration.has_value());
}

TEST(Cancellation, RegistrationDestroyedWhileCancellingOnAnotherThreadNeverFiresAfterwards)
{
    // A cancelling thread races the destruction of registrations: once a destructor has returned,
    // its callback must not be running and must never run.
    for (int round = 0; round < 300; ++round) {
        CancellationSource source;
        constexpr int count = 8;
        // Each flag is set only after that registration's reset has returned, so a callback that
        // sees its flag set ran too late.
        std::array<std::atomic<bool>, count> destroyed{};
        std::atomic<int> lateCalls{0};
        std::vector<std::unique_ptr<CancellationRegistration>> registrations;
        for (int i = 0; i < count; ++i) {
            registrations.push_back(std::make_unique<CancellationRegistration>(source.token(), [&, i] {
                // Checking both before and after the yield widens the window in which a late run
                // can be caught.
                if (destroyed[static_cast<std::size_t>(i)]) ++lateCalls;
                std::this_thread::yield();
                if (destroyed[static_cast<std::size_t>(i)]) ++lateCalls;
            }));
        }
        std::jthread canceller([&] { source.requestCancellation(); });
        // Callbacks fire in registration order while destruction goes from the last one down, so
        // the two threads meet somewhere in the middle.
        for (int i = count - 1; i >= 0; --i) {
            registrations[static_cast<std::size_t>(i)].reset();
            destroyed[static_cast<std::size_t>(i)] = true;
        }
        canceller.join();
        ASSERT_EQ(lateCalls, 0) << "round " << round;
    }
}
