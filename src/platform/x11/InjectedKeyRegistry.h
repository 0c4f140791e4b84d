#pragma once

#include "async/Executor.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::platform {

// The own-event marker on X11, where events carry no user data: the typing code records every
// key event it injects (keycode, press or release, and the user data of the event it posted),
// and each stream of events that the program watches keeps its own queue of them for a short
// time. An event that comes back from the device that injects (the XTEST keyboard) and matches a
// recorded injection is the program's own and carries that user data (the marker "ORVP"); every
// other event, another program's injected ones included, carries none. Main thread only.
class InjectedKeyRegistry {
public:
    // How much of what is injected a stream sees.
    enum class Coverage {
        // Every injected event, in order (raw events): only the oldest injection may match, so
        // another program's event cannot take the place of one still to come.
        everyInjection,
        // Some injected events (a grab, the program's own windows): a match also drops the older
        // injections, which this stream will never see.
        someInjections,
    };

    class Stream {
    public:
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // The user data of the program's injection that the event is, if it is one (it came from
        // the device that injects); the matched injection is used up.
        std::optional<std::int64_t> claim(unsigned keycode, bool isPress, async::TimePoint now);

    private:
        friend class InjectedKeyRegistry;
        struct Injection {
            unsigned keycode;
            bool isPress;
            async::TimePoint time;
            std::int64_t userData;
        };
        using List = std::vector<Stream*>;
        Stream(Coverage coverage, async::Duration memory, std::weak_ptr<List> registry);
        void forgetExpired(async::TimePoint now);

        Coverage coverage_;
        async::Duration memory_;
        std::weak_ptr<List> registry_;
        std::deque<Injection> injections_;
    };

    // How long an injection is remembered: it comes back within milliseconds unless the main
    // thread is busy.
    static constexpr async::Duration defaultMemory = std::chrono::seconds(2);

    explicit InjectedKeyRegistry(async::Duration memory = defaultMemory);
    InjectedKeyRegistry(const InjectedKeyRegistry&) = delete;
    InjectedKeyRegistry& operator=(const InjectedKeyRegistry&) = delete;

    // Records an injected key event, made for an event with `userData`, in every open stream.
    void recordInjection(unsigned keycode, bool isPress, async::TimePoint now, std::int64_t userData);

    // A new stream; it sees the injections recorded from now on.
    [[nodiscard]] std::unique_ptr<Stream> openStream(Coverage coverage);

private:
    async::Duration memory_;
    std::shared_ptr<Stream::List> streams_;
};

} // namespace orvane::platform
