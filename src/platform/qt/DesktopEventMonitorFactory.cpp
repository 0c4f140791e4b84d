/*
 * Hands out event monitors from two objects held by reference, so both must outlive the factory.
 * Global monitors come from the X11 watcher and local ones from the Qt application monitors, each
 * call passing the mask and handler straight through.
 */
#include "platform/qt/DesktopEventMonitorFactory.h"

#include "platform/qt/QtLocalKeyboardMonitors.h"
#include "platform/x11/X11KeyboardWatcher.h"

#include <utility>

namespace orvane::platform {

DesktopEventMonitorFactory::DesktopEventMonitorFactory(X11KeyboardWatcher& desktop, QtLocalKeyboardMonitors& application)
    : desktop_(desktop), application_(application)
{
}

std::unique_ptr<EventMonitor> DesktopEventMonitorFactory::addGlobalMonitor(std::uint64_t eventMask,
                                                                           GlobalHandler handler)
{
    return desktop_.addMonitor(eventMask, std::move(handler));
}

std::unique_ptr<EventMonitor> DesktopEventMonitorFactory::addLocalMonitor(std::uint64_t eventMask,
                                                                          LocalHandler handler)
{
    return application_.add(eventMask, std::move(handler));
}

} // namespace orvane::platform
