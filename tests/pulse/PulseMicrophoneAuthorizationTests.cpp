#include "platform/pulse/PulseMicrophoneAuthorization.h"
#include "PulseTest.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

using platform::MicrophoneAuthorizationStatus;

// Asks for access and waits for the answer. The answer's state is shared with the completion,
// which may still come after a wait that gave up.
std::optional<bool> requestAccess(platform::PulseMicrophoneAuthorization& authorization)
{
    const auto answer = std::make_shared<std::promise<bool>>();
    auto granted = answer->get_future();
    authorization.requestMicrophoneAccess([answer](bool accepted) { answer->set_value(accepted); });
    if (granted.wait_for(serverLimit) != std::future_status::ready) return std::nullopt;
    return granted.get();
}

// A TCP port on the loopback interface that nothing listens on right now.
int freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

class PulseMicrophoneAuthorizationTest : public PulseTest {};

TEST_F(PulseMicrophoneAuthorizationTest, AServerThatAcceptsThisClientAuthorizes)
{
    platform::PulseMicrophoneAuthorization authorization(connection);
    EXPECT_EQ(requestAccess(authorization), true);
    EXPECT_EQ(authorization.microphoneAuthorizationStatus(), MicrophoneAuthorizationStatus::authorized);
}

TEST_F(PulseMicrophoneAuthorizationTest, AServerThatRefusesThisClientDenies)
{
    // Over TCP the server sees no credentials and wants its own cookie, which this client lacks.
    const int port = freeLoopbackPort();
    daemon.pactl({"load-module", "module-native-protocol-tcp", "listen=127.0.0.1", "port=" + std::to_string(port),
                  "auth-anonymous=0", "auth-cookie=" + (daemon.folder() / "tcp-cookie").string()});
    const auto refusing =
        std::make_shared<platform::PulseConnection>(connectionTo("tcp:127.0.0.1:" + std::to_string(port)));
    platform::PulseMicrophoneAuthorization authorization(refusing);
    EXPECT_EQ(requestAccess(authorization), false);
    EXPECT_EQ(authorization.microphoneAuthorizationStatus(), MicrophoneAuthorizationStatus::denied);
}

TEST(PulseMicrophoneAuthorizationWithoutServer, IsNotDeterminedAndAskingFindsNoRefusal)
{
    TemporaryDirectory folder;
    const auto connection =
        std::make_shared<platform::PulseConnection>(connectionTo("unix:" + (folder / "native").string()));
    platform::PulseMicrophoneAuthorization authorization(connection);
    EXPECT_EQ(requestAccess(authorization), true);
    EXPECT_EQ(authorization.microphoneAuthorizationStatus(), MicrophoneAuthorizationStatus::notDetermined);

    // Once a server comes, the background reconnection brings its answer.
    PulseDaemon daemon(PulseDaemon::standardMicrophone(), folder / "native");
    EXPECT_TRUE(eventually(
        [&] { return authorization.microphoneAuthorizationStatus() == MicrophoneAuthorizationStatus::authorized; }));
}

TEST_F(PulseMicrophoneAuthorizationTest, AnAnswerOutlivesTheServer)
{
    platform::PulseMicrophoneAuthorization authorization(connection);
    ASSERT_EQ(requestAccess(authorization), true);
    daemon.stop();
    EXPECT_EQ(requestAccess(authorization), true);
    EXPECT_EQ(authorization.microphoneAuthorizationStatus(), MicrophoneAuthorizationStatus::authorized);
}

} // namespace
} // namespace orvane::testing
