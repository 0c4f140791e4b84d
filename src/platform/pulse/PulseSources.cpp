/*
 * Runs source queries under the connection's lock and turns libpulse source records into Source
 * values. Each query waits for a ready context, starts a libpulse operation whose callback appends
 * to a SourceQuery on the caller's stack, and waits for it with complete. The single-source
 * lookups then insist on exactly one result. The default lookup first reads the server info for
 * the default name and then looks that name up.
 */
#include "platform/pulse/PulseSources.h"

namespace orvane::platform::pulse {

namespace {

// Filled by collectSource while the operation runs; `failed` records an error the server reported
// through the list callback.
struct SourceQuery {
    std::vector<Source> sources;
    bool failed = false;
};

Source describe(const pa_source_info& info)
{
    Source source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    if (info.description && *info.description) source.description = info.description;
    // A source is a monitor exactly when monitor_of_sink names a sink; PA_INVALID_INDEX there
    // means it records an input.
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    source.sampleSpec = info.sample_spec;
    source.channelMap = info.channel_map;
    return source;
}

void collectSource(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
{
    auto& query = *static_cast<SourceQuery*>(userdata);
    // libpulse calls with a negative flag on error, zero for each record, and a positive flag once
    // at the end; only records are kept.
    if (endOfList < 0)
        query.failed = true;
    else if (endOfList == 0 && info)
        query.sources.push_back(describe(*info));
}

// Runs the source query that `start` begins (pa_operation* start(pa_context*, SourceQuery&)).
template <typename Start>
std::optional<std::vector<Source>> run(PulseConnection& connection, const PulseConnection::Lock& lock,
                                       PulseConnection::Deadline deadline, const Start& start)
{
    pa_context* context = connection.readyContext(lock, deadline);
    if (!context) return std::nullopt;
    SourceQuery query;
    // A failed or timed-out operation and a server-reported error both give nothing, never a
    // partial list.
    if (!connection.complete(lock, start(context, query), deadline) || query.failed) return std::nullopt;
    return std::move(query.sources);
}

std::optional<Source> single(std::optional<std::vector<Source>> sources)
{
    // Zero results or more than one both give nothing.
    if (!sources || sources->size() != 1) return std::nullopt;
    return std::move(sources->front());
}

} // namespace

std::optional<std::vector<Source>> listSources(PulseConnection& connection, const PulseConnection::Lock& lock,
                                               PulseConnection::Deadline deadline)
{
    return run(connection, lock, deadline, [](pa_context* context, SourceQuery& query) {
        return pa_context_get_source_info_list(context, collectSource, &query);
    });
}

std::optional<Source> sourceNamed(PulseConnection& connection, const PulseConnection::Lock& lock,
                                  PulseConnection::Deadline deadline, const std::string& name)
{
    return single(run(connection, lock, deadline, [&name](pa_context* context, SourceQuery& query) {
        return pa_context_get_source_info_by_name(context, name.c_str(), collectSource, &query);
    }));
}

std::optional<Source> sourceAt(PulseConnection& connection, const PulseConnection::Lock& lock,
                               PulseConnection::Deadline deadline, std::uint32_t index)
{
    return single(run(connection, lock, deadline, [index](pa_context* context, SourceQuery& query) {
        return pa_context_get_source_info_by_index(context, index, collectSource, &query);
    }));
}

std::optional<Source> defaultInputSource(PulseConnection& connection, const PulseConnection::Lock& lock,
                                         PulseConnection::Deadline deadline)
{
    pa_context* context = connection.readyContext(lock, deadline);
    if (!context) return std::nullopt;
    struct ServerQuery {
        std::optional<std::string> defaultSource;
    } server;
    pa_operation* reading = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto& query = *static_cast<ServerQuery*>(userdata);
            // An absent or empty default name leaves defaultSource unset, which ends the lookup
            // with nothing.
            if (info && info->default_source_name && *info->default_source_name)
                query.defaultSource = info->default_source_name;
        },
        &server);
    if (!connection.complete(lock, reading, deadline) || !server.defaultSource) return std::nullopt;
    // The second query reuses the same deadline, so both queries together stay within one request
    // timeout.
    auto source = sourceNamed(connection, lock, deadline, *server.defaultSource);
    if (source && source->isMonitor) return std::nullopt;
    return source;
}

} // namespace orvane::platform::pulse
