/*
 * Writes interleaved PCM blocks to a WAV file through libsndfile: 16-bit PCM for int16 formats and
 * 32-bit float for every other format. The handle is kept in File together with the name used in
 * messages. close moves it out so it is closed only once, and the destructor closes only what
 * close has not. After close, append throws.
 */
#include "platform/recorded/WavFileWriter.h"

#include <sndfile.h>

#include <stdexcept>
#include <string>

namespace orvane::platform {

struct WavFileWriter::File {
    SNDFILE* sound;
    std::string name;
};

WavFileWriter::WavFileWriter(const std::filesystem::path& file, const AudioFormat& format) : format_(format)
{
    if (!format_.isValid() || !format_.isInterleaved)
        throw std::invalid_argument("WavFileWriter: the format must be valid and interleaved");
    SF_INFO info{};
    info.samplerate = static_cast<int>(format_.sampleRate);
    info.channels = static_cast<int>(format_.channelCount);
    // Any sample type other than int16 is written as float, and append reads float planes to
    // match.
    info.format = SF_FORMAT_WAV | (format_.sampleType == SampleType::int16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sound) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    file_ = std::make_unique<File>(File{sound, file.string()});
}

WavFileWriter::~WavFileWriter()
{
    if (file_) sf_close(file_->sound);
}

void WavFileWriter::append(const PcmBlock& block)
{
    if (block.format() != format_) throw std::invalid_argument("WavFileWriter: the block's format is not the file's");
    if (!file_) throw std::runtime_error("WavFileWriter: the file is closed");
    // libsndfile's writef calls count frames, not samples.
    const auto frames = static_cast<sf_count_t>(block.frameLength());
    const sf_count_t written = format_.sampleType == SampleType::int16
                                   ? sf_writef_short(file_->sound, block.plane<std::int16_t>(0).data(), frames)
                                   : sf_writef_float(file_->sound, block.plane<float>(0).data(), frames);
    if (written != frames)
        throw std::runtime_error("cannot write " + file_->name + ": " + sf_strerror(file_->sound));
    // The count grows only after a complete write; a short write throws and leaves it unchanged.
    frameCount_ += block.frameLength();
}

void WavFileWriter::close()
{
    if (!file_) return;
    // Moving the handle out first means that the destructor will not close it a second time, even
    // if sf_close fails and throws.
    const auto file = std::move(file_);
    if (sf_close(file->sound) != 0) throw std::runtime_error("cannot finish " + file->name);
}

} // namespace orvane::platform
