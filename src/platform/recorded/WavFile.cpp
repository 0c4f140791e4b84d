/*
 * Loads sound files through libsndfile into a WavFile of interleaved floats. The constructor
 * enforces that every WavFile is valid interleaved float32 made of whole frames, which
 * frameCount's division relies on.
 */
#include "platform/recorded/WavFile.h"

#include <sndfile.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orvane::platform {

WavFile WavFile::read(const std::filesystem::path& file)
{
    SF_INFO info{};
    // sf_close is the deleter, so the handle is closed on every throw below as well.
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sound(sf_open(file.c_str(), SFM_READ, &info), sf_close);
    if (!sound) throw std::runtime_error("cannot read " + file.string() + ": " + sf_strerror(nullptr));
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0)
        throw std::runtime_error(file.string() + " holds no audio");

    const auto frames = static_cast<std::size_t>(info.frames);
    const auto channels = static_cast<std::uint32_t>(info.channels);
    // sf_readf_float counts frames, so the buffer holds frames times channels floats.
    std::vector<float> samples(frames * channels);
    const sf_count_t read = sf_readf_float(sound.get(), samples.data(), info.frames);
    if (read <= 0) throw std::runtime_error("cannot decode " + file.string() + ": " + sf_strerror(sound.get()));
    // A short read trims the buffer to the frames actually decoded: with 1000 frames declared and
    // 900 read in stereo, 1800 samples remain.
    samples.resize(static_cast<std::size_t>(read) * channels);
    return WavFile({static_cast<double>(info.samplerate), channels, SampleType::float32, true}, std::move(samples));
}

WavFile::WavFile(AudioFormat format, std::vector<float> samples) : format_(format), samples_(std::move(samples))
{
    if (!format_.isValid() || format_.sampleType != SampleType::float32 || !format_.isInterleaved ||
        samples_.size() % format_.channelCount != 0)
        throw std::invalid_argument("WavFile: samples must be whole frames of interleaved floats");
}

} // namespace orvane::platform
