/*
 * Runs WebSocket connections on one I/O thread that all copies of the client share. The Engine
 * owns the io_context and its thread, and it keeps weak references to live sessions so that
 * shutdown can end them. A Session holds one connection's state and steps through resolve, TCP
 * connect, handshake, then a read loop and a one-at-a-time write queue. Outside the client thread,
 * calls reach a Session only through onThread posts, never directly. The Session's end is the
 * single way out: it resolves the pending connect or delivers the last error to the receiver, then
 * closes the channel. A Connection is the owner's handle, and dropping it releases the session.
 */
#include "platform/speechserver/WebSocketClient.h"

#include "async/AsyncChannel.h"
#include "async/Cancellation.h"
#include "async/Promise.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// What the connection hands to its receiver: a message, or the error that ended it. The error
// travels as a code, not an exception, so that no exception object is shared between threads.
struct Incoming {
    WebSocketMessage message;
    // Empty when the item carries a message; end sends a non-empty code with an empty message as
    // its last item.
    std::error_code error;
};

bool isLoopback(const asio::ip::address& address)
{
    if (address.is_loopback()) return true;
    return address.is_v6() && address.to_v6().is_v4_mapped() &&
           asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
}

} // namespace

// The I/O context and the thread that runs it.
class WebSocketClient::Engine {
public:
    // Members start in declaration order, so the io_context and the work guard exist before the
    // thread calls run. The guard keeps run from returning while no operation is pending.
    Engine() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

