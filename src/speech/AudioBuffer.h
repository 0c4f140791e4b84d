#pragma once

#include "platform/PcmBlock.h"

#include <memory>
#include <stdexcept>

namespace orvane::speech {

// One block of captured audio as it travels from the capture source through the converter to
// the recogniser. Copies share the block, which no one changes once it is wrapped, so a buffer
// may cross threads freely. Two buffers are equal when they share the same block: a converter
// that has nothing to do hands back that very buffer, and callers can tell.
class AudioBuffer {
public:
    explicit AudioBuffer(platform::PcmBlock block)
        : block_(std::make_shared<const platform::PcmBlock>(std::move(block)))
    {
    }
    // Throws std::invalid_argument when `block` is null.
    explicit AudioBuffer(std::shared_ptr<const platform::PcmBlock> block) : block_(std::move(block))
    {
        if (!block_) throw std::invalid_argument("AudioBuffer: no block");
    }

    [[nodiscard]] const platform::PcmBlock& block() const noexcept { return *block_; }
    // The block itself, for handing it on without a copy.
    [[nodiscard]] const std::shared_ptr<const platform::PcmBlock>& sharedBlock() const noexcept { return block_; }
    [[nodiscard]] const platform::AudioFormat& format() const noexcept { return block_->format(); }
    [[nodiscard]] std::size_t frameLength() const noexcept { return block_->frameLength(); }

    friend bool operator==(const AudioBuffer& a, const AudioBuffer& b) noexcept { return a.block_ == b.block_; }

private:
    std::shared_ptr<const platform::PcmBlock> block_;
};

} // namespace orvane::speech
