#pragma once

#include "async/Published.h"

#include <functional>
#include <string>

namespace orvane::platform {

// How a window of the application is made: its title, which title-bar buttons it has and the
// size of its content, in points. Every window opens centred on the screen.
struct WindowDescription {
    // Localized; shown in the title bar unless `showsTitle` is false (the window switcher and the
    // accessibility tree still use it).
    std::string title;
    bool showsTitle = true;
    // The user can close the window from its title bar.
    bool isClosable = true;
    // The user can minimize the window.
    bool isMiniaturizable = false;
    double contentWidth = 0;
    double contentHeight = 0;

    friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

// One window of the application, as the application model keeps it: the model creates each
// window once and keeps it when it is closed, so that a later request shows it again.
//
// Main thread only. Observers are called on the main thread, synchronously, while the window
// changes state; they may call back into the window.
class Window {
public:
    using Observer = std::function<void()>;

    virtual ~Window() = default;

    // The window has the keyboard focus.
    [[nodiscard]] virtual bool isKeyWindow() const = 0;

    // Brings this application to the front (whatever application is active now) and makes the
    // window visible, frontmost and key. A window that was closed comes back.
    virtual void show() = 0;

    // Takes the window off the screen, as its close button does; the will-close observers are
    // called first. The window remains usable: `show` brings it back.
    virtual void close() = 0;

    // The window is about to close, by `close` or by the user.
    [[nodiscard]] virtual async::Subscription observeWillClose(Observer observer) = 0;
    // The window received the keyboard focus.
    [[nodiscard]] virtual async::Subscription observeDidBecomeKey(Observer observer) = 0;
    // The window lost the keyboard focus (to another window, another application, or by closing).
    [[nodiscard]] virtual async::Subscription observeDidResignKey(Observer observer) = 0;

protected:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

} // namespace orvane::platform
