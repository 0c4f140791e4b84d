#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

// A small HTTP/1.1 server on 127.0.0.1 with a port the system picks, for tests of HTTP
// adapters against a real peer. It serves one connection at a time, or each on a thread of its
// own (Serving::concurrently, as servers that take several requests at once), and closes each
// after one exchange (Connection: close). Requests must carry their body with Content-Length; a request
// that asks to "Expect: 100-continue" gets no interim answer, as from servers that ignore it.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // Waited (in real time) before answering, as a server that works on the request does.
        std::chrono::milliseconds delay{0};
        // Sent with Transfer-Encoding: chunked, in a few chunks, rather than with Content-Length.
        bool chunked = false;
    };
    // Gives the answer to a request, or nullopt to never answer: the connection is then held
    // open until the client drops it (counted by abandonedCount) or the server stops. Runs on
    // the server's thread.
    using Handler = std::function<std::optional<Response>(const Request&)>;

    enum class Serving { oneAtATime, concurrently };

    explicit LoopbackHttpServer(Handler handler, Serving serving = Serving::oneAtATime);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string baseUrl() const;

    // Every request received so far, in order.
    [[nodiscard]] std::vector<Request> requests() const;
    // How many unanswered connections the client has dropped.
    [[nodiscard]] int abandonedCount() const;
    // Waits (in real time, at most `limit`) until `count` requests have arrived / `count`
    // unanswered connections were dropped; true when they did.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit);
    bool waitForAbandoned(int count, std::chrono::milliseconds limit);

private:
    void serve();
    void handle(int connection);
    // Reads one request; nullopt when the client closed or sent something unusable.
    std::optional<Request> read(int connection);
    // Waits until `fd` (none when negative) is readable, for at most `timeoutMilliseconds` when
    // that is not negative; false when the server is stopping or the time is up.
    bool waitReadable(int fd, int timeoutMilliseconds = -1) const;

    Handler handler_;
    Serving serving_;
    int listener_ = -1;
    int stopEvent_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    int abandoned_ = 0;
    std::thread thread_;
    // The connections' own threads, with Serving::concurrently.
    std::vector<std::thread> connections_;
};

} // namespace orvane::testing
