/*
 * Answers device queries by taking the connection's lock and asking the pulse source helpers, with
 * the connection's request deadline. The lock is held for the whole query. A failed lookup yields
 * nullopt, not an empty list.
 */
#include "platform/pulse/PulseAudioDevices.h"

#include "platform/pulse/PulseSources.h"

#include <stdexcept>

namespace orvane::platform {

PulseAudioDevices::PulseAudioDevices(std::shared_ptr<PulseConnection> connection) : connection_(std::move(connection))
{
    if (!connection_) throw std::invalid_argument("PulseAudioDevices: no connection");
}

std::optional<std::vector<AudioDeviceDescription>> PulseAudioDevices::devices() const
{
    const auto lock = connection_->lock();
    const auto sources = pulse::listSources(*connection_, lock, connection_->requestDeadline());
    if (!sources) return std::nullopt;
    std::vector<AudioDeviceDescription> descriptions;
    for (const auto& source : *sources) {
        // Monitors keep their index, name and description but report zero input channels.
        const std::uint32_t inputChannels = source.isMonitor ? 0 : source.sampleSpec.channels;
        descriptions.push_back({source.index, source.name, source.description, inputChannels});
    }
    return descriptions;
}

std::optional<std::string> PulseAudioDevices::defaultInputDeviceUID() const
{
    const auto lock = connection_->lock();
    auto source = pulse::defaultInputSource(*connection_, lock, connection_->requestDeadline());
    if (!source) return std::nullopt;
    return std::move(source->name);
}

// Handlers are passed straight to the connection, and this object adds no filtering of its own.
async::Subscription PulseAudioDevices::observeChanges(std::function<void()> handler)
{
    return connection_->observeChanges(std::move(handler));
}

} // namespace orvane::platform
