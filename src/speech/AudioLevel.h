#pragma once

#include "platform/PcmBlock.h"

namespace orvane::speech {

// The input level of a block for the recording overlay's meter, from 0 to 1: the RMS over all
// channels in dBFS, mapped so that about -42.4 dBFS and below read as 0 (silence) and -12 dBFS
// and above as 1. A block without frames or without float samples reads as 0.
[[nodiscard]] float audioLevel(const platform::PcmBlock& block) noexcept;

} // namespace orvane::speech
