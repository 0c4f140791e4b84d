#pragma once

#include "platform/AudioFormat.h"
#include "platform/PcmBlock.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace orvane::platform {

// Cuts a stream of interleaved sample bytes that arrives in fragments of any size into blocks of
// a fixed number of frames, in arrival order. A sound server hands captured audio over in
// pieces that follow its own buffering, while the capture's tap takes blocks of one size.
//
// Fragments need not end on a frame or even a sample: the bytes are joined first and cut
// afterwards. Gaps in the stream (audio the server lost) are filled with silence of their
// length, so the frames after a gap keep their place in time.
//
// Not thread-safe; one thread feeds it.
class PcmBlockAssembler {
public:
    // Receives each finished block; it is the receiver's from then on.
    using BlockReceiver = std::function<void(std::shared_ptr<const PcmBlock>)>;

    // Throws std::invalid_argument when the format is not a valid interleaved format or
    // `blockFrames` is 0.
    PcmBlockAssembler(const AudioFormat& format, std::size_t blockFrames);

    [[nodiscard]] const AudioFormat& format() const noexcept { return format_; }
    [[nodiscard]] std::size_t blockFrames() const noexcept { return blockFrames_; }

    // Appends `bytes`, handing every block they complete to `receiver`.
    void append(std::span<const std::byte> bytes, const BlockReceiver& receiver);
    // Appends `byteCount` bytes of silence (zero samples), handing every block they complete to
    // `receiver`.
    void appendSilence(std::size_t byteCount, const BlockReceiver& receiver);
    // Hands the frames gathered since the last block to `receiver` as a shorter block, if there
    // are any; bytes of an incomplete frame are dropped. The next frames start a new block.
    void flush(const BlockReceiver& receiver);

    // Whole frames gathered since the last block.
    [[nodiscard]] std::size_t pendingFrames() const noexcept { return filledBytes_ / bytesPerFrame_; }

private:
    // Copies (or, without `source`, zeroes) up to the rest of the current block; returns how many
    // bytes it took.
    std::size_t fill(const std::byte* source, std::size_t byteCount);
    void handOver(std::size_t frames, const BlockReceiver& receiver);

    AudioFormat format_;
    std::size_t blockFrames_;
    std::size_t bytesPerFrame_;
    std::size_t blockBytes_;
    std::unique_ptr<PcmBlock> current_;
    std::size_t filledBytes_ = 0;
};

} // namespace orvane::platform
