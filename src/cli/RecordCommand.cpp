// orvane record: the microphone test. Records the chosen microphone through the dictation's own
// capture path for N seconds into a WAV file in the recogniser's format (16 kHz mono 16-bit),
// drawing the live level on a terminal the way the recording overlay's meter does.
#include "async/BlockOn.h"
#include "async/RunLoop.h"
#include "async/ThreadPool.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/MicrophoneInput.h"
#include "cli/TerminalLevelMeter.h"
#include "platform/posix/PlistUserDefaults.h"
#include "platform/recorded/WavFileWriter.h"
#include "speech/BufferConverter.h"
#include "speech/MicrophoneCaptureError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace orvane::cli {

namespace {

using speech::MicrophoneCaptureError;

// Every buffer is converted to this format before it reaches the file; its sample rate also turns
// the frame count into seconds below.
constexpr platform::AudioFormat fileFormat{16000, 1, platform::SampleType::int16, true};

struct Options {
    double seconds;
    std::filesystem::path out;
};

Options parse(std::span<const std::string> args)
{
    Arguments arguments(args);
    const auto seconds = arguments.secondsOption("seconds");
    // secondsOption may return nothing, but this command needs a length.
    if (!seconds) throw UsageError("--seconds N is required");
    const auto out = arguments.requiredOption("out");
    arguments.finish();
    return {*seconds, out};
}

// The live level on the terminal, redrawn on the main loop.
struct Meter {
    // began stays empty until the capture has started, so the level handler draws nothing before
    // then.
    explicit Meter(double total) : totalSeconds(total) {}
    TerminalLevelMeter drawing{std::cerr};
    double totalSeconds;
    std::optional<async::TimePoint> began;
};

// One recording: the capture, and whether it began.
struct Recording {
    std::shared_ptr<speech::MicrophoneCapture> capture;
    bool started = false;
};

// The steps run in order: await start, mark the recording started, stamp the meter's start,
// schedule the stop, then write every buffer until the stream ends. The stop timer counts from the
// moment the capture started, not from launch.
async::Task<void> record(Recording& recording, async::RunLoop& loop, std::shared_ptr<Meter> meter,
                         platform::WavFileWriter& writer, double seconds)
{
    const speech::AudioStream stream = co_await recording.capture->start();
    // This flag decides below whether a failure happened at start and the empty file must go.
    recording.started = true;
    if (meter) meter->began = loop.now();
    loop.postDelayed(std::chrono::duration_cast<async::Duration>(std::chrono::duration<double>(seconds)),
                     [capture = recording.capture] { capture->stop(); });
    // One converter spans all buffers; the partial remainder it keeps is written by drain() once
    // the stream ends.
    speech::BufferConverter converter;
    while (const auto buffer = co_await stream.next()) writer.append(converter.convert(*buffer, fileFormat).block());
    if (const auto rest = converter.drain()) writer.append(rest->block());
    writer.close();
}

// Turns a capture failure into a message; failures that are not system errors pass through their
// own text.
std::string startFailure(const std::exception& failure, const MicrophoneInput& input)
{
    const auto* error = dynamic_cast<const std::system_error*>(&failure);
    if (!error) return failure.what();
    if (error->code() == MicrophoneCaptureError::permissionDenied) return "the sound server refused this program";
    // The server's admission is asked only after a failure, to tell an unreachable server from a
    // silent one: startTimedOut with Admission::unknown gives "no sound server could be reached".
    const bool unreachable = input.admission() == platform::PulseConnection::Admission::unknown;
    if (error->code() == MicrophoneCaptureError::startTimedOut)
        return unreachable ? "no sound server could be reached" : "the sound server did not answer in time";
    if (error->code() == MicrophoneCaptureError::inputFormatUnavailable)
        return unreachable ? "no sound server could be reached" : "no microphone is available";
    return error->what();
}

int run(std::span<const std::string> args)
{
    const Options options = parse(args);
    // The meter and the progress messages appear only when stderr is a terminal.
    const bool onTerminal = ::isatty(STDERR_FILENO) != 0;

    async::RunLoop loop;
    // Asks the sound server, so that the loop keeps drawing the meter.
    async::ThreadPool background(1);
    const auto defaults = std::make_shared<platform::PlistUserDefaults>(platform::standardUserDefaultsPath());
    const MicrophoneInput input;
    std::optional<platform::WavFileWriter> writer;
    try {
        // An output file that cannot be opened is reported as a usage error.
        writer.emplace(options.out, fileFormat);
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }

    Recording recording;
    // The run loop is the capture's clock, and the single background thread talks to the server.
    recording.capture = input.makeCapture(defaults, loop, background);
    const auto meter = onTerminal ? std::make_shared<Meter>(options.seconds) : nullptr;
    if (meter) {
        // The level may arrive off the main loop, so drawing is posted to it. Elapsed time is
        // clamped to the total: a level at 10.2 s of a 10 s recording draws 10.
        recording.capture->setAudioLevelHandler([&loop, meter](float level) {
            loop.post([&loop, meter, level] {
                if (!meter->began) return;
                const double elapsed = std::chrono::duration<double>(loop.now() - *meter->began).count();
                meter->drawing.show(level, std::min(elapsed, meter->totalSeconds), meter->totalSeconds);
            });
        });
        const auto name = input.chosenMicrophoneName(*defaults);
        std::cerr << "Recording " << options.seconds << " s from " << (name ? "“" + *name + "”" : "the default input")
                  << " into " << options.out.string() << '\n';
    }

    try {
        // Runs the loop until record() finishes or throws.
        async::blockOn(loop, record(recording, loop, meter, *writer, options.seconds));
    } catch (const std::exception& e) {
        // The capture is stopped on any failure, and the meter line is cleared before the message
        // is printed.
        recording.capture->stop();
        if (meter) meter->drawing.clear();
        if (!recording.started) {
            // Nothing was recorded: leave no empty file behind.
            writer.reset();
            // Removal errors are ignored: the file may never have been created.
            std::error_code ignored;
            std::filesystem::remove(options.out, ignored);
            std::cerr << "orvane record: " << startFailure(e, input) << '\n';
        } else {
            std::cerr << "orvane record: " << e.what() << '\n';
        }
        return exitFailure;
    }
    if (meter) meter->drawing.clear();
    // Frames over the sample rate: 48000 frames are 3 s.
    const double recorded = static_cast<double>(writer->frameCount()) / fileFormat.sampleRate;
    // Interruption is checked before emptiness, so an interruption with no frames still reports
    // the interruption.
    if (recording.capture->wasInterrupted()) {
        std::cerr << "orvane record: the sound server ended the recording after " << recorded << " s\n";
        return exitFailure;
    }
    if (writer->frameCount() == 0) {
        std::cerr << "orvane record: no audio came from the microphone\n";
        return exitFailure;
    }
    // A successful recording prints nothing unless stderr is a terminal.
    if (onTerminal) std::cerr << "Recorded " << recorded << " s into " << options.out.string() << '\n';
    return exitSuccess;
}

} // namespace

// Registers the command's name, its usage text and run() as its entry point.
extern const Command recordCommand{
    "record",
    "orvane record --seconds N --out FILE.wav\n"
    "                              records the chosen microphone for N seconds through the dictation's\n"
    "                              capture into a 16 kHz mono 16-bit WAV file; shows the level on a terminal",
    run,
};

} // namespace orvane::cli
