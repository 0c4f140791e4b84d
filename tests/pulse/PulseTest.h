#pragma once

#include "platform/pulse/PulseConnection.h"
#include "support/PulseDaemon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvane::testing {

using namespace std::chrono_literals;

// How long a test waits for the server to do something it was asked to (generous: CI machines
// under the sanitizers are slow).
constexpr auto serverLimit = 20s;

// Options of a connection to `address`, trying again quickly after a loss.
inline platform::PulseConnection::Options connectionTo(const std::string& address)
{
    platform::PulseConnection::Options options;
    options.server = address;
    options.reconnectDelay = 50ms;
    return options;
}

// Polls `done` until it holds or `limit` has passed, for state that changes on another
// process's or the connection's own time.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = serverLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A private server with the standard microphone and a connection to it.
class PulseTest : public ::testing::Test {
protected:
    PulseDaemon daemon;
    std::shared_ptr<platform::PulseConnection> connection =
        std::make_shared<platform::PulseConnection>(connectionTo(daemon.serverAddress()));
};

} // namespace orvane::testing
