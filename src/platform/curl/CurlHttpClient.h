#pragma once

#include "async/Task.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform {

struct HttpRequest {
    std::string url;
    // Sent as a POST of Content-Type application/json when present; a GET otherwise.
    std::optional<std::string> jsonBody;
    // The whole exchange, connecting included, fails after this long.
    std::chrono::milliseconds timeLimit{30'000};
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// An HTTP client on libcurl's multi interface. One thread of its own waits for every transfer
// in curl_multi_poll, so that waiting for a slow server never holds a thread of the executors,
// and a cancellation wakes it at once (curl_multi_wakeup): the transfer is dropped and its
// connection closed within milliseconds.
//
// Only http and https are spoken, redirects are not followed, and a transfer to a loopback host
// (localhost, 127.0.0.0/8, ::1) never goes through a proxy, whatever the proxy variables say.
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
    // answer, a malformed address). Cancelling the awaiting task aborts the transfer; the task
    // then ends with the cancellation error, after the connection has been dropped.
    [[nodiscard]] async::Task<HttpResponse> perform(HttpRequest request) const;

    // Ends every transfer of every copy, whose tasks then end with the cancellation error (their
    // resumption is posted to their executors, which must still exist), and joins the thread;
    // later transfers end that way at once. The owner calls it before the executors of the
    // tasks that use the client go away. Not from a task waiting for a transfer.
    void shutdown() const;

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
