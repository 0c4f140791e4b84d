#pragma once

#include "support/TemporaryDirectory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// A private PulseAudio server for tests and benchmarks of the sound-server adapters. It runs
// from a folder of its own (runtime, configuration and state folders, its log, its FIFOs) with
// no default configuration (-n), no autospawn, no idle exit and no real-time scheduling, and
// loads a null sink, a pipe source fed from a FIFO (the server's default source) and, last, the
// native protocol on a socket of its own, so the socket appears once everything is loaded.
//
// Works for root as well as for a normal user: pulseaudio only warns when root starts it
// without --system, and the folder's HOME keeps it away from the user's own settings.
class PulseDaemon {
public:
    struct PipeSource {
        std::string name;
        std::uint32_t rate;
        std::uint32_t channels;
        std::string description;
    };

    // The pipe source the daemon starts with: a stereo 48 kHz microphone, as most are.
    static PipeSource standardMicrophone() { return {"test-microphone", 48000, 2, "Test Microphone"}; }

    // Starts the daemon and returns once it accepts clients on `socket` (by default one in its
    // folder). Throws std::runtime_error (with the daemon's log) when it does not come up within
    // 10 seconds.
    explicit PulseDaemon(PipeSource microphone = standardMicrophone(), std::filesystem::path socket = {});
    // Ends the daemon if it still runs.
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // The address clients connect to ("unix:…/native").
    [[nodiscard]] const std::string& serverAddress() const noexcept { return address_; }
    [[nodiscard]] const PipeSource& microphone() const noexcept { return microphone_; }
    [[nodiscard]] const std::filesystem::path& folder() const noexcept { return folder_.path(); }

    // Runs pactl against the daemon and gives its standard output. Throws std::runtime_error
    // (with what pactl said) when it fails.
    std::string pactl(const std::vector<std::string>& arguments) const;
    // Loads another pipe source and gives its module's index.
    std::uint32_t loadPipeSource(const PipeSource& source) const;

    // Writes interleaved 32-bit float samples into a pipe source's FIFO (the microphone's by
    // default); waits while the FIFO is full. Callable from any thread.
    void feed(std::span<const float> samples, const std::string& source = {});
    // Waits until the daemon has read everything fed into the source's FIFO; false when it has
    // not within `limit`.
    bool waitUntilConsumed(std::chrono::milliseconds limit, const std::string& source = {});

    // Freezes the daemon (SIGSTOP): a server that keeps its clients connected and answers
    // nothing. `resume` (SIGCONT) lets it go on; stopping or destroying the daemon resumes it.
    void pause();
    void resume();

    // Ends the daemon (SIGTERM) and waits for it: a server that goes away.
    void stop();

private:
    [[nodiscard]] std::filesystem::path fifoOf(const std::string& source) const;
    [[nodiscard]] std::string logTail() const;
    int fifoDescriptor(const std::string& source);

    TemporaryDirectory folder_;
    PipeSource microphone_;
    std::string address_;
    pid_t pid_ = -1;
    std::mutex fifoMutex_;
    std::map<std::string, int> fifos_;
};

} // namespace orvane::testing
