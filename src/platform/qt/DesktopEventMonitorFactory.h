#pragma once

#include "platform/EventMonitor.h"

namespace orvane::platform {

class QtLocalKeyboardMonitors;
class X11KeyboardWatcher;

// The event monitors of the X11 desktop: global ones on the raw key events of the whole display,
// local ones on the key events of the application's own Qt windows. The global monitors see the
// application's own events too. Main thread only; both sources must outlive it.
class DesktopEventMonitorFactory final : public EventMonitorFactory {
public:
    DesktopEventMonitorFactory(X11KeyboardWatcher& desktop, QtLocalKeyboardMonitors& application);

    [[nodiscard]] std::unique_ptr<EventMonitor> addGlobalMonitor(std::uint64_t eventMask, GlobalHandler handler) override;
    [[nodiscard]] std::unique_ptr<EventMonitor> addLocalMonitor(std::uint64_t eventMask, LocalHandler handler) override;

private:
    X11KeyboardWatcher& desktop_;
    QtLocalKeyboardMonitors& application_;
};

} // namespace orvane::platform
