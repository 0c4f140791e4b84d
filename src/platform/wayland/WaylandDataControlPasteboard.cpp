#include "platform/wayland/WaylandDataControlPasteboard.h"

#include "platform/wayland/WaylandClientThread.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

// The types plain text is offered under: the MIME type first, then the names that X11 clients
// (through XWayland) and older toolkits ask for.
constexpr std::array<std::string_view, 4> plainTextTypes{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                                         "TEXT"};

using Clock = std::chrono::steady_clock;

int remainingMilliseconds(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Writes all of `bytes` to the reader's pipe before `deadline`; false when the reader went away
// or did not take it in time.
bool writeAll(int fd, const Pasteboard::Data& bytes, Clock::time_point deadline)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, remainingMilliseconds(deadline)) > 0) continue;
        }
        if (count < 0 && errno == EPIPE) {
            // The connection's thread blocks SIGPIPE; take the one this write raised.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            ::sigtimedwait(&pipe, nullptr, &now);
        }
        return false;
    }
    return true;
}

} // namespace

// Lives on the connection's thread: every member but the observers is used there only.
struct WaylandDataControlPasteboard::State {
    zwlr_data_control_manager_v1* manager = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    // Offers announced and not yet made the selection, with their types.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> announced;
    zwlr_data_control_offer_v1* selection = nullptr;
    std::vector<std::string> selectionTypes;
    std::int64_t changes = 0;
    // The selection's owner did not deliver in time.
    bool unreadable = false;
    // What this process offers, while `source` is the selection.
    zwlr_data_control_source_v1* source = nullptr;
    Item own;

    std::mutex observersMutex;
    std::vector<std::shared_ptr<std::function<void()>>> observers;

    static void offer(void* data, zwlr_data_control_offer_v1* offer, const char* type)
    {
        auto& types = static_cast<State*>(data)->announced[offer];
        if (*type && std::find(types.begin(), types.end(), type) == types.end()) types.emplace_back(type);
    }

    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        static constexpr zwlr_data_control_offer_v1_listener listener{&State::offer};
        auto* state = static_cast<State*>(data);
        state->announced[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &listener, state);
    }

    static void selected(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* state = static_cast<State*>(data);
        if (state->selection) zwlr_data_control_offer_v1_destroy(state->selection);
        state->selection = offer;
        state->selectionTypes.clear();
        if (const auto entry = state->announced.find(offer); entry != state->announced.end()) {
            state->selectionTypes = std::move(entry->second);
            state->announced.erase(entry);
        }
        state->unreadable = false;
        ++state->changes;
    }

    static void finished(void* data, zwlr_data_control_device_v1* device)
    {
        auto* state = static_cast<State*>(data);
        zwlr_data_control_device_v1_destroy(device);
        state->device = nullptr;
    }

    static void primarySelected(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        // Bound at version 1, the device never announces the primary selection; an offer is
        // still destroyed rather than leaked.
        if (offer) zwlr_data_control_offer_v1_destroy(offer);
    }

    static void send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd)
    {
        auto* state = static_cast<State*>(data);
        const auto bytes = state->own.find(std::string_view(type));
        const bool sent = source == state->source && bytes != state->own.end() &&
                          writeAll(fd, bytes->second, Clock::now() + sendLimit);
        ::close(fd);
        if (sent) state->notifyCompletedSend();
    }

    static void cancelled(void* data, zwlr_data_control_source_v1* source)
    {
        auto* state = static_cast<State*>(data);
        if (source == state->source) {
            state->source = nullptr;
            state->own.clear();
        }
        zwlr_data_control_source_v1_destroy(source);
    }

    void notifyCompletedSend()
    {
        std::vector<std::shared_ptr<std::function<void()>>> current;
        {
            const std::lock_guard lock(observersMutex);
            current = observers;
        }
        for (const auto& observer : current) (*observer)();
    }

    // Makes `own` the selection, from a new source.
    void publish()
    {
        static constexpr zwlr_data_control_source_v1_listener listener{&State::send, &State::cancelled};
        if (!device) throw std::system_error(std::make_error_code(std::errc::connection_aborted));
        zwlr_data_control_source_v1* previous = std::exchange(source, nullptr);
        if (!own.empty()) {
            source = zwlr_data_control_manager_v1_create_data_source(manager);
            zwlr_data_control_source_v1_add_listener(source, &listener, this);
            for (const auto& entry : own) zwlr_data_control_source_v1_offer(source, entry.first.c_str());
        }
        zwlr_data_control_device_v1_set_selection(device, source);
        if (previous) zwlr_data_control_source_v1_destroy(previous);
    }

    void destroy()
    {
        for (const auto& entry : announced) zwlr_data_control_offer_v1_destroy(entry.first);
        announced.clear();
        if (selection) zwlr_data_control_offer_v1_destroy(selection);
        if (source) zwlr_data_control_source_v1_destroy(source);
        if (device) zwlr_data_control_device_v1_destroy(device);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
    }
};