    // A second shutdown finds no sessions and an unjoinable thread, so calling it again here after
    // an explicit shutdown does nothing more.
    ~Engine() { shutdown(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    asio::io_context& io() noexcept { return io_; }

    // Registers a session so that `shutdown` can abort it; false once the client is shut down.
    bool add(const std::shared_ptr<Connection::Session>& session);

    void shutdown();

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    // Guards stopping_ and sessions_; joinMutex_ separately makes concurrent shutdowns take turns
    // to join.
    std::mutex mutex_;
    bool stopping_ = false;
    // Weak references, so the registry never keeps a finished session alive.
    std::vector<std::weak_ptr<Connection::Session>> sessions_;
    std::mutex joinMutex_;
    std::thread thread_;
};

// One connection's state. Everything but `incoming` and `connected` (which are thread-safe) is
// touched only on the client's thread; other threads post to it.
struct WebSocketClient::Connection::Session : std::enable_shared_from_this<Session> {
    // The resolver, stream and timer are bound to the client's io_context, so all their handlers
    // run on its thread.
    Session(asio::io_context& io, WebSocketEndpoint where, std::chrono::milliseconds limit)
        : endpoint(std::move(where)), timeLimit(limit), resolver(io), stream(io), connectTimer(io)
    {
    }

    // Thread-safe entry points.
    template <typename F>
    void onThread(F step)
    {
        // The captured shared_ptr keeps the session alive until the step runs, even when its
        // Connection is already gone.
        asio::post(stream.get_executor(), [self = shared_from_this(), step = std::move(step)]() mutable { step(*self); });
    }

    void startConnecting()
    {
        // An abort posted before this step has already set hasEnded.
        if (hasEnded) return; // aborted before it began
        // One timer bounds resolution, TCP connect and handshake together. When end or a
        // successful handshake cancels it, the handler gets an error and does nothing.
        connectTimer.expires_after(timeLimit);
        connectTimer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error && !self->isOpen) self->end(std::make_error_code(std::errc::timed_out));
        });
        resolver.async_resolve(endpoint.host, std::to_string(endpoint.port),
                               [self = shared_from_this()](const boost::system::error_code& error,
                                                           const tcp::resolver::results_type& results) {
                                   // Every handler checks hasEnded first, because end closes the
                                   // socket and late completions must be ignored.
                                   if (self->hasEnded) return;
                                   if (error) return self->end(error);
                                   self->connectTo(results);
                               });
    }

    void connectTo(const tcp::resolver::results_type& results)
    {
        std::vector<tcp::endpoint> candidates;
        for (const auto& entry : results) {
            if (!endpoint.isLoopback || isLoopback(entry.endpoint().address())) candidates.push_back(entry.endpoint());
        }
        // Ends the session when a loopback endpoint resolved to no loopback address at all.
        if (candidates.empty()) return end(std::make_error_code(std::errc::address_not_available));
        // Tries the candidates in order until one connects.
        beast::get_lowest_layer(stream).async_connect(
            candidates, [self = shared_from_this()](const boost::system::error_code& error, const tcp::endpoint&) {
                if (self->hasEnded) return;
                if (error) return self->end(error);
                // Small frames go out at once rather than waiting for the answer to the previous one.
                boost::system::error_code ignored;
                beast::get_lowest_layer(self->stream).socket().set_option(tcp::no_delay(true), ignored);
                self->handshake();
            });
    }

    void handshake()
    {
        websocket::stream_base::timeout timeouts{};
        // The handshake gets the full timeLimit as well; connectTimer, which has been counting
        // since resolution, still ends the attempt first when the whole limit runs out.
        timeouts.handshake_timeout = timeLimit;
        // No idle limit and no pings: an open connection may stay silent for any length of time.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        stream.set_option(timeouts);
        stream.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "Orvane"); }));
        stream.read_message_max(maximumMessageSize);
        stream.async_handshake(endpoint.hostHeader, endpoint.target,
                               [self = shared_from_this()](const boost::system::error_code& error) {
                                   if (self->hasEnded) return;
                                   if (error) return self->end(error);
                                   // isOpen is set before the rest so that writeNext, release and
                                   // end treat the session as open from here on.
                                   self->isOpen = true;
                                   self->connectTimer.cancel();
                                   self->connected.resolve(std::error_code());
                                   // Starts the read loop, then the write chain; with an empty
                                   // queue the chain does nothing unless a close was requested.
                                   self->read();
                                   self->writeNext();
                               });
    }

    void read()
    {
        stream.async_read(buffer, [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (self->hasEnded) return;
            // The server's closing handshake ends the session without an error, so the receiver
            // gets nothing rather than an exception.
            if (error == websocket::error::closed) return self->end({});
            if (error) return self->end(error);
            self->incoming.send({{beast::buffers_to_string(self->buffer.data()), self->stream.got_text()}, {}});
            // Emptied so that the next message starts in a clear buffer.
            self->buffer.consume(self->buffer.size());
            self->read();
        });
    }

    void queue(WebSocketMessage message)
    {
        // Once closing or ended, new messages are dropped silently.
        if (hasEnded || closeRequested) return;
        outgoing.push_back(std::move(message));
        writeNext();
    }

    // Writes the next queued message, or starts the closing handshake once all are out. Beast
    // allows one write (or close) at a time.
    void writeNext()
    {
        // Before the handshake the queue just waits; Beast allows only one write or close at a
        // time, hence isWriting.
        if (!isOpen || hasEnded || isWriting) return;
        if (outgoing.empty()) {
            if (closeRequested && !isClosing) {
                isClosing = true;
                // The close handler is empty because the read loop sees the outcome.
                stream.async_close(websocket::close_code::normal, [self = shared_from_this()](const boost::system::error_code&) {
                    // The pending read ends with the server's answer to the close, or with the error.
                });
            }
            return;
        }
        isWriting = true;
        stream.text(outgoing.front().isText);
        // Elements of a deque stay in place while others are added at the back.
        stream.async_write(asio::buffer(outgoing.front().data),
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                               // isWriting is cleared before the hasEnded check, so the flag is
                               // never left set.
                               self->isWriting = false;
                               if (self->hasEnded) return;
                               if (error) return self->end(error);
                               // The message leaves the queue only after its write completes, so
                               // its buffer stays valid during the write.
                               self->outgoing.pop_front();
                               self->writeNext();
                           });
    }

    // The owner let go of the connection: a closing handshake under way may finish (within its
    // time limit); anything else ends now.
    void release()
    {
        // A close requested before the handshake never proceeds, so that case ends now as well.
        if (!closeRequested || !isOpen) end(std::make_error_code(std::errc::operation_canceled));
    }

    void requestClose()
    {
        closeRequested = true;
        // Closing before the connection opened cancels the attempt.
        if (!isOpen) return end(std::make_error_code(std::errc::operation_canceled));
        writeNext();
    }

    // Ends the connection once: with `error`, or cleanly when it is empty. Whoever waits for the
    // connection or its next message learns the outcome; the socket is closed at once.
    void end(std::error_code error)
    {
        // Makes every later end a no-op, and makes every pending handler stop at its hasEnded
        // check.
        if (hasEnded) return;
        hasEnded = true;
        outgoing.clear();
        resolver.cancel();
        connectTimer.cancel();
        boost::system::error_code ignored;
        // Closing the socket completes any pending read or write with an error.
        beast::get_lowest_layer(stream).socket().close(ignored);
        if (!isOpen) {
            // Before the handshake, even an end without an error fails the connect, as a
            // cancellation.
            connected.resolve(error ? error : std::make_error_code(std::errc::operation_canceled));
        } else if (error) {
            // After the handshake, only a real error becomes a final item; a clean end leaves just
            // the channel's close, which the receiver sees as no message.
            incoming.send({{}, error});
        }
        incoming.close();
    }

    const WebSocketEndpoint endpoint;
    const std::chrono::milliseconds timeLimit;
    tcp::resolver resolver;
    websocket::stream<beast::tcp_stream> stream;
    asio::steady_timer connectTimer;
    beast::flat_buffer buffer;
    // A deque, so the front message stays in place while others are added behind it.
    std::deque<WebSocketMessage> outgoing;
    bool isOpen = false;
    bool isWriting = false;
    // Set by close; with isClosing it makes sure the closing handshake starts only once.
    bool closeRequested = false;
    bool isClosing = false;
    bool hasEnded = false;

    // The outcome of connecting: an empty code once the handshake has succeeded.
    const async::Promise<std::error_code> connected;
    const async::AsyncChannel<Incoming> incoming;
};

