/*
 * Runs a WebSocket server on a private io_context thread that replays a scripted conversation to
 * every client and records what each one sent. The constructor binds and starts accepting. Each
 * accepted socket gets its own coroutine and its own slot in the conversations list, which is
 * shared with test threads under a mutex. The tests read that list through conversations and
 * waitUntil. releaseAnswers hands over to the io thread the flag that held-back frames wait on.
 */
#include "speechserver/ReplayingSpeechServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace orvane::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// 16000 samples per second of 2 bytes each, so the received byte count divided by this is seconds
// of audio.
constexpr double bytesPerSecond = 16000 * 2;
// The end-of-audio message is compared byte for byte, spacing included, against each text frame.
constexpr const char* endOfAudio = R"({"eof" : 1})";

// The text of a {"partial" : "..."} answer, or nothing for another answer (or for one that is
// not JSON at all).
std::optional<std::string> partialText(const std::string& message)
{
    // Parsing does not throw; invalid JSON yields a discarded value, which is not an object and so
    // gives nothing.
    const auto answer = nlohmann::json::parse(message, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto partial = answer.find("partial");
    if (partial == answer.end() || !partial->is_string()) return std::nullopt;
    return partial->get<std::string>();
}

} // namespace

ReplayingSpeechServer::Script ReplayingSpeechServer::Script::load(const std::filesystem::path& file)
{
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    Script script;
    for (const auto& answer : json.at("answers"))
        script.answers.push_back({answer.at("at").get<double>(), answer.at("message").dump()});
    const auto& last = json.at("endOfAudioAnswer");
    // A null endOfAudioAnswer gives a script whose server never answers the end of the audio.
    script.endOfAudioAnswer = last.is_null() ? std::nullopt : std::optional(last.dump());
    return script;
}

struct ReplayingSpeechServer::State {
    explicit State(Script replayed) : script(std::move(replayed)), acceptor(io), answersHeld(io)
    {
        // Set to expire at the latest possible time, so a wait on it only ends when it is
        // cancelled.
        answersHeld.expires_at(asio::steady_timer::time_point::max());
    }

    Script script;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    // Waited on while the script holds the answers back; cancelled to release them.
    asio::steady_timer answersHeld;
    // Read and written only on the io thread (releaseAnswers posts its change there), so it needs
    // no mutex.
    bool answersReleased = false;
    std::thread thread;

    // Guards conversations, which both the io thread and test threads touch. changed is notified
    // after every change so waitUntil can re-check.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Conversation> conversations;

    void record(std::size_t index, const std::function<void(Conversation&)>& change)
    {
        {
            std::lock_guard lock(mutex);
            change(conversations[index]);
        }
        // Notified after the lock is released, so woken waiters can take the mutex at once.
        changed.notify_all();
    }

