/*
 * Reads and writes the speech server's address and model in the user-defaults store, and checks
 * whether the stored address answers. The getters load SpeechServerSettings afresh at each call,
 * so a change by setAddress or setModel shows up at once. checkStatus picks one short contact by
 * the address's kind: a WebSocket handshake through checkWebSocket, or a plain request through
 * checkHttp. Each helper turns network failures into a status, but a cancellation always goes on
 * as an exception.
 */
#include "platform/speechserver/UserDefaultsSpeechServerSetup.h"

#include "async/Cancellation.h"
#include "platform/speechserver/SpeechServerSettings.h"

#include <stdexcept>
#include <system_error>

namespace orvane::platform {

namespace {

// The answer of WebSocket servers to a request without an upgrade.
constexpr long upgradeRequired = 426;

// Tells a cancelled task apart from a network failure, so the checks can pass the cancellation on
// instead of reporting it as a status.
bool isCancellation(const std::system_error& error)
{
    return error.code() == async::cancellationErrorCode();
}

// Success means the handshake completed; the connection is closed at once, since only the
// handshake matters.
async::Task<SpeechServerStatus> checkWebSocket(WebSocketClient client, WebSocketEndpoint endpoint)
{
    try {
        const auto connection = co_await client.connect(std::move(endpoint), UserDefaultsSpeechServerSetup::checkTimeLimit);
        connection->close();
    } catch (const std::system_error& error) {
        // Rethrown so that a cancelled check ends as cancelled rather than as notReachable.
        if (isCancellation(error)) throw;
        // A declined upgrade means an ordinary HTTP server answered; any other failure, a time-out
        // included, means nothing usable is there.
        co_return WebSocketClient::isUpgradeDeclined(error) ? SpeechServerStatus::wrongKind
                                                            : SpeechServerStatus::notReachable;
    }
    co_return SpeechServerStatus::connected;
}

async::Task<SpeechServerStatus> checkHttp(CurlHttpClient client, std::string url)
{
    // Named rather than a temporary in the co_await expression: g++ 12 destroys such temporaries
    // twice.
    auto exchange = client.perform({.url = std::move(url),
                                    .timeLimit = UserDefaultsSpeechServerSetup::checkTimeLimit,
                                    .connectTimeLimit = UserDefaultsSpeechServerSetup::checkTimeLimit});
    // A network failure leaves no response, so the status is decided inside the catch.
    HttpResponse response;
    try {
        response = co_await std::move(exchange);
    } catch (const std::system_error& error) {
        if (isCancellation(error)) throw;
        co_return SpeechServerStatus::notReachable;
    }
    // Any status but 426 counts as connected, even 404 or 500: only the reachability of an HTTP
    // server is checked.
    co_return response.status == upgradeRequired ? SpeechServerStatus::wrongKind : SpeechServerStatus::connected;
}

} // namespace

UserDefaultsSpeechServerSetup::UserDefaultsSpeechServerSetup(std::shared_ptr<UserDefaults> defaults,
                                                             WebSocketClient webSocketClient, CurlHttpClient httpClient)
    : defaults_(std::move(defaults)), webSocketClient_(std::move(webSocketClient)), httpClient_(std::move(httpClient))
{
    // Every getter dereferences defaults_, so a null store is refused here.
    if (!defaults_) throw std::invalid_argument("UserDefaultsSpeechServerSetup: no user defaults");
}

std::string UserDefaultsSpeechServerSetup::address() const
{
    return SpeechServerSettings::load(*defaults_).endpoint;
}

std::string UserDefaultsSpeechServerSetup::model() const
{
    return SpeechServerSettings::load(*defaults_).model;
}

std::string UserDefaultsSpeechServerSetup::defaultModel() const
{
    return std::string(SpeechServerSettings::defaultModel);
}

bool UserDefaultsSpeechServerSetup::isOnThisMachine() const
{
    const auto address = SpeechServerSettings::load(*defaults_).address();
    // With no address set, the answer is true.
    return !address || address->isLoopback;
}

std::optional<SpeechServerAddressProblem> UserDefaultsSpeechServerSetup::setAddress(std::string_view address)
{
    // An empty address clears the setting without being parsed.
    if (!address.empty()) {
        const auto parsed = SpeechServerAddress::parse(address);
        // An address that does not parse is not stored, and its problem is returned.
        if (const auto* problem = std::get_if<SpeechServerAddressProblem>(&parsed)) return *problem;
    }
    // The text is stored as given, not as parsed.
    defaults_->set(SpeechServerSettings::endpointKey, std::string(address));
    return std::nullopt;
}

void UserDefaultsSpeechServerSetup::setModel(std::string_view model)
{
    defaults_->set(SpeechServerSettings::modelKey, std::string(model));
}

async::Task<SpeechServerStatus> UserDefaultsSpeechServerSetup::checkStatus()
{
    const auto address = SpeechServerSettings::load(*defaults_).address();
    // Nothing is contacted without an address.
    if (!address) co_return SpeechServerStatus::noAddress;
    if (address->kind == SpeechServerKind::streamingWebSocket)
        co_return co_await checkWebSocket(webSocketClient_, address->webSocket);
    co_return co_await checkHttp(httpClient_, address->transcriptionUrl);
}

} // namespace orvane::platform
