#pragma once

#include "async/AsyncChannel.h"
#include "speech/AudioBuffer.h"

namespace orvane::speech {

// The receiving end of a capture source's audio: buffers in capture order, ending after the
// source is stopped. One task reads it. The capture source keeps the channel's sending end and
// closes it when it stops.
class AudioStream {
public:
    explicit AudioStream(async::AsyncChannel<AudioBuffer> channel) : channel_(std::move(channel)) {}

    // `std::optional<AudioBuffer> buffer = co_await stream.next();` gives the next buffer, or
    // nothing once the stream has ended; in a cancelled task it ends with the cancellation error.
    [[nodiscard]] auto next() const { return channel_.receive(); }

private:
    async::AsyncChannel<AudioBuffer> channel_;
};

} // namespace orvane::speech
