#pragma once

#include "pipeline/InputHistoryRecording.h"
#include "pipeline/OverlayController.h"
#include "platform/StringTables.h"
#include "speech/TextInsertionMethod.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orvane::cli {

// The event lines of `orvane dictate`: one compact JSON object per line, flushed at once, so a
// script sees each event as it happens. Callable from any thread; lines never interleave.
class DictationEvents {
public:
    explicit DictationEvents(std::ostream& out) : out_(out) {}

    // {"event":"overlay","mode":…,"text":…,"level":…}, the level rounded to 2 decimals.
    void overlay(pipeline::RecordingOverlayMode mode, const std::string& text, float level);
    void overlayHidden();
    void insert(std::string_view method, const std::string& text);
    void history(const std::string& text);
    void pasteboard(const std::string& text);
    void done();

private:
    void print(const std::string& line);

    std::mutex mutex_;
    std::ostream& out_;
};

// The recording overlay of a machine without a screen: prints what it would show, with the
// message a panel would show (the mode's default message when the text is empty). A repeated
// show of the same content prints nothing.
class PrintingOverlay final : public pipeline::OverlayController {
public:
    struct Hooks {
        // After a show in the copied or failure mode: the dictation's last display.
        std::function<void(pipeline::RecordingOverlayMode)> finalDisplayShown;
        std::function<void()> hidden;
    };

    PrintingOverlay(std::shared_ptr<DictationEvents> events, std::shared_ptr<const platform::StringTables> strings,
                    Hooks hooks);

    void show(pipeline::RecordingOverlayMode mode, const std::string& text, float audioLevel) override;
    void hide() override;

    // A failure was shown since the start.
    [[nodiscard]] bool hasShownFailure() const noexcept { return hasShownFailure_; }

private:
    struct Shown {
        pipeline::RecordingOverlayMode mode;
        std::string text;
        double level;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    const std::shared_ptr<DictationEvents> events_;
    const std::shared_ptr<const platform::StringTables> strings_;
    const Hooks hooks_;
    std::optional<Shown> shown_;
    bool hasShownFailure_ = false;
};

// An insertion technique that prints what it would insert, under the identifier of the
// technique it stands for.
class PrintingInsertionMethod final : public speech::TextInsertionMethod {
public:
    PrintingInsertionMethod(std::shared_ptr<DictationEvents> events, std::string identifier)
        : events_(std::move(events)), identifier_(std::move(identifier))
    {
    }

    [[nodiscard]] std::string identifier() const override { return identifier_; }
    async::Task<void> insert(std::string text) override;

private:
    const std::shared_ptr<DictationEvents> events_;
    const std::string identifier_;
};

// An input history that prints every transcript it is given instead of keeping it.
class PrintingHistory final : public pipeline::InputHistoryRecording {
public:
    explicit PrintingHistory(std::shared_ptr<DictationEvents> events) : events_(std::move(events)) {}

    void record(const std::string& text) override;

private:
    const std::shared_ptr<DictationEvents> events_;
};

} // namespace orvane::cli
