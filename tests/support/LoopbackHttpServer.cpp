/*
 * Serves HTTP on a loopback port the system picks, from a background thread started by the
 * constructor. Each connection is read into a Request, which is recorded under the mutex before
 * waiters are woken; the handler then either gives a response, possibly delayed or chunked, or
 * none, in which case the server holds the connection until the client drops it and counts it
 * abandoned. Connections are handled one at a time or each on its own thread. The destructor
 * signals an eventfd that every poll watches, so all waits return and the threads can be joined
 * before the sockets close.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace orvane::testing {

namespace {

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string lowercase(std::string text)
{
    // Header names are stored lowercased so lookups ignore case; the unsigned char keeps tolower
    // defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs at both ends, e.g. "  text/plain\t" gives "text/plain"; an all-blank text
// gives an empty one.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void sendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return; // the client is gone
        sent += static_cast<std::size_t>(n);
    }
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Statuses without a phrase here still send their number; only the phrase is generic.
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, Serving serving)
    : handler_(std::move(handler)), serving_(serving)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, read back by getsockname below.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(listener_, 16) != 0) fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    port_ = ntohs(address.sin_port);
    // The counter starts at zero; the destructor's write makes it readable, which ends every
    // waitReadable.
    stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopEvent_ < 0) fail("eventfd");
    // Started last, once every descriptor that serve uses exists.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
    // Join waits for serve, which joins the connection threads, so no thread uses the descriptors
    // closed next.
    thread_.join();
    ::close(listener_);
    ::close(stopEvent_);
}

std::string LoopbackHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::abandonedCount() const
{
    std::lock_guard lock(mutex_);
    return abandoned_;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock first, so requests recorded before the call count;
    // false means the limit passed.
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool LoopbackHttpServer::waitForAbandoned(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return abandoned_ >= count; });
}

bool LoopbackHttpServer::waitReadable(int fd, int timeoutMilliseconds) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMilliseconds);
        if (ready == 0) return false;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The stop event wins over pending data, so a stopping server starts no new work.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void LoopbackHttpServer::serve()
{
    while (waitReadable(listener_)) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and listening goes on.
        if (connection < 0) continue;
        if (serving_ == Serving::concurrently) {
            // connections_ is touched only by the serving thread, so it needs no lock; each thread
            // sees the stop event in its own waits, so the joins below finish.
            connections_.emplace_back([this, connection] {
                handle(connection);
                ::close(connection);
            });
            continue;
        }
        // Sequential mode: the next connection waits until this one is answered or abandoned.
        handle(connection);
        ::close(connection);
    }
    for (auto& thread : connections_) thread.join();
}

// Accumulates bytes until the headers end and the declared body is complete; the head is parsed
// once. E.g. "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" has headerEnd 34, so it returns
// once 43 bytes are in.
std::optional<LoopbackHttpServer::Request> LoopbackHttpServer::read(int connection)
{
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::optional<std::size_t> bodyLength;
    Request request;
    char chunk[4096];
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::istringstream head(data.substr(0, headerEnd));
                std::string line;
                std::getline(head, line);
                std::istringstream requestLine(line);
                requestLine >> request.method >> request.target;
                while (std::getline(head, line)) {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    const auto colon = line.find(':');
                    if (colon == std::string::npos) continue;
                    // A repeated header keeps its last value.
                    request.headers[lowercase(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
                }
                const auto length = request.headers.find("content-length");
                try {
                    // No content-length means an empty body; an unparsable one drops the
                    // connection without recording it.
                    bodyLength = length == request.headers.end() ? 0 : std::stoul(length->second);
                } catch (const std::logic_error&) {
                    return std::nullopt;
                }
            }
        }
        // Bytes beyond the declared body are ignored.
        if (bodyLength && data.size() >= headerEnd + 4 + *bodyLength) {
            request.body = data.substr(headerEnd + 4, *bodyLength);
            return request;
        }
        if (!waitReadable(connection)) return std::nullopt;
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        // Zero means the client closed before sending a whole request.
        if (n <= 0) return std::nullopt;
        data.append(chunk, static_cast<std::size_t>(n));
    }
}

void LoopbackHttpServer::handle(int connection)
{
    const auto request = read(connection);
    if (!request) return;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }
    changed_.notify_all();

    // The handler runs without the lock; in sequential mode a slow handler holds up the whole
    // server.
    if (const auto response = handler_(*request)) {
        if (response->delay > std::chrono::milliseconds(0)) {
            // Waits on the stop event only: a client that gives up meanwhile finds out at the send.
            waitReadable(-1, static_cast<int>(response->delay.count()));
        }
        std::string answer = "HTTP/1.1 " + std::to_string(response->status) + " " + reason(response->status) +
                             "\r\nContent-Type: " + response->contentType + "\r\n";
        if (!response->chunked) {
            answer += "Content-Length: " + std::to_string(response->body.size()) + "\r\nConnection: close\r\n\r\n" +
                      response->body;
            sendAll(connection, answer);
            return;
        }
        answer += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        sendAll(connection, answer);
        // Three chunks, each sent on its own.
        const std::size_t size = (response->body.size() + 2) / 3;
        for (std::size_t start = 0; start < response->body.size(); start += size) {
            const std::string piece = response->body.substr(start, size);
            std::ostringstream length;
            // Chunk sizes are written in hex, as chunked encoding requires.
            length << std::hex << piece.size();
            sendAll(connection, length.str() + "\r\n" + piece + "\r\n");
        }
        sendAll(connection, "0\r\n\r\n");
        return;
    }
    // No answer: wait for the client to drop the connection (or for the server to stop).
    char chunk[4096];
    // Incoming data is read and ignored; end of stream or a receive error counts as abandoned,
    // while a stop ends the wait without counting.
    while (waitReadable(connection)) {
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n > 0) continue;
        {
            std::lock_guard lock(mutex_);
            ++abandoned_;
        }
        changed_.notify_all();
        return;
    }
}

} // namespace orvane::testing
