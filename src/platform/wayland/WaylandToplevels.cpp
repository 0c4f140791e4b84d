/*
 * Mirrors the compositor's toplevel windows through the wlr foreign-toplevel protocol. Its events
 * arrive on the connection's thread and fill State: each handle gathers title, app id and states
 * in `pending`, and at `done` copies them to `shown` and republishes every announced handle into a
 * mutex-guarded list. Readers on any thread copy that list under the mutex and sort it outside.
 * The constructor binds the manager and waits one round trip so the first list is in place before
 * it returns.
 */
#include "platform/wayland/WaylandToplevels.h"

#include "platform/wayland/WaylandClientThread.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

// The version whose messages the listeners below know.
constexpr std::uint32_t managerVersion = 3;

// The state value that marks the focused window.
constexpr std::uint32_t activatedState = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;

} // namespace

struct WaylandToplevels::State {
    // A window as announced so far; its changes take effect together at `done`.
    struct Handle {
        // Lets the static callbacks, which receive only the Handle, reach the shared state.
        State* state = nullptr;
        // What readers see; `pending` collects events until the next `done` copies it here.
        WaylandToplevel shown;
        WaylandToplevel pending;
        // False until the first `done`: publish leaves such handles out, and their application is
        // looked up then.
        bool announced = false;
        // When the window last became active (0: never).
        std::uint64_t activatedAt = 0;
    };

    // Compared exactly, case included, with each window's app id.
    std::vector<std::string> ownAppIds;
    // Connection's thread only.
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    // Keyed by proxy so `closed` can erase by it; the unique_ptr keeps each Handle's address fixed
    // for the listener's user data.
    std::map<zwlr_foreign_toplevel_handle_v1*, std::unique_ptr<Handle>> handles;
    // Only grows, so each new toplevel gets the next number from 1 on.
    std::int64_t lastWindowNumber = 0;
    // Orders activations: if A becomes active (activatedAt 1) and then B (2), B sorts before A
    // once neither is active.
    std::uint64_t activations = 0;

    // What the other threads read.
    mutable std::mutex mutex;
    // True from a successful bind until `finished`.
    bool offered = false;
    // Pairs of activatedAt and window, in the map's proxy order, which is why windows() sorts
    // them.
    std::vector<std::pair<std::uint64_t, WaylandToplevel>> windows;
    // One negative identifier per app id outside ownAppIds; entries are only ever added.
    std::map<std::string, ProcessIdentifier, std::less<>> standIns;

    [[nodiscard]] ProcessIdentifier applicationOf(const std::string& appId)
    {
        // Own app ids need no lock, as ownAppIds is set once in the constructor.
        if (std::find(ownAppIds.begin(), ownAppIds.end(), appId) != ownAppIds.end()) return ::getpid();
        const std::lock_guard lock(mutex);
        // The value is computed from the size before insertion: with two app ids known a new one
        // gets -4, while try_emplace lets a known app id keep its first value.
        const auto [entry, added] =
            standIns.try_emplace(appId, static_cast<ProcessIdentifier>(-2 - static_cast<std::int64_t>(standIns.size())));
        return entry->second;
    }

    // Publishes the handles' shown state to the readers.
    void publish()
    {
        // Built outside the lock, so readers wait only for the move.
        std::vector<std::pair<std::uint64_t, WaylandToplevel>> current;
        for (const auto& [proxy, handle] : handles) {
            if (handle->announced) current.emplace_back(handle->activatedAt, handle->shown);
        }
        const std::lock_guard lock(mutex);
        windows = std::move(current);
    }

    static Handle& handleOf(void* data) { return *static_cast<Handle*>(data); }

    static void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
    {
        handleOf(data).pending.title = title;
    }

    static void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
    {
        handleOf(data).pending.appId = appId;
    }

