#pragma once

#include "pipeline/OverlayController.h"
#include "support/EventLog.h"

#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::testing {

// An overlay that records every call instead of drawing.
class RecordingOverlay final : public pipeline::OverlayController {
public:
    struct Shown {
        pipeline::RecordingOverlayMode mode;
        std::string text;
        float level;

        // The defaulted equality compares the mode, the text and the level exactly, float
        // included, so a test must expect the very level that was passed in.
        friend bool operator==(const Shown&, const Shown&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Shown& shown)
        {
            return out << "show(" << pipeline::modeName(shown.mode) << ", \"" << shown.text << "\", " << shown.level << ")";
        }
    };
    // One call: what `show` was given, or nothing for `hide`.
    using Call = std::optional<Shown>;

    // Shared with other recorders, so "overlay: ..." lines interleave with their events in the
    // order the calls happened.
    std::shared_ptr<EventLog> log;

    void show(pipeline::RecordingOverlayMode mode, const std::string& text, float audioLevel) override
    {
        // The call is recorded first, so the log line is printed from the stored entry through the
        // operator<< above.
        calls_.push_back(Shown{mode, text, audioLevel});
        if (log) {
            std::ostringstream event;
            event << "overlay: " << *calls_.back();
            log->add(event.str());
        }
    }

    void hide() override
    {
        calls_.emplace_back(std::nullopt);
        if (log) log->add("overlay: hide");
    }

    [[nodiscard]] const std::vector<Call>& calls() const noexcept { return calls_; }
    // The last call was a `show`.
    [[nodiscard]] bool isVisible() const noexcept { return !calls_.empty() && calls_.back().has_value(); }
    // What is on screen now, if anything.
    [[nodiscard]] std::optional<Shown> current() const { return isVisible() ? calls_.back() : std::nullopt; }
    // Every `show` call, in order.
    [[nodiscard]] std::vector<Shown> shows() const
    {
        std::vector<Shown> result;
        for (const auto& call : calls_)
            if (call) result.push_back(*call);
        return result;
    }
    [[nodiscard]] std::size_t hideCount() const noexcept
    {
        std::size_t count = 0;
        // A hide is stored as an empty optional, so it adds 1 and every show adds 0: show, hide,
        // hide gives 2.
        for (const auto& call : calls_) count += call ? 0 : 1;
        return count;
    }
    // Only the recorded calls go; lines already added to the log stay there.
    void clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
};

} // namespace orvane::testing
