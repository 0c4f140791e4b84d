/*
 * Builds a PcmBlock's sample storage, one zeroed vector of the format's sample type, and checks
 * the bounds that the header's inline accessors rely on.
 */
#include "platform/PcmBlock.h"

#include <limits>
#include <stdexcept>

namespace orvane::platform {

namespace {

std::variant<std::vector<float>, std::vector<std::int16_t>> makeSamples(const AudioFormat& format,
                                                                       std::size_t frameCapacity)
{
    if (!format.isValid()) throw std::invalid_argument("PcmBlock: invalid audio format");
    // Checked by division so that the product below cannot wrap around.
    if (frameCapacity > std::numeric_limits<std::size_t>::max() / format.channelCount)
        throw std::length_error("PcmBlock: frame capacity too large");
    // For example, 480 frames of 2 channels gives 960 zeroed samples.
    const std::size_t count = frameCapacity * format.channelCount;
    switch (format.sampleType) {
    case SampleType::float32:
        return std::vector<float>(count);
    case SampleType::int16:
        return std::vector<std::int16_t>(count);
    }
    // Reached only for a sampleType outside the enumerators.
    throw std::invalid_argument("PcmBlock: unknown sample type");
}

} // namespace

// frameLength starts equal to the capacity, so a fresh block is wholly valid until setFrameLength
// shortens it.
PcmBlock::PcmBlock(const AudioFormat& format, std::size_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity), frameLength_(frameCapacity),
      samples_(makeSamples(format, frameCapacity))
{
}

void PcmBlock::setFrameLength(std::size_t frames)
{
    if (frames > frameCapacity_) throw std::out_of_range("PcmBlock: frame length exceeds the capacity");
    frameLength_ = frames;
}

void PcmBlock::checkPlaneAccess(SampleType requested, std::size_t index) const
{
    if (requested != format_.sampleType) throw std::invalid_argument("PcmBlock: sample type does not match the format");
    if (index >= format_.planeCount()) throw std::out_of_range("PcmBlock: no such plane");
}

} // namespace orvane::platform