    static void outputEntered(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeft(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

    static void states(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
    {
        Handle& handle = handleOf(data);
        // Each states event lists every current state, so the flag is cleared first and set only
        // if the activated value appears.
        handle.pending.isActivated = false;
        const auto count = states->size / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value = 0;
            // memcpy reads each value without assuming the array data is aligned for uint32_t.
            std::memcpy(&value, static_cast<const char*>(states->data) + i * sizeof value, sizeof value);
            if (value == activatedState) handle.pending.isActivated = true;
        }
    }

    static void done(void* data, zwlr_foreign_toplevel_handle_v1*)
    {
        Handle& handle = handleOf(data);
        State& state = *handle.state;
        // activatedAt moves only when a window becomes active or is first announced active, so
        // repeated `done` events with no change keep its place.
        if (handle.pending.isActivated && (!handle.announced || !handle.shown.isActivated))
            handle.activatedAt = ++state.activations;
        // The application is looked up again only on the first announcement or a changed app id.
        if (!handle.announced || handle.pending.appId != handle.shown.appId)
            handle.pending.application = state.applicationOf(handle.pending.appId);
        handle.shown = handle.pending;
        handle.announced = true;
        state.publish();
    }

    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* proxy)
    {
        State& state = *handleOf(data).state;
        // Destroying the proxy and erasing its entry frees the Handle; the window then drops out
        // of the list that publish rebuilds.
        zwlr_foreign_toplevel_handle_v1_destroy(proxy);
        state.handles.erase(proxy);
        state.publish();
    }

    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy)
    {
        // The order follows the protocol's events: title, app id, output enter and leave, states,
        // done, closed, parent. Static, so it outlives every proxy.
        static constexpr zwlr_foreign_toplevel_handle_v1_listener listener{
            &State::title, &State::appId, &State::outputEntered, &State::outputLeft,
            &State::states, &State::done, &State::closed, &State::parent};
        auto* state = static_cast<State*>(data);
        auto handle = std::make_unique<Handle>();
        handle->state = state;
        // The number is given at creation and reaches `shown` with the first `done`.
        handle->pending.windowNumber = ++state->lastWindowNumber;
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &listener, handle.get());
        state->handles.emplace(proxy, std::move(handle));
    }

    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
    {
        auto* state = static_cast<State*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        state->manager = nullptr;
        const std::lock_guard lock(state->mutex);
        // From here windows() answers nullopt; the handles stay until destroy.
        state->offered = false;
    }

    void destroy()
    {
        // Handles are destroyed before the manager that created them.
        for (const auto& [proxy, handle] : handles) zwlr_foreign_toplevel_handle_v1_destroy(proxy);
        handles.clear();
        if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        manager = nullptr;
    }
};

WaylandToplevels::WaylandToplevels(std::shared_ptr<WaylandClientThread> connection, std::vector<std::string> ownAppIds)
    : connection_(std::move(connection)), state_(std::make_unique<State>())
{
    // Static, so it outlives the manager proxy.
    static constexpr zwlr_foreign_toplevel_manager_v1_listener listener{&State::toplevel, &State::finished};
    state_->ownAppIds = std::move(ownAppIds);
    State& state = *state_;
    connection_->call([&] {
        state.manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            connection_->bind(zwlr_foreign_toplevel_manager_v1_interface, managerVersion));
        // Without the global `offered` stays false, and windows() answers nullopt for the object's
        // whole life.
        if (!state.manager) return;
        zwlr_foreign_toplevel_manager_v1_add_listener(state.manager, &listener, &state);
        const std::lock_guard lock(state.mutex);
        state.offered = true;
    });
    // The compositor announces every open window, with its details, right after the binding.
    connection_->roundTrip();
}

WaylandToplevels::~WaylandToplevels()
{
    // call throws std::system_error once the connection has ended; the destructor must not let it
    // out.
    try {
        connection_->call([this] { state_->destroy(); });
    } catch (const std::system_error&) {
        // The connection is gone, and its objects with it.
    }
}

std::optional<std::vector<WaylandToplevel>> WaylandToplevels::windows() const
{
    std::vector<std::pair<std::uint64_t, WaylandToplevel>> windows;
    {
        const std::lock_guard lock(state_->mutex);
        // Only the copy happens under the lock; the sort runs outside it.
        if (!state_->offered) return std::nullopt;
        windows = state_->windows;
    }
    // Activated first, then higher activatedAt, then higher windowNumber: A (number 1, activatedAt
    // 2), B (number 2, active, 3) and C (number 3, never active, 0) come out B, A, C.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        if (a.second.isActivated != b.second.isActivated) return a.second.isActivated;
        if (a.first != b.first) return a.first > b.first;
        return a.second.windowNumber > b.second.windowNumber;
    });
    std::vector<WaylandToplevel> ordered;
    ordered.reserve(windows.size());
    for (auto& entry : windows) ordered.push_back(std::move(entry.second));
    return ordered;
}

} // namespace orvane::platform
