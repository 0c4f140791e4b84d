#pragma once

#include "async/Task.h"
#include "platform/speechserver/WebSocketEndpoint.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {

// One WebSocket message, text or binary.
struct WebSocketMessage {
    std::string data;
    bool isText = true;

    friend bool operator==(const WebSocketMessage&, const WebSocketMessage&) = default;
};

// A WebSocket client on Boost.Beast. One thread of its own runs every connection of the
// client's copies, so that waiting for a server never holds a thread of the executors, and an
// abort takes effect within milliseconds: the socket is closed and whatever waits on it ends.
//
// No proxy is used. A connection to a loopback endpoint ("localhost" included) goes only to
// loopback addresses.
//
// Copies share the thread. It ends with `shutdown`, or when the last copy and the last connection
// are gone. Every operation may be called from any thread.
class WebSocketClient {
public:
    class Connection;

    // A bigger incoming message breaks the connection, so that a runaway server cannot fill the
    // memory.
    static constexpr std::size_t maximumMessageSize = 1024 * 1024;

    WebSocketClient();

    // Opens a connection to `endpoint`: name resolution, TCP connection and the WebSocket
    // handshake, all within `timeLimit`. Fails with a std::system_error carrying the network's
    // error (std::errc::timed_out at the time limit). Cancelling the awaiting task abandons the
    // attempt at once; the task then ends with the cancellation error.
    [[nodiscard]] async::Task<std::shared_ptr<Connection>> connect(WebSocketEndpoint endpoint,
                                                                   std::chrono::milliseconds timeLimit) const;

    // Whether `error`, with which `connect` failed, says that a server answered the handshake
    // with an ordinary HTTP response rather than accepting the upgrade: an HTTP server that speaks
    // no WebSocket.
    [[nodiscard]] static bool isUpgradeDeclined(const std::system_error& error) noexcept;

    // Aborts every connection of every copy (their receivers end with the cancellation error,
    // resumed on their executors, which must still exist) and joins the thread; later
    // connections fail at once with the cancellation error. The owner calls it before the
    // executors of the tasks that use the client go away. Not from a task waiting on the client.
    void shutdown() const;

private:
    class Engine;
    static async::Task<std::shared_ptr<Connection>> open(std::shared_ptr<Engine> engine, WebSocketEndpoint endpoint,
                                                         std::chrono::milliseconds timeLimit);

    std::shared_ptr<Engine> engine_;
};

// An open WebSocket connection. Dropping the last reference aborts it, unless `close` was called:
// the closing handshake then goes on in the background.
class WebSocketClient::Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Queues `message`; queued messages go out one after another, in order. Does nothing once the
    // connection is closing or has ended.
    void send(WebSocketMessage message) const;

    // The next message from the server, or nothing once the server has closed the connection with
    // a closing handshake (also the answer to `close`). Fails with a std::system_error carrying
    // the network's error when the connection breaks off (a server that goes away without a
    // closing handshake), and with the cancellation error after `abort` or in a cancelled task.
    // After the end, whichever it was, nothing. One task at a time.
    [[nodiscard]] async::Task<std::optional<WebSocketMessage>> receive() const;

    // Starts the closing handshake once the queued messages are out; it is bounded by the
    // handshake time limit of `connect`.
    void close() const;

    // Drops the connection at once, without a closing handshake: queued messages are lost.
    void abort() const;

private:
    friend class WebSocketClient;
    struct Session;
    Connection(std::shared_ptr<Engine> engine, std::shared_ptr<Session> session);

    // Kept so that the thread and its I/O context outlive the session.
    std::shared_ptr<Engine> engine_;
    std::shared_ptr<Session> session_;
};

} // namespace orvane::platform
