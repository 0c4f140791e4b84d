#pragma once

#include "async/Task.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Why a typed address of a speech server is not taken: the settings say so where it is typed,
// and store nothing.
enum class SpeechServerAddressProblem {
    notAnAddress = 1,  // no URL, or one without a host or with an impossible port
    unsupportedScheme, // neither ws, http nor https
    secureWebSocket,   // wss: no TLS for the streaming protocol
    credentials,       // a user name or password in the address
    fragment,          // a "#..." part
};

// What a check of the speech server found.
enum class SpeechServerStatus {
    connected,    // a server of the kind the address names answers
    notReachable, // nothing answers at the address
    wrongKind,    // what answers speaks the other protocol (HTTP at a ws:// address, or the reverse)
    noAddress,    // no usable address is set up
};

// The speech server of a recogniser that is a server run by the user, as the settings show and
// change it: its address and model as stored, whether audio sent to it stays on this machine, and
// a check of the server. Only platforms whose recogniser is such a server offer it.
//
// Threads: the stored values from the main thread; the check is a task that contacts the server
// without holding the thread it runs on.
class SpeechServerSetup {
public:
    virtual ~SpeechServerSetup() = default;

    // As stored; empty when no server is set up.
    [[nodiscard]] virtual std::string address() const = 0;
    // As stored; empty when the server's default is asked for.
    [[nodiscard]] virtual std::string model() const = 0;
    // The model asked for when none is stored.
    [[nodiscard]] virtual std::string defaultModel() const = 0;
    // Whether the stored address is this machine's loopback interface (also when there is none):
    // then the voice is not sent anywhere.
    [[nodiscard]] virtual bool isOnThisMachine() const = 0;

    // Stores `address` (an empty one switches the server off) and gives nothing, or stores nothing
    // and gives why the address is not taken.
    virtual std::optional<SpeechServerAddressProblem> setAddress(std::string_view address) = 0;
    virtual void setModel(std::string_view model) = 0;

    // Contacts the server of the stored address once (a short connection, within seconds).
    virtual async::Task<SpeechServerStatus> checkStatus() = 0;

protected:
    SpeechServerSetup() = default;
    SpeechServerSetup(const SpeechServerSetup&) = default;
    SpeechServerSetup& operator=(const SpeechServerSetup&) = default;
};

} // namespace orvane::platform
