/*
 * Recording appends each injection to the queue of every open stream, and each stream's claim
 * matches events that come back against its own queue only. The registry keeps raw pointers to its
 * streams in a shared list, and each stream holds only a weak pointer to that list. A stream
 * destroyed first removes itself from the list; a stream that outlives the registry finds the list
 * gone and skips that step.
 */
#include "platform/x11/InjectedKeyRegistry.h"

#include <algorithm>

namespace orvane::platform {

InjectedKeyRegistry::InjectedKeyRegistry(async::Duration memory)
    : memory_(memory), streams_(std::make_shared<Stream::List>())
{
}

void InjectedKeyRegistry::recordInjection(unsigned keycode, bool isPress, async::TimePoint now, std::int64_t userData)
{
    // Expired entries are dropped before the new one is appended, so a stream that never claims
    // still holds only entries younger than memory_.
    for (Stream* stream : *streams_) {
        stream->forgetExpired(now);
        stream->injections_.push_back({keycode, isPress, now, userData});
    }
}

std::unique_ptr<InjectedKeyRegistry::Stream> InjectedKeyRegistry::openStream(Coverage coverage)
{
    std::unique_ptr<Stream> stream(new Stream(coverage, memory_, streams_));
    streams_->push_back(stream.get());
    return stream;
}

InjectedKeyRegistry::Stream::Stream(Coverage coverage, async::Duration memory, std::weak_ptr<List> registry)
    : coverage_(coverage), memory_(memory), registry_(std::move(registry))
{
}

InjectedKeyRegistry::Stream::~Stream()
{
    if (const auto streams = registry_.lock()) std::erase(*streams, this);
}

void InjectedKeyRegistry::Stream::forgetExpired(async::TimePoint now)
{
    while (!injections_.empty() && now - injections_.front().time > memory_) injections_.pop_front();
}

std::optional<std::int64_t> InjectedKeyRegistry::Stream::claim(unsigned keycode, bool isPress, async::TimePoint now)
{
    forgetExpired(now);
    const auto matches = [&](const Injection& injection) {
        return injection.keycode == keycode && injection.isPress == isPress;
    };
    if (coverage_ == Coverage::everyInjection) {
        if (injections_.empty() || !matches(injections_.front())) return std::nullopt;
        const std::int64_t userData = injections_.front().userData;
        injections_.pop_front();
        return userData;
    }
    const auto found = std::find_if(injections_.begin(), injections_.end(), matches);
    if (found == injections_.end()) return std::nullopt;
    const std::int64_t userData = found->userData;
    // The older entries before the match are injections this stream will never see, so they go
    // with it; for example, a queue A, B, C that matches B leaves only C.
    injections_.erase(injections_.begin(), std::next(found));
    return userData;
}

} // namespace orvane::platform