bool WebSocketClient::Engine::add(const std::shared_ptr<Connection::Session>& session)
{
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // Prunes expired entries so the list does not grow with finished connections.
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    sessions_.push_back(session);
    return true;
}

void WebSocketClient::Engine::shutdown()
{
    std::vector<std::weak_ptr<Connection::Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Swapping under the lock and posting ends outside it keeps the lock out of the session
        // steps. stopping_ makes later add calls fail.
        sessions.swap(sessions_);
    }
    for (const auto& weak : sessions) {
        if (const auto session = weak.lock())
            session->onThread([](Connection::Session& s) { s.end(std::make_error_code(std::errc::operation_canceled)); });
    }
    std::lock_guard lock(joinMutex_);
    // With the guard gone, run returns once the posted ends and their follow-up handlers have run,
    // so the join does not hang on an idle context.
    work_.reset();
    if (thread_.joinable()) thread_.join();
}

WebSocketClient::WebSocketClient() : engine_(std::make_shared<Engine>()) {}

bool WebSocketClient::isUpgradeDeclined(const std::system_error& error) noexcept
{
    // Compares through std::error_code, the form in which connect's failures carry the Beast
    // error.
    return error.code() == std::error_code(boost::system::error_code(websocket::error::upgrade_declined));
}

void WebSocketClient::shutdown() const
{
    engine_->shutdown();
}

