#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// A speech server on 127.0.0.1 (a port the system picks, or a given one) that speaks the Vosk
// server's WebSocket protocol and replays a scripted conversation, for tests of the speech
// server client against a real peer. Every connection gets the same script; each is served on
// the server's own thread, and what the client sent is recorded.
//
// Like the real server it answers every binary frame with one text message (the next scripted
// answer that the audio received so far has reached, or the latest tentative text again, as
// {"partial" : "..."}), ignores the configuration, and answers the end of the audio
// ({"eof" : 1}) with the last final result and a closing handshake.
class ReplayingSpeechServer {
public:
    struct Answer {
        // Sent in answer to the first frame by which this many seconds of 16 kHz 16-bit mono audio
        // have arrived, or to a later one when an earlier answer was due too.
        double at = 0;
        std::string message;
    };

    struct Script {
        std::vector<Answer> answers{};
        // The answer to the end of the audio; nothing: the server never answers it (and keeps
        // the connection open).
        std::optional<std::string> endOfAudioAnswer = R"({"text" : ""})";
        // The server drops the connection, without a closing handshake, when this frame arrives
        // (counted from 1) instead of answering it.
        std::optional<std::size_t> dropAtFrame{};
        // The server answers no frame until releaseAnswers.
        bool holdsAnswers = false;

        // A script kept as JSON:
        //   {"answers": [{"at": SECONDS, "message": ANSWER}, ...], "endOfAudioAnswer": ANSWER or null}
        // where each ANSWER is the JSON object the server sends. Throws on a file that is not one.
        [[nodiscard]] static Script load(const std::filesystem::path& file);
    };

    struct Message {
        std::string data;
        bool isText = true;
    };

    struct Conversation {
        std::vector<Message> received;
        // The connection has ended, and whether the client closed it with a closing handshake.
        bool ended = false;
        bool closedByClient = false;
    };

    explicit ReplayingSpeechServer(Script script, std::uint16_t port = 0);
    ~ReplayingSpeechServer();
    ReplayingSpeechServer(const ReplayingSpeechServer&) = delete;
    ReplayingSpeechServer& operator=(const ReplayingSpeechServer&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept;
    // "ws://127.0.0.1:PORT"
    [[nodiscard]] std::string address() const;

    // Lets the server answer the frames it holds back and those that come later.
    void releaseAnswers();

    // Every connection so far, in the order they were accepted (availability checks included).
    [[nodiscard]] std::vector<Conversation> conversations() const;
    // Waits (in real time, at most `limit`) until `done` holds for the conversations; true when
    // it did.
    bool waitUntil(const std::function<bool(const std::vector<Conversation>&)>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace orvane::testing
