#pragma once

#include "async/Task.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvane::platform {

// One part of a multipart/form-data body: a plain field, or a file when it has a file name.
struct HttpFormPart {
    std::string name{};
    std::string data{};
    // Empty for a plain field.
    std::string fileName{};
    // The part's Content-Type; empty: none is sent.
    std::string contentType{};
};

struct HttpRequest {
    std::string url{};
    // Sent as a POST of Content-Type application/json when present.
    std::optional<std::string> jsonBody{};
    // Sent as a POST of Content-Type multipart/form-data when not empty. A request without
    // either body is a GET; one with both is refused.
    std::vector<HttpFormPart> formParts{};
    // The whole exchange, connecting included, fails after this long.
    std::chrono::milliseconds timeLimit{30'000};
    // The connection (name resolution and TCP, not TLS) fails after this long, as one that is
    // refused does; none: only timeLimit applies.
    std::optional<std::chrono::milliseconds> connectTimeLimit{};
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// What a failed transfer's error tells of the server.
enum class HttpFailureKind {
    notConnected,    // no connection was made: nothing listens, the name does not resolve, or it timed out
    timedOut,        // connected, but the exchange did not end within its time limit
    oversizedAnswer, // the answer is bigger than CurlHttpClient::maximumResponseSize
    other,           // the exchange broke off, TLS failed, the address is malformed, ...
};

// An HTTP client on libcurl's multi interface. One thread of its own waits for every transfer
// in curl_multi_poll, so that waiting for a slow server never holds a thread of the executors,
// and a cancellation wakes it at once (curl_multi_wakeup): the transfer is dropped and its
// connection closed within milliseconds.
//
// Only http and https are spoken, redirects are not followed, and a transfer to a loopback host
// (localhost, 127.0.0.0/8, ::1) never goes through a proxy, whatever the proxy variables say.
// A body goes out at once, without waiting for an "Expect: 100-continue" answer (which curl
// asks for before big bodies and then waits up to a second for).
//
// Copies share the thread. It ends with `shutdown`, or when the last copy and the last transfer
// are gone. `perform` may be called from any thread.
class CurlHttpClient {
public:
    // A bigger answer fails the transfer, so that a runaway server cannot fill the memory.
    static constexpr std::size_t maximumResponseSize = 1024 * 1024;

    CurlHttpClient();

    // The answer, whatever its status. Fails with a std::system_error of curlErrorCategory() when
    // the transfer does not complete (no connection, the time limit, a broken or oversized
    // answer, a malformed address); a time limit that passes before the connection was made
    // fails as CURLE_COULDNT_CONNECT. Throws std::invalid_argument for a request with two
    // bodies. Cancelling the awaiting task aborts the transfer; the task
    // then ends with the cancellation error, after the connection has been dropped.
    [[nodiscard]] async::Task<HttpResponse> perform(HttpRequest request) const;

    // Ends every transfer of every copy, whose tasks then end with the cancellation error (their
    // resumption is posted to their executors, which must still exist), and joins the thread;
    // later transfers end that way at once. The owner calls it before the executors of the
    // tasks that use the client go away. Not from a task waiting for a transfer.
    void shutdown() const;

    // What `error`, with which `perform` failed, tells; `other` for an error of another category.
    [[nodiscard]] static HttpFailureKind failureKind(const std::error_code& error) noexcept;

    // Whether `url`'s host is this machine's loopback interface; false for an address that
    // does not parse.
    [[nodiscard]] static bool isLoopbackUrl(std::string_view url);

private:
    class Engine;
    static async::Task<HttpResponse> run(std::shared_ptr<Engine> engine, HttpRequest request);

    std::shared_ptr<Engine> engine_;
};

// The category of libcurl's CURLcode values; messages are curl_easy_strerror's.
const std::error_category& curlErrorCategory() noexcept;

} // namespace orvane::platform