async::Task<std::shared_ptr<WebSocketClient::Connection>> WebSocketClient::connect(WebSocketEndpoint endpoint,
                                                                                   std::chrono::milliseconds timeLimit) const
{
    // Delegates to a static coroutine with its own copy of the engine, so the task does not rely
    // on this client object outliving it.
    return open(engine_, std::move(endpoint), timeLimit);
}

async::Task<std::shared_ptr<WebSocketClient::Connection>> WebSocketClient::open(std::shared_ptr<Engine> engine,
                                                                                WebSocketEndpoint endpoint,
                                                                                std::chrono::milliseconds timeLimit)
{
    const async::TaskContext& context = co_await async::currentContext();
    // A task that is already cancelled starts nothing.
    context.token.throwIfCancellationRequested();
    // Built before the endpoint is moved; it becomes the text of a connect failure.
    const std::string address = "ws://" + endpoint.hostHeader + endpoint.target;
    const auto session = std::make_shared<Connection::Session>(engine->io(), std::move(endpoint), timeLimit);
    // From here on the connection aborts itself when this task ends early.
    std::shared_ptr<Connection> connection(new Connection(engine, session));
    if (engine->add(session)) {
        session->onThread([](Connection::Session& s) { s.startConnecting(); });
    } else {
        // After shutdown, the connect is resolved as cancelled and never started, so it fails as a
        // cancellation.
        session->connected.resolve(std::make_error_code(std::errc::operation_canceled));
    }

    std::error_code error;
    {
        // The registration is scoped to the wait, so a cancellation after a successful connect
        // does not abort the returned connection.
        const async::CancellationRegistration abandon(context.token, [session] {
            session->onThread([](Connection::Session& s) { s.end(std::make_error_code(std::errc::operation_canceled)); });
        });
        error = co_await session->connected.value();
    }
    // A cancellation requested during the wait takes precedence over whatever error the wait
    // produced.
    context.token.throwIfCancellationRequested();
    // An end with operation_canceled, from shutdown or the cancellation above, surfaces as the
    // cancellation error.
    if (error == std::errc::operation_canceled) async::throwCancellation();
    // A connect that ran out of time arrives here as std::errc::timed_out from the connect timer.
    if (error) throw std::system_error(error, address);
    co_return connection;
}

WebSocketClient::Connection::Connection(std::shared_ptr<Engine> engine, std::shared_ptr<Session> session)
    : engine_(std::move(engine)), session_(std::move(session))
{
}

WebSocketClient::Connection::~Connection()
{
    // Posts a release, and the posted step keeps the session alive until it runs.
    session_->onThread([](Session& s) { s.release(); });
}

void WebSocketClient::Connection::send(WebSocketMessage message) const
{
    // The message is moved into the posted step and queued on the client thread.
    session_->onThread([message = std::move(message)](Session& s) mutable { s.queue(std::move(message)); });
}

namespace {

// Turns channel items into the documented outcomes. A closed channel gives nullopt,
// operation_canceled gives the cancellation error, and any other code gives a std::system_error.
async::Task<std::optional<WebSocketMessage>> nextMessage(async::AsyncChannel<Incoming> incoming)
{
    auto item = co_await incoming.receive();
    if (!item) co_return std::nullopt;
    if (item->error == std::errc::operation_canceled) async::throwCancellation();
    if (item->error) throw std::system_error(item->error);
    co_return std::move(item->message);
}

} // namespace

async::Task<std::optional<WebSocketMessage>> WebSocketClient::Connection::receive() const
{
    return nextMessage(session_->incoming);
}

void WebSocketClient::Connection::close() const
{
    // Posts the close request, so the closing handshake starts only after the messages already
    // queued.
    session_->onThread([](Session& s) { s.requestClose(); });
}

void WebSocketClient::Connection::abort() const
{
    // Posts an end that counts as a cancellation for the next receive.
    session_->onThread([](Session& s) { s.end(std::make_error_code(std::errc::operation_canceled)); });
}

} // namespace orvane::platform
