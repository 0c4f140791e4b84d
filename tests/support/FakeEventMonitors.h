#pragma once

#include "platform/EventMonitor.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane::testing {

// Event monitors in memory: `deliverGlobal` and `deliverLocal` show an event to the installed
// monitors as the system would. Header-only.
class FakeEventMonitorFactory final : public platform::EventMonitorFactory {
public:
    // The next add...Monitor calls return no monitor.
    bool failsInstallation = false;

    [[nodiscard]] std::unique_ptr<platform::EventMonitor> addGlobalMonitor(std::uint64_t eventMask,
                                                                           GlobalHandler handler) override
    {
        if (failsInstallation) return nullptr;
        return add(eventMask, [handler = std::move(handler)](const platform::KeyboardEvent& event) {
            handler(event);
            return std::optional(event);
        }, /*isGlobal=*/true);
    }

    [[nodiscard]] std::unique_ptr<platform::EventMonitor> addLocalMonitor(std::uint64_t eventMask,
                                                                          LocalHandler handler) override
    {
        if (failsInstallation) return nullptr;
        return add(eventMask, std::move(handler), /*isGlobal=*/false);
    }

    // An event delivered to another application: every global monitor of its type sees it.
    void deliverGlobal(const platform::KeyboardEvent& event)
    {
        for (const auto& entry : matching(event, true)) {
            if (!entry->removed) entry->handler(event);
        }
    }

    // An event delivered to this application: its local monitors see it in order; returns what
    // reaches the window (nullopt when a monitor withheld it).
    std::optional<platform::KeyboardEvent> deliverLocal(const platform::KeyboardEvent& event)
    {
        std::optional<platform::KeyboardEvent> current = event;
        for (const auto& entry : matching(event, false)) {
            if (entry->removed) continue;
            current = entry->handler(*current);
            if (!current) break;
        }
        return current;
    }

    [[nodiscard]] std::size_t globalMonitorCount() const { return count(true); }
    [[nodiscard]] std::size_t localMonitorCount() const { return count(false); }
    // Installed monitors whose mask is exactly `eventMask`.
    [[nodiscard]] std::size_t monitorCount(bool isGlobal, std::uint64_t eventMask) const
    {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return entry->isGlobal == isGlobal && entry->eventMask == eventMask;
        }));
    }

private:
    struct Entry {
        std::uint64_t eventMask;
        LocalHandler handler;
        bool isGlobal;
        bool removed = false;
    };

    class Monitor final : public platform::EventMonitor {
    public:
        Monitor(FakeEventMonitorFactory& factory, std::shared_ptr<Entry> entry)
            : factory_(factory), entry_(std::move(entry))
        {
        }
        ~Monitor() override
        {
            entry_->removed = true;
            std::erase(factory_.entries_, entry_);
        }

    private:
        FakeEventMonitorFactory& factory_;
        std::shared_ptr<Entry> entry_;
    };

    std::unique_ptr<platform::EventMonitor> add(std::uint64_t eventMask, LocalHandler handler, bool isGlobal)
    {
        auto entry = std::make_shared<Entry>(Entry{eventMask, std::move(handler), isGlobal});
        entries_.push_back(entry);
        return std::make_unique<Monitor>(*this, std::move(entry));
    }

    // A snapshot, so that handlers may add and remove monitors (their own included) meanwhile.
    [[nodiscard]] std::vector<std::shared_ptr<Entry>> matching(const platform::KeyboardEvent& event, bool isGlobal) const
    {
        std::vector<std::shared_ptr<Entry>> found;
        for (const auto& entry : entries_) {
            if (entry->isGlobal == isGlobal && (entry->eventMask & platform::eventMaskBit(event.type)) != 0) {
                found.push_back(entry);
            }
        }
        return found;
    }

    [[nodiscard]] std::size_t count(bool isGlobal) const
    {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                      [&](const auto& entry) { return entry->isGlobal == isGlobal; }));
    }

    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace orvane::testing
