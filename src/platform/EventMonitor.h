#pragma once

#include "platform/KeyboardEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::platform {

// An installed event monitor. Destroying it removes the monitor; no handler call starts after
// the destructor has returned. It may be destroyed from inside a handler, its own included: the
// handler finishes and the event at hand goes on with its answer. Main thread only.
class EventMonitor {
public:
    virtual ~EventMonitor() = default;

protected:
    EventMonitor() = default;
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;
};

// Installs keyboard event monitors, which observe events on their way to the applications.
// Main thread only; handlers run on the main thread.
class EventMonitorFactory {
public:
    using GlobalHandler = std::function<void(const KeyboardEvent& event)>;
    // Returns the event to deliver, or nullopt to withhold it.
    using LocalHandler = std::function<std::optional<KeyboardEvent>(const KeyboardEvent& event)>;

    virtual ~EventMonitorFactory() = default;

    // Observes the events of `eventMask` (a mask of eventMaskBit(type)) delivered to other
    // applications; it can neither change nor withhold them. An adapter that cannot tell which
    // application receives an event may show this application's events too, so handlers must
    // tolerate seeing one event from a global and a local monitor. nullptr when unavailable.
    [[nodiscard]] virtual std::unique_ptr<EventMonitor> addGlobalMonitor(std::uint64_t eventMask,
                                                                         GlobalHandler handler) = 0;
    // Sees the events of `eventMask` delivered to this application before its windows do. Local
    // monitors run in the order they were installed, each receiving what the one before returned;
    // a withheld event goes no further. nullptr when unavailable.
    [[nodiscard]] virtual std::unique_ptr<EventMonitor> addLocalMonitor(std::uint64_t eventMask,
                                                                        LocalHandler handler) = 0;

protected:
    EventMonitorFactory() = default;
    EventMonitorFactory(const EventMonitorFactory&) = default;
    EventMonitorFactory& operator=(const EventMonitorFactory&) = default;
};

} // namespace orvane::platform
