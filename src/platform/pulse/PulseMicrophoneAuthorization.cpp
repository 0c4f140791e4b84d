/*
 * Translates the shared connection's admission into microphone authorization: accepted gives
 * authorized, refused gives denied, and unknown gives not determined; a request asks the
 * connection and reports access granted unless refused.
 */
#include "platform/pulse/PulseMicrophoneAuthorization.h"

#include <stdexcept>

namespace orvane::platform {

PulseMicrophoneAuthorization::PulseMicrophoneAuthorization(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection))
{
    if (!connection_) throw std::invalid_argument("PulseMicrophoneAuthorization: no connection");
}

MicrophoneAuthorizationStatus PulseMicrophoneAuthorization::microphoneAuthorizationStatus() const noexcept
{
    switch (connection_->admission()) {
    case PulseConnection::Admission::accepted:
        return MicrophoneAuthorizationStatus::authorized;
    case PulseConnection::Admission::refused:
        return MicrophoneAuthorizationStatus::denied;
    case PulseConnection::Admission::unknown:
        break;
    }
    return MicrophoneAuthorizationStatus::notDetermined;
}

void PulseMicrophoneAuthorization::requestMicrophoneAccess(std::function<void(bool granted)> completion)
{
    connection_->requestAdmission([completion = std::move(completion)](PulseConnection::Admission answer) {
        // An `unknown` answer, as when no server can be reached, counts as granted; only a refusal
        // yields false.
        completion(answer != PulseConnection::Admission::refused);
    });
}

} // namespace orvane::platform