    asio::awaitable<void> accept()
    {
        for (;;) {
            tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
            socket.set_option(tcp::no_delay(true));
            // The slot is added before the connection is served, so record never indexes past the
            // end of the list.
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                index = conversations.size();
                conversations.emplace_back();
            }
            asio::co_spawn(io, serve(std::move(socket), index), asio::detached);
        }
    }

    asio::awaitable<void> serve(tcp::socket socket, std::size_t index)
    {
        websocket::stream<beast::tcp_stream> stream(std::move(socket));
        bool closedByClient = false;
        try {
            co_await stream.async_accept(asio::use_awaitable);
            co_await converse(stream, index);
        } catch (const boost::system::system_error& error) {
            // Any socket or WebSocket error ends the conversation; closedByClient is true only for
            // a client's closing handshake. A normal return (end of audio or drop) leaves it
            // false.
            closedByClient = error.code() == websocket::error::closed;
        }
        record(index, [&](Conversation& c) {
            c.ended = true;
            c.closedByClient = closedByClient;
        });
    }

    asio::awaitable<void> converse(websocket::stream<beast::tcp_stream>& stream, std::size_t index)
    {
        // Per connection: the next scripted answer, the binary frame count, the total audio bytes,
        // and the latest tentative text that is repeated.
        std::size_t nextAnswer = 0;
        std::size_t frames = 0;
        double bytes = 0;
        std::string tentative;
        for (;;) {
            beast::flat_buffer buffer;
            co_await stream.async_read(buffer, asio::use_awaitable);
            Message message{beast::buffers_to_string(buffer.data()), stream.got_text()};
            // Every frame is recorded before it is answered or ignored, including the one that
            // triggers a drop.
            record(index, [&](Conversation& c) { c.received.push_back(message); });

            std::string answer;
            if (message.isText) {
                // Text other than the end-of-audio message, such as the configuration, gets no
                // answer.
                if (message.data != endOfAudio) continue; // the configuration has no answer
                if (!script.endOfAudioAnswer) continue;   // a server that falls silent
                stream.text(true);
                co_await stream.async_write(asio::buffer(*script.endOfAudioAnswer), asio::use_awaitable);
                co_await stream.async_close(websocket::close_code::normal, asio::use_awaitable);
                co_return;
            }
            ++frames;
            if (script.dropAtFrame && frames == *script.dropAtFrame) {
                // Zero-timeout linger makes the close abort the connection instead of closing it
                // gracefully, so the client sees a drop with no closing handshake.
                beast::get_lowest_layer(stream).socket().set_option(asio::socket_base::linger(true, 0));
                beast::get_lowest_layer(stream).close();
                co_return;
            }
            // Cancelling the timer ends the wait with an error, which redirect_error absorbs; the
            // loop then re-checks the flag.
            while (script.holdsAnswers && !answersReleased) {
                boost::system::error_code released;
                co_await answersHeld.async_wait(asio::redirect_error(asio::use_awaitable, released));
            }
            bytes += static_cast<double>(message.data.size());
            // At most one scripted answer per frame. For example, with 3200-byte frames an answer
            // due at 1.0 s is sent on the tenth frame; a second answer due by then waits for the
            // next frame.
            if (nextAnswer < script.answers.size() && script.answers[nextAnswer].at <= bytes / bytesPerSecond) {
                answer = script.answers[nextAnswer++].message;
                if (const auto partial = partialText(answer)) {
                    tentative = *partial;
                } else {
                    // A final result clears the tentative text, so the frames that follow are
                    // answered with an empty partial.
                    tentative.clear();
                }
            } else {
                answer = nlohmann::json{{"partial", tentative}}.dump();
            }
            stream.text(true);
            co_await stream.async_write(asio::buffer(answer), asio::use_awaitable);
        }
    }
};

ReplayingSpeechServer::ReplayingSpeechServer(Script script, std::uint16_t port)
    : state_(std::make_shared<State>(std::move(script)))
{
    // Port 0 lets the system choose; the chosen port is read back after listen so address reports
    // the real one.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    // Accepting is spawned before the thread starts run, so the io_context has work and run does
    // not return at once.
    asio::co_spawn(state_->io, state_->accept(), asio::detached);
    // A raw pointer is enough, because the destructor joins the thread before state_ can be
    // released.
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

ReplayingSpeechServer::~ReplayingSpeechServer()
{
    // Stopping abandons every pending accept, read and wait, so open connections end without a
    // closing handshake.
    state_->io.stop();
    state_->thread.join();
}

std::uint16_t ReplayingSpeechServer::port() const noexcept
{
    return state_->port;
}

std::string ReplayingSpeechServer::address() const
{
    return "ws://127.0.0.1:" + std::to_string(port());
}

void ReplayingSpeechServer::releaseAnswers()
{
    // Posted so that the flag and the cancel happen on the io thread, in order with the coroutines
    // that check them.
    asio::post(state_->io, [state = state_.get()] {
        state->answersReleased = true;
        state->answersHeld.cancel();
    });
}

std::vector<ReplayingSpeechServer::Conversation> ReplayingSpeechServer::conversations() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy taken under the lock, so callers can read it while connections keep changing
    // it.
    return state_->conversations;
}

bool ReplayingSpeechServer::waitUntil(const std::function<bool(const std::vector<Conversation>&)>& done,
                                      std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    // Re-checks `done` at every notification. At the time limit it returns the predicate's last
    // result instead of waiting on.
    return state_->changed.wait_for(lock, limit, [&] { return done(state_->conversations); });
}

} // namespace orvane::testing
