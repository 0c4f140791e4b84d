/*
 * Turns the overlay displays, insertions, history entries and pasteboard hand-offs of a dictation
 * into JSON event lines, each written whole under one mutex. PrintingOverlay resolves an empty
 * message to the mode's default text and drops a show that matches the last one. It records
 * whether a failure was shown and calls its hooks on a copied or failure display and on hide.
 * PrintingInsertionMethod and PrintingHistory pass their text straight to the events.
 */
#include "cli/DictationEvents.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace orvane::cli {

namespace {

// Rounds to two decimals, so 0.456 becomes 0.46; the overlay compares these rounded values, so a
// level change of under half a hundredth prints no new event.
double roundedLevel(float level)
{
    return std::round(static_cast<double>(level) * 100) / 100;
}

// The text a panel shows in `mode` for the message `text`.
std::string messageText(pipeline::RecordingOverlayMode mode, const std::string& text,
                        const platform::StringTables& strings)
{
    // A non-empty text is shown as given; only an empty one falls back to the mode's string table
    // entry, and recording and processing have none, so they stay empty.
    if (!text.empty()) return text;
    switch (mode) {
    case pipeline::RecordingOverlayMode::copied:
        return strings.text("overlay.copied");
    case pipeline::RecordingOverlayMode::failure:
        return strings.text("overlay.failed");
    case pipeline::RecordingOverlayMode::recording:
    case pipeline::RecordingOverlayMode::processing:
        break;
    }
    return {};
}

} // namespace

void DictationEvents::overlay(pipeline::RecordingOverlayMode mode, const std::string& text, float level)
{
    const nlohmann::ordered_json event{
        {"event", "overlay"}, {"mode", pipeline::modeName(mode)}, {"text", text}, {"level", roundedLevel(level)}};
    print(event.dump());
}

void DictationEvents::overlayHidden()
{
    print(nlohmann::ordered_json{{"event", "overlay-hidden"}}.dump());
}

void DictationEvents::insert(std::string_view method, const std::string& text)
{
    print(nlohmann::ordered_json{{"event", "insert"}, {"method", method}, {"text", text}}.dump());
}

void DictationEvents::history(const std::string& text)
{
    print(nlohmann::ordered_json{{"event", "history"}, {"text", text}}.dump());
}

void DictationEvents::pasteboard(const std::string& text)
{
    print(nlohmann::ordered_json{{"event", "pasteboard"}, {"text", text}}.dump());
}

void DictationEvents::done()
{
    print(nlohmann::ordered_json{{"event", "done"}}.dump());
}

void DictationEvents::print(const std::string& line)
{
    const std::lock_guard lock(mutex_);
    // The flush after every line lets a reading script act on each event before the next one
    // comes.
    out_ << line << '\n' << std::flush;
}

PrintingOverlay::PrintingOverlay(std::shared_ptr<DictationEvents> events,
                                 std::shared_ptr<const platform::StringTables> strings, Hooks hooks)
    : events_(std::move(events)), strings_(std::move(strings)), hooks_(std::move(hooks))
{
}

void PrintingOverlay::show(pipeline::RecordingOverlayMode mode, const std::string& text, float audioLevel)
{
    Shown next{mode, messageText(mode, text, *strings_), roundedLevel(audioLevel)};
    // Equality covers mode, resolved text and rounded level, so a repeated copied or failure
    // display neither prints again nor calls the final-display hook a second time.
    if (shown_ == next) return;
    shown_ = next;
    // The raw level is passed on because overlay() rounds it the same way, so the printed level
    // equals the one stored in shown_.
    events_->overlay(mode, next.text, audioLevel);
    if (mode == pipeline::RecordingOverlayMode::failure) hasShownFailure_ = true;
    const bool isFinal =
        mode == pipeline::RecordingOverlayMode::failure || mode == pipeline::RecordingOverlayMode::copied;
    if (isFinal && hooks_.finalDisplayShown) hooks_.finalDisplayShown(mode);
}

void PrintingOverlay::hide()
{
    // Forgetting the last display makes the next show print even when it repeats what was shown
    // before the hide.
    shown_.reset();
    events_->overlayHidden();
    if (hooks_.hidden) hooks_.hidden();
}

async::Task<void> PrintingInsertionMethod::insert(std::string text)
{
    events_->insert(identifier_, text);
    co_return;
}

void PrintingHistory::record(const std::string& text)
{
    // An empty transcript leaves no history event.
    if (!text.empty()) events_->history(text);
}

} // namespace orvane::cli
