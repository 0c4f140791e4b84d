/*
 * Plays a WavFile into the installed tap from a jthread that start creates and stop joins. deliver
 * walks the file in blocks sized by the tap. In real-time pace it waits until each block's end
 * time, measured from when delivery began. It calls the tap under tapMutex_, so installTap and
 * removeTap wait for a running call. The end-of-file handler runs only once every frame has been
 * handed out.
 */
#include "platform/recorded/WavFileAudioEngine.h"

#include "platform/recorded/WavFileAudioDevices.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <stdexcept>

namespace orvane::platform {

WavFileAudioEngine::WavFileAudioEngine(std::shared_ptr<const WavFile> file, Pace pace)
    : file_(std::move(file)), pace_(pace)
{
    if (!file_) throw std::invalid_argument("WavFileAudioEngine: no file");
}

WavFileAudioEngine::~WavFileAudioEngine()
{
    stop();
}

bool WavFileAudioEngine::setInputDevice(std::uint32_t objectID)
{
    return objectID == WavFileAudioDevices::fileDeviceID;
}

void WavFileAudioEngine::installTap(std::size_t frames, const AudioFormat& format, TapBlock block)
{
    // Requiring the file's own format lets the blocks go out without any conversion.
    if (frames == 0 || format != file_->format())
        throw std::invalid_argument("WavFileAudioEngine: the tap must take the file's format in blocks of at least 1 frame");
    const std::lock_guard lock(tapMutex_);
    tap_ = std::move(block);
    tapFrames_ = frames;
}

void WavFileAudioEngine::removeTap()
{
    const std::lock_guard lock(tapMutex_);
    tap_ = nullptr;
}

async::Task<void> WavFileAudioEngine::start()
{
    // Does nothing while a thread is running. After stop has joined the thread, a new start plays
    // the file again from frame 0.
    if (!thread_.joinable()) thread_ = std::jthread([this](const std::stop_token& stop) { deliver(stop); });
    co_return;
}

void WavFileAudioEngine::stop()
{
    if (!thread_.joinable()) return;
    thread_.request_stop();
    paceWake_.notify_all();
    thread_.join();
}

void WavFileAudioEngine::deliver(const std::stop_token& stop)
{
    const AudioFormat& format = file_->format();
    const std::span<const float> samples(file_->samples());
    const std::size_t total = file_->frameCount();
    const auto began = std::chrono::steady_clock::now();
    std::size_t frame = 0;
    while (frame < total && !stop.stop_requested()) {
        std::size_t frames = 0;
        {
            const std::lock_guard lock(tapMutex_);
            // With no tap size set yet, the rest of the file goes in one block. With a tap of 4096
            // frames, a file of 48000 frames gives eleven blocks of 4096 and a last block of 2944.
            frames = tapFrames_ == 0 ? total - frame : std::min(tapFrames_, total - frame);
        }
        if (pace_ == Pace::realTime) {
            // A microphone hands a block over once its last frame has been heard.
            const auto heard = std::chrono::duration<double>(static_cast<double>(frame + frames) / format.sampleRate);
            // Due times are counted from began rather than from the previous wake, so lateness
            // does not accumulate. At 16000 Hz, the second block of 1600 frames is due 0.2 s after
            // began.
            const auto due = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(heard);
            std::unique_lock lock(paceMutex_);
            // The predicate is always false, so the wait returns false both at the due time and on
            // a stop request; the stop check is what ends the loop. Breaking here drops the block
            // and skips the end-of-file handler.
            if (paceWake_.wait_until(lock, stop, due, [] { return false; }) || stop.stop_requested()) break;
        }
        // The block covers frames times channelCount samples, starting at sample frame times
        // channelCount.
        auto block = std::make_shared<const PcmBlock>(PcmBlock::fromInterleaved<float>(
            format.sampleRate, format.channelCount, samples.subspan(frame * format.channelCount, frames * format.channelCount)));
        {
            const std::lock_guard lock(tapMutex_);
            // Without a tap the block is dropped, but the position still advances.
            if (tap_) tap_(std::move(block));
        }
        frame += frames;
    }
    if (frame >= total && endOfFile_) endOfFile_();
}

} // namespace orvane::platform
