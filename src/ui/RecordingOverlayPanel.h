#pragma once

#include "pipeline/OverlayController.h"
#include "platform/StringTables.h"
#include "ui/FocusScreen.h"
#include "ui/RecordingOverlayState.h"

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace orvane::ui {

class RecordingOverlayView;

// The recording overlay on the desktop: a small borderless panel near the bottom centre of the
// screen where the user works (the focused window's, else the pointer's, else the primary one)
// that stays above other windows, never takes the keyboard focus, is shown without activating the
// application, and lets mouse clicks through to the windows below.
//
// The panel is made on the first `show` and kept; `hide` only takes it off the screen. Each time
// it comes onto the screen it asks where the user works and appears once the answer is there (a
// provisional one comes within a moment); a later answer that names another screen moves it.
// While on the screen it is measured and placed again only when the mode or the message changes:
// the many level updates of a recording just redraw the meter. GUI thread only.
//
// `prepare` makes the panel ahead of the first `show` and draws each mode once off the screen, so
// that Qt's work done only once per process (the native window, its icon, shaping the message
// font's scripts, the first drawing) is not done while the user dictates.
class RecordingOverlayPanel final : public pipeline::OverlayController {
public:
    // The content is measured within this size; the panel is never smaller than the minimum.
    static constexpr QSize proposedSize{448, 120};
    static constexpr QSize minimumSize{72, 44};
    // From the bottom of the screen's available area (above panels and docks) to the panel.
    static constexpr int bottomDistance = 42;
    // The background's opacity where a compositor blends it with what lies below.
    static constexpr double translucentBackgroundOpacity = 0.9;

    // What the overlay asks of the desktop, each asked afresh when needed.
    struct Environment {
        // The user asked desktop animations to be reduced; asked when the mode or the message
        // changes (a level update keeps the answer).
        std::function<bool()> reduceMotion;
        // A compositor blends translucent windows; without one the panel is opaque and its
        // rounded corners are cut out by a window mask. Asked when the panel is placed.
        std::function<bool()> isCompositing;
        // Where the user works; asked each time the panel comes onto the screen.
        LocateFocus locateFocus;
    };

    RecordingOverlayPanel(std::shared_ptr<const platform::StringTables> strings, Environment environment);
    ~RecordingOverlayPanel() override;

    void show(pipeline::RecordingOverlayMode mode, const std::string& text, float audioLevel) override;
    void hide() override;

    // Makes the panel's window, without showing it, and measures and draws each mode (a message
    // in Japanese and in Latin letters among them) off the screen, one step per turn of the event
    // loop so that none holds the loop long. The first `show` ends what is left of it. Leaves the
    // panel as `show` expects it: hidden, with nothing shown yet.
    void prepare();

    // The message of the copied and failure modes: `state.text` unless it is empty, else the
    // mode's own ("overlay.copied", "overlay.failed"); empty for the other modes.
    [[nodiscard]] static std::string messageText(const RecordingOverlayState& state,
                                                 const platform::StringTables& strings);

    // The panel and its content, once the first `show` has made them.
    [[nodiscard]] QWidget* panel() const noexcept { return panel_.get(); }
    [[nodiscard]] RecordingOverlayView* view() const noexcept { return view_; }
    // `prepare` has steps left.
    [[nodiscard]] bool isPreparing() const noexcept { return preparation_ != nullptr; }
    // The state the panel was last measured and placed for.
    [[nodiscard]] const std::optional<RecordingOverlayState>& frameState() const noexcept { return frameState_; }

private:
    void makePanel();
    // The steps of `prepare`, from `step` on, each in its own turn of the event loop.
    void prepareFrom(std::size_t step);
    // Measures and draws `state` into an image: everything the screen's first drawing needs.
    void drawOffScreen(const RecordingOverlayState& state);
    // The answer to where the user works: the panel's screen from now on.
    void placeOnScreenOf(const platform::FocusLocation& focus);
    void reposition();

    std::shared_ptr<const platform::StringTables> strings_;
    Environment environment_;
    std::unique_ptr<QWidget> panel_;
    RecordingOverlayView* view_ = nullptr;
    std::optional<RecordingOverlayState> frameState_;
    bool reduceMotion_ = false;
    // The panel waits for the first answer to where the user works before it shows.
    bool appearing_ = false;
    async::Subscription focusRequest_;
    QPointer<QScreen> screen_;
    // While `prepare` has steps left: the steps' receiver, deleted to cancel them.
    std::unique_ptr<QObject> preparation_;
};

} // namespace orvane::ui
