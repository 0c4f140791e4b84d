/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of onSignal on the thread that built the watcher,
 * using a pipe. The handler writes one byte to the pipe's write end. A QSocketNotifier on the read
 * end wakes the event loop, which drains the pipe and then calls onSignal. The Watcher owns the
 * pipe, the notifier and the saved former dispositions. Its constructor installs the handlers
 * last, once the pipe can already receive, and its destructor restores them before it closes the
 * pipe.
 */
#include "platform/qt/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

constexpr std::array<int, 3> quitSignals{SIGINT, SIGTERM, SIGHUP};
// The write end of the pipe, for the handler (which may only make async-signal-safe calls).
volatile std::sig_atomic_t signalPipe = -1;

void writeToPipe(int)
{
    const char byte = 1;
    // A full pipe already holds a pending quit.
    [[maybe_unused]] const auto written = ::write(signalPipe, &byte, 1);
}

} // namespace

class TerminationSignals::Watcher final : public QObject {
public:
    explicit Watcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal))
    {
        // O_NONBLOCK keeps the handler from blocking on a full pipe, and it lets the drain loop
        // below stop at an empty pipe instead of waiting.
        if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot watch for signals");
        signalPipe = pipe_[1];
        notifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(pipe_[0]), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            std::array<char, 16> drained{};
            // Reading until the pipe is empty means that several signals arriving before the loop
            // wakes lead to a single onSignal call.
            while (::read(pipe_[0], drained.data(), drained.size()) > 0) {
            }
            onSignal_();
        });
        struct sigaction action {};
        action.sa_handler = writeToPipe;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes system calls that the signal interrupted, so they don't fail with
        // EINTR.
        action.sa_flags = SA_RESTART;
        // previous_[i] keeps the disposition of quitSignals[i] so that the destructor can put it
        // back.
        for (std::size_t i = 0; i < quitSignals.size(); ++i) ::sigaction(quitSignals[i], &action, &previous_[i]);
    }

    ~Watcher() override
    {
        // The former handlers come back first, so no writeToPipe runs once the descriptors below
        // are closed and their numbers may be reused.
        for (std::size_t i = 0; i < quitSignals.size(); ++i) ::sigaction(quitSignals[i], &previous_[i], nullptr);
        signalPipe = -1;
        // The notifier goes before the descriptor it watches is closed.
        notifier_.reset();
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

private:
    std::function<void()> onSignal_;
    std::array<int, 2> pipe_{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, quitSignals.size()> previous_{};
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : watcher_(std::make_unique<Watcher>(std::move(onSignal)))
{
}

TerminationSignals::~TerminationSignals() = default;

} // namespace orvane::platform
