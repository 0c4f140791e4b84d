#pragma once

#include "async/Executor.h"
#include "platform/EventMonitor.h"
#include "platform/x11/InjectedKeyRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace orvane::platform {

// Local event monitors: the key events of this application's own Qt windows, seen through an
// application-wide event filter before any window receives them, translated like the desktop's
// (virtual key code by the key's position, taken from the X keycode that Qt passes on as the
// native scan code; modifier flags of the keys held, asked of the window system; the own-event
// marker for the program's injected keys). A monitor that withholds a key press also keeps it
// from triggering the application's keyboard shortcuts. Main thread only; create it after the
// QCoreApplication.
class QtLocalKeyboardMonitors {
public:
    // The modifier flags of the keys held right after the press or release of X keycode
    // `keycode` at server time `time`.
    using FlagsSource = std::function<std::uint64_t(unsigned keycode, bool isPress, unsigned long time)>;

    QtLocalKeyboardMonitors(InjectedKeyRegistry& injected, FlagsSource flags, const async::Executor& clock);
    ~QtLocalKeyboardMonitors();
    QtLocalKeyboardMonitors(const QtLocalKeyboardMonitors&) = delete;
    QtLocalKeyboardMonitors& operator=(const QtLocalKeyboardMonitors&) = delete;

    // A local monitor of the events of `eventMask` (a mask of eventMaskBit(type)).
    [[nodiscard]] std::unique_ptr<EventMonitor> add(std::uint64_t eventMask, EventMonitorFactory::LocalHandler handler);

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace orvane::platform
