#pragma once

#include "platform/Window.h"
#include "ui/FocusScreen.h"

#include <QPointer>
#include <QScreen>

#include <memory>
#include <vector>

class QMargins;
class QRect;
class QWidget;

namespace orvane::ui {

// A top-level window of the desktop that hosts one view, as the application model keeps its
// windows: made once, hidden when closed and shown again later. The content has the described
// size and cannot be resized by the user; a view that needs more height than that (a long
// message in a larger font) makes the window taller rather than being cut off. No window is
// larger than the available area of its screen with the window manager's frame around it (the
// views scroll what does not fit).
//
// Each time the window comes onto the screen it asks where the user works and appears once the
// answer is there, on the screen of the focused window (else the pointer's, else the primary
// one): centred there the first time, and where it was before when that lies on the same screen;
// a later answer that names another screen moves it there. Its title bar is always on the
// screen. A window that is not closable has no close button and ignores the window manager's
// close requests.
//
// The key-window state follows Qt's window activation; observers hear of every change, of a
// close by the user or by `close`, synchronously on the GUI thread.
class HostWindow final : public platform::Window {
public:
    // Takes `view` as the window's content.
    HostWindow(const platform::WindowDescription& description, std::unique_ptr<QWidget> view,
               LocateFocus locateFocus);
    ~HostWindow() override;

    [[nodiscard]] bool isKeyWindow() const override;
    void show() override;
    void close() override;

    [[nodiscard]] async::Subscription observeWillClose(Observer observer) override;
    [[nodiscard]] async::Subscription observeDidBecomeKey(Observer observer) override;
    [[nodiscard]] async::Subscription observeDidResignKey(Observer observer) override;

    // The top-level widget, for tests and screenshots.
    [[nodiscard]] QWidget& widget() const noexcept;
    [[nodiscard]] QWidget& view() const noexcept { return *view_; }

private:
    class Frame;
    struct Entry {
        Observer observer;
        bool active = true;
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    static async::Subscription add(const std::shared_ptr<List>& list, Observer observer);
    static void notify(const std::shared_ptr<List>& list);
    // Qt's activation changed, or the window went away: tells the observers what changed.
    void activationChanged(bool isActive);
    void willClose();
    // The answer to where the user works: the window's screen from now on.
    void placeOnScreenOf(const platform::FocusLocation& focus);
    // The available area (without panels) of the window's screen.
    [[nodiscard]] QRect availableArea() const;
    // Sizes the window to the described content size, or taller when the view needs it, within
    // the screen's available area.
    void fit();
    // The window manager's frame: as Qt knows it once shown, else as most window managers draw it.
    [[nodiscard]] QMargins frameMargins() const;
    // `content` moved so that it lies in `area` with its frame, the title bar first.
    [[nodiscard]] QRect placedWithin(const QRect& area, QRect content) const;

    std::unique_ptr<Frame> frame_;
    QWidget* view_;
    int contentWidth_;
    int contentHeight_;
    bool isKey_ = false;
    bool hasBeenShown_ = false;
    LocateFocus locateFocus_;
    // The window waits for the first answer to where the user works before it shows.
    bool appearing_ = false;
    async::Subscription focusRequest_;
    QPointer<QScreen> screen_;
    std::shared_ptr<List> willClose_ = std::make_shared<List>();
    std::shared_ptr<List> didBecomeKey_ = std::make_shared<List>();
    std::shared_ptr<List> didResignKey_ = std::make_shared<List>();
};

} // namespace orvane::ui
