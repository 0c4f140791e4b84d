/*
 * Gathers interleaved sample bytes into one PcmBlock at a time. fill copies or zeroes bytes into
 * the current block's storage at filledBytes_. append and appendSilence loop until their input is
 * used up, calling handOver each time the count reaches blockBytes_. handOver gives the block away
 * and resets the count, so the next fill allocates a fresh block.
 */
#include "platform/pulse/PcmBlockAssembler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvane::platform {

namespace {

// The format is interleaved, so plane 0 holds every channel's samples and the block's bytes run
// from its start.
std::byte* bytesOf(PcmBlock& block)
{
    // The plane's storage runs over the whole capacity, whatever the frame length says.
    switch (block.format().sampleType) {
    case SampleType::float32:
        return reinterpret_cast<std::byte*>(block.plane<float>(0).data());
    case SampleType::int16:
        return reinterpret_cast<std::byte*>(block.plane<std::int16_t>(0).data());
    }
    return nullptr;
}

} // namespace

// Example: 2 channels of 4-byte samples with 480 frames give bytesPerFrame_ 8 and blockBytes_
// 3840.
PcmBlockAssembler::PcmBlockAssembler(const AudioFormat& format, std::size_t blockFrames)
    : format_(format), blockFrames_(blockFrames), bytesPerFrame_(format.bytesPerSample() * format.channelCount),
      blockBytes_(blockFrames * bytesPerFrame_)
{
    if (!format_.isValid() || !format_.isInterleaved)
        throw std::invalid_argument("PcmBlockAssembler: the format must be a valid interleaved format");
    if (blockFrames_ == 0) throw std::invalid_argument("PcmBlockAssembler: a block needs at least one frame");
}

void PcmBlockAssembler::append(std::span<const std::byte> bytes, const BlockReceiver& receiver)
{
    while (!bytes.empty()) {
        bytes = bytes.subspan(fill(bytes.data(), bytes.size()));
        if (filledBytes_ == blockBytes_) handOver(blockFrames_, receiver);
    }
}

void PcmBlockAssembler::appendSilence(std::size_t byteCount, const BlockReceiver& receiver)
{
    while (byteCount > 0) {
        byteCount -= fill(nullptr, byteCount);
        if (filledBytes_ == blockBytes_) handOver(blockFrames_, receiver);
    }
}

void PcmBlockAssembler::flush(const BlockReceiver& receiver)
{
    // Example: 21 bytes at 8 bytes per frame hand over 2 frames and drop 5 bytes. With no whole
    // frame, the partial block and its bytes are simply discarded.
    const std::size_t frames = pendingFrames();
    if (frames > 0) {
        handOver(frames, receiver);
    } else {
        current_.reset();
        filledBytes_ = 0;
    }
}

std::size_t PcmBlockAssembler::fill(const std::byte* source, std::size_t byteCount)
{
    // A new block starts with zero samples.
    if (!current_) current_ = std::make_unique<PcmBlock>(format_, blockFrames_);
    // Taking at most the rest of the block lets the callers' loops hand over at each boundary.
    // Example: 5000 bytes into an empty 3840-byte block take 3840, hand it over, then take 1160.
    const std::size_t taken = std::min(byteCount, blockBytes_ - filledBytes_);
    std::byte* target = bytesOf(*current_) + filledBytes_;
    if (source)
        std::memcpy(target, source, taken);
    else
        std::memset(target, 0, taken);
    filledBytes_ += taken;
    return taken;
}

void PcmBlockAssembler::handOver(std::size_t frames, const BlockReceiver& receiver)
{
    std::unique_ptr<PcmBlock> block = std::move(current_);
    filledBytes_ = 0;
    // Only the frame length shrinks for a short block; its storage keeps the full capacity.
    block->setFrameLength(frames);
    if (receiver) receiver(std::move(block));
}

} // namespace orvane::platform
