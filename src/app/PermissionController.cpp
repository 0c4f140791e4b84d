/*
 * Reads both permissions from the system into published values and asks the system for them. It
 * also builds privacy-settings addresses, checking them character by character before anything is
 * opened. The microphone request runs as a coroutine that reaches the controller only through a
 * weak flag, so an answer that arrives after the controller is destroyed touches nothing.
 */
#include "app/PermissionController.h"

#include "async/Promise.h"

#include <utility>

namespace orvane::app {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isUnreservedOrSubDelimiter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Whether `text` may follow the '?' of an address: a query, optionally followed by '#' and a
// fragment, each made of pchar / "/" / "?" (RFC 3986, section 3.4 and 3.5).
bool isValidQueryAndFragment(std::string_view text)
{
    bool inFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A '%' must be followed by two hex digits within the text: "%41" passes and skips
            // both digits, while a trailing "%4" fails.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
            i += 2;
        } else if (c == '#') {
            // Only one '#' is allowed; the fragment uses the same characters as the query.
            if (inFragment) return false;
            inFragment = true;
        } else if (!isUnreservedOrSubDelimiter(c) && c != ':' && c != '@' && c != '/' && c != '?') {
            return false;
        }
    }
    // An empty text passes, which gives the bare prefix.
    return true;
}

} // namespace

PermissionController::PermissionController(platform::SystemPermissions& system) : system_(system) {}

async::Subscription PermissionController::observeMicrophone(std::function<void(const PermissionState&)> observer)
{
    return microphone_.observe(std::move(observer));
}

async::Subscription PermissionController::observeAccessibility(std::function<void(const PermissionState&)> observer)
{
    return accessibility_.observe(std::move(observer));
}

void PermissionController::refresh()
{
    // Each value is published separately, the microphone first.
    microphone_.set(microphoneState(system_.microphoneAuthorizationStatus()));
    accessibility_.set(accessibilityState(system_.isAccessibilityTrusted()));
}

async::Task<void> PermissionController::requestMicrophoneAccess()
{
    // The task starts when it is awaited: the weak reference is taken now, while `this` is sure
    // to exist.
    return askForMicrophoneAccess(alive_, this);
}

async::Task<void> PermissionController::askForMicrophoneAccess(std::weak_ptr<const bool> alive,
                                                               PermissionController* controller)
{
    // Checked before asking and again after the answer, so `controller` is dereferenced only while
    // the flag still lives.
    if (alive.expired()) co_return;
    async::Promise<bool> answered;
    // The system may answer on any thread; the promise resumes this task on its own executor.
    controller->system_.requestMicrophoneAccess([answered](bool granted) { answered.resolve(granted); });
    co_await answered.value();
    // Whether access was granted shows in the status that refresh reads.
    if (alive.expired()) co_return;
    controller->refresh();
}

void PermissionController::requestAccessibilityAccess()
{
    // The returned trust is not used; the refresh below reads it again.
    system_.isAccessibilityTrustedPrompting();
    refresh();
}

void PermissionController::openPrivacySettings(std::string_view anchor)
{
    if (const auto address = privacySettingsAddress(anchor)) system_.openPrivacySettings(anchor, *address);
}

std::optional<std::string> PermissionController::privacySettingsOpener(std::string_view anchor) const
{
    // An invalid anchor gives nullopt before the system is asked, matching the case in which
    // openPrivacySettings opens nothing.
    if (!privacySettingsAddress(anchor)) return std::nullopt;
    return system_.privacySettingsOpener(anchor);
}

// Restricted, denied and any value outside the enumerators all map to denied.
PermissionState PermissionController::microphoneState(platform::MicrophoneAuthorizationStatus status) noexcept
{
    switch (status) {
    case platform::MicrophoneAuthorizationStatus::notDetermined:
        return PermissionState::notDetermined;
    case platform::MicrophoneAuthorizationStatus::authorized:
        return PermissionState::authorized;
    case platform::MicrophoneAuthorizationStatus::restricted:
    case platform::MicrophoneAuthorizationStatus::denied:
        break;
    }
    return PermissionState::denied;
}

PermissionState PermissionController::accessibilityState(bool trusted) noexcept
{
    return trusted ? PermissionState::authorized : PermissionState::notDetermined;
}

std::optional<std::string> PermissionController::privacySettingsAddress(std::string_view anchor)
{
    // For example, "Privacy_Microphone" is accepted and appended to the prefix, while an anchor
    // containing a space gives nullopt.
    if (!isValidQueryAndFragment(anchor)) return std::nullopt;
    std::string address(privacySettingsAddressPrefix);
    address += anchor;
    return address;
}

} // namespace orvane::app
