/*
 * Derives a format's validity and sample layout from its fields: two interleaved channels give one
 * plane with stride 2, and two planar channels give two planes with stride 1.
 */
#include "platform/AudioFormat.h"

#include <cmath>

namespace orvane::platform {

bool AudioFormat::isValid() const noexcept
{
    // A NaN rate fails every comparison, but infinity passes > 0, which is why isfinite is checked
    // as well.
    return std::isfinite(sampleRate) && sampleRate > 0 && channelCount > 0;
}

std::size_t AudioFormat::bytesPerSample() const noexcept
{
    switch (sampleType) {
    case SampleType::float32:
        return sizeof(float);
    case SampleType::int16:
        return sizeof(std::int16_t);
    }
    return 0;
}

std::size_t AudioFormat::planeCount() const noexcept
{
    return isInterleaved ? 1 : channelCount;
}

std::size_t AudioFormat::stride() const noexcept
{
    return isInterleaved ? channelCount : 1;
}

} // namespace orvane::platform