WaylandDataControlPasteboard::WaylandDataControlPasteboard(std::shared_ptr<WaylandClientThread> connection)
    : connection_(std::move(connection)), state_(std::make_unique<State>())
{
    static constexpr zwlr_data_control_device_v1_listener listener{&State::dataOffer, &State::selected,
                                                                   &State::finished, &State::primarySelected};
    State& state = *state_;
    connection_->call([&] {
        state.manager =
            static_cast<zwlr_data_control_manager_v1*>(connection_->bind(zwlr_data_control_manager_v1_interface, 1));
        state.seat = static_cast<wl_seat*>(connection_->bind(wl_seat_interface, 1));
        if (!state.manager || !state.seat) {
            state.destroy();
            throw std::system_error(std::make_error_code(std::errc::operation_not_supported),
                                    "the compositor offers no data-control");
        }
        state.device = zwlr_data_control_manager_v1_get_data_device(state.manager, state.seat);
        zwlr_data_control_device_v1_add_listener(state.device, &listener, &state);
    });
    // The device announces the current selection at once.
    connection_->roundTrip();
}

WaylandDataControlPasteboard::~WaylandDataControlPasteboard()
{
    try {
        connection_->call([this] { state_->destroy(); });
    } catch (const std::system_error&) {
        // The connection is gone, and its objects with it.
    }
}

std::int64_t WaylandDataControlPasteboard::changeCount() const
{
    // Counts every change the compositor made before the call.
    connection_->roundTrip();
    std::int64_t changes = 0;
    connection_->call([&] { changes = state_->changes; });
    return changes;
}

std::size_t WaylandDataControlPasteboard::itemCount() const
{
    std::size_t count = 0;
    connection_->call([&] { count = state_->selection ? 1 : 0; });
    return count;
}

std::vector<std::string> WaylandDataControlPasteboard::types(std::size_t index) const
{
    std::vector<std::string> types;
    if (index != 0) return types;
    connection_->call([&] {
        if (state_->selection && !state_->unreadable) types = state_->selectionTypes;
    });
    return types;
}

std::optional<Pasteboard::Data> WaylandDataControlPasteboard::data(std::size_t index, std::string_view type) const
{
    if (index != 0) return std::nullopt;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    bool asked = false;
    std::int64_t askedAt = 0;
    try {
        connection_->call([&] {
            const auto& offered = state_->selectionTypes;
            if (!state_->selection || state_->unreadable ||
                std::find(offered.begin(), offered.end(), type) == offered.end()) {
                return;
            }
            zwlr_data_control_offer_v1_receive(state_->selection, std::string(type).c_str(), pipe[1]);
            asked = true;
            askedAt = state_->changes;
        });
    } catch (...) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    // The request took a copy of the descriptor: the owner's closing its own ends the data.
    ::close(pipe[1]);
    Data bytes;
    bool complete = false;
    const auto deadline = Clock::now() + readLimit;
    while (asked) {
        pollfd readable{pipe[0], POLLIN, 0};
        if (::poll(&readable, 1, remainingMilliseconds(deadline)) <= 0) break;
        std::array<std::uint8_t, 65536> buffer;
        const ssize_t count = ::read(pipe[0], buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            complete = count == 0;
            break;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
    }
    ::close(pipe[0]);
    if (!asked) return std::nullopt;
    if (!complete) {
        connection_->call([&] {
            if (state_->changes == askedAt) state_->unreadable = true;
        });
        return std::nullopt;
    }
    return bytes;
}

void WaylandDataControlPasteboard::clearContents()
{
    connection_->call([this] {
        state_->own.clear();
        state_->publish();
    });
}

void WaylandDataControlPasteboard::setString(std::string_view text)
{
    connection_->call([this, text] {
        for (const std::string_view type : plainTextTypes)
            state_->own.insert_or_assign(std::string(type), Data(text.begin(), text.end()));
        state_->publish();
    });
}

void WaylandDataControlPasteboard::writeItems(const std::vector<Item>& items)
{
    if (items.empty()) return;
    connection_->call([this, &items] {
        for (const Item& item : items) {
            for (const auto& [type, bytes] : item) state_->own.insert_or_assign(type, bytes);
        }
        state_->publish();
    });
}

bool WaylandDataControlPasteboard::ownsContents() const
{
    bool owns = false;
    connection_->call([&] { owns = state_->source != nullptr; });
    return owns;
}

async::Subscription WaylandDataControlPasteboard::observeCompletedSends(std::function<void()> observer)
{
    auto entry = std::make_shared<std::function<void()>>(std::move(observer));
    {
        const std::lock_guard lock(state_->observersMutex);
        state_->observers.push_back(entry);
    }
    return async::Subscription([state = state_.get(), entry] {
        const std::lock_guard lock(state->observersMutex);
        std::erase(state->observers, entry);
    });
}

} // namespace orvane::platform
