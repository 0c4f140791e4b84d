#pragma once

#include "platform/AudioFormat.h"
#include "platform/PcmBlock.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace orvane::platform {

// Writes a WAV file block by block as audio comes in (libsndfile), so a long recording never
// sits in memory. The samples are stored in the format's sample type: 16-bit PCM or 32-bit
// float. The header gets its final length at `close`.
class WavFileWriter {
public:
    // Creates (or replaces) `file` for interleaved audio in `format`. Throws std::runtime_error
    // with the reason when it cannot, std::invalid_argument for a format that is not valid and
    // interleaved.
    WavFileWriter(const std::filesystem::path& file, const AudioFormat& format);
    // Closes the file if `close` was not called (a failure then goes unreported).
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    [[nodiscard]] const AudioFormat& format() const noexcept { return format_; }
    // The frames written so far.
    [[nodiscard]] std::size_t frameCount() const noexcept { return frameCount_; }

    // Appends the block's frames. Throws std::invalid_argument when its format is not the
    // file's, std::runtime_error when writing fails or the file is closed.
    void append(const PcmBlock& block);
    // Finishes the file. Throws std::runtime_error when that fails.
    void close();

private:
    struct File;

    AudioFormat format_;
    std::unique_ptr<File> file_;
    std::size_t frameCount_ = 0;
};

} // namespace orvane::platform
