/*
 * Tests UserDefaultsSpeechServerSetup against real loopback servers and an in-memory defaults
 * store, covering its status check, which addresses it accepts and stores, whether an address
 * keeps audio on this machine, and the model setting. The fixture builds the setup from the same
 * defaults object the tests write to, so a value set directly under
 * SpeechServerSettings::endpointKey is what the check reads. A last test reads the README and the
 * string tables from the source tree. It requires each onboarding command, in English and
 * Japanese, to appear in the README as a sh code block.
 */
#include "async/ManualExecutor.h"
#include "async/Spawn.h"
#include "platform/json/JsonStringTables.h"
#include "platform/speechserver/SpeechServerSettings.h"
#include "platform/speechserver/UserDefaultsSpeechServerSetup.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "speechserver/ReplayingSpeechServer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;
using orvane::testing::LoopbackHttpServer;
using orvane::testing::ReplayingSpeechServer;

class UserDefaultsSpeechServerSetupTest : public ::testing::Test {
protected:
    // Ends both clients' work before the fixture's members are destroyed.
    void TearDown() override
    {
        httpClient.shutdown();
        webSocketClient.shutdown();
    }

    // Runs one status check on the manual executor, allows it up to 10 s, and returns its result.
    SpeechServerStatus check()
    {
        const auto handle = async::spawn(executor, setup.checkStatus());
        EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }, 10s));
        return handle.get();
    }

    async::ManualExecutor executor;
    const std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    WebSocketClient webSocketClient;
    CurlHttpClient httpClient;
    // Declared last, so the defaults and both clients it is given are constructed before it and
    // destroyed after it.
    UserDefaultsSpeechServerSetup setup{defaults, webSocketClient, httpClient};
};

// One contact of the address's kind tells whether the server answers, and whether it is of that
// kind: a WebSocket handshake answered with an ordinary HTTP response, or an HTTP request
// answered with 426 Upgrade Required (what WebSocket servers answer to plain requests), is the
// other kind of server.
TEST_F(UserDefaultsSpeechServerSetupTest, TheCheckTellsWhatAnswersAtTheAddress)
{
    ReplayingSpeechServer streaming({});
    LoopbackHttpServer transcription([](const auto&) { return LoopbackHttpServer::Response{.status = 404, .body = ""}; });
    LoopbackHttpServer webSocketOnly(
        [](const auto&) { return LoopbackHttpServer::Response{.status = 426, .body = "Upgrade Required"}; });
    // A port that was just served and then closed, so a contact there is expected to be refused.
    std::string closedPort;
    {
        LoopbackHttpServer gone([](const auto&) { return LoopbackHttpServer::Response{.status = 200, .body = ""}; });
        closedPort = std::to_string(gone.port());
    }
    const auto port = [](const auto& server) { return std::to_string(server.port()); };
    // A WebSocket address pointing at the HTTP server, or an HTTP address pointing at the server
    // that answers 426, is wrongKind. wss is not taken at all, so it counts as noAddress, like an
    // empty address.
    const std::vector<std::pair<std::string, SpeechServerStatus>> cases = {
        {streaming.address(), SpeechServerStatus::connected},
        {transcription.baseUrl(), SpeechServerStatus::connected},
        {transcription.baseUrl() + "/inference", SpeechServerStatus::connected},
        {"ws://127.0.0.1:" + port(transcription), SpeechServerStatus::wrongKind},
        {"http://127.0.0.1:" + port(webSocketOnly), SpeechServerStatus::wrongKind},
        {"ws://127.0.0.1:" + closedPort, SpeechServerStatus::notReachable},
        {"http://127.0.0.1:" + closedPort, SpeechServerStatus::notReachable},
        {"", SpeechServerStatus::noAddress},
        {"wss://127.0.0.1:2700", SpeechServerStatus::noAddress},
    };
    for (const auto& [address, expected] : cases) {
        // Written straight into the defaults, bypassing setAddress, so even refused forms such as
        // wss reach the check.
        defaults->set(SpeechServerSettings::endpointKey, address);
        EXPECT_EQ(check(), expected) << address;
    }
}

// Refused where it is typed: an address that is not taken leaves the stored one as it was.
TEST_F(UserDefaultsSpeechServerSetupTest, StoresOnlyAddressesItTakes)
{
    const std::vector<std::pair<std::string, std::optional<SpeechServerAddressProblem>>> cases = {
        {"http://127.0.0.1:8080/inference", std::nullopt},
        {"wss://127.0.0.1:2700", SpeechServerAddressProblem::secureWebSocket},
        {"ftp://127.0.0.1", SpeechServerAddressProblem::unsupportedScheme},
        {"http://me:pw@127.0.0.1:8080", SpeechServerAddressProblem::credentials},
        {"http://127.0.0.1:8080/#x", SpeechServerAddressProblem::fragment},
        {"speech server", SpeechServerAddressProblem::notAnAddress},
        {"ws://speech.lan:2700", std::nullopt},
        {"", std::nullopt},
    };
    // With nothing stored, the address is the local WebSocket default.
    std::string stored = setup.address();
    EXPECT_EQ(stored, "ws://127.0.0.1:2700");
    for (const auto& [typed, problem] : cases) {
        EXPECT_EQ(setup.setAddress(typed), problem) << typed;
        // stored follows only accepted addresses. A refused address must leave the previous value
        // in place, while the empty address is accepted and stored.
        if (!problem) stored = typed;
        EXPECT_EQ(setup.address(), stored) << typed;
    }
}

TEST_F(UserDefaultsSpeechServerSetupTest, TheVoiceStaysOnTheMachineOnlyWithALoopbackAddress)
{
    // An empty address counts as on this machine, as do localhost and the IPv4 and IPv6 loopback
    // addresses.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ws://127.0.0.1:2700", true},     {"http://localhost:8080", true}, {"http://[::1]:8080/inference", true},
        {"ws://192.168.1.20:2700", false}, {"https://whisper.lan", false},  {"", true},
    };
    for (const auto& [address, local] : cases) {
        // Each address must be accepted, since a refused one would leave the previous address in
        // place and test it again.
        ASSERT_EQ(setup.setAddress(address), std::nullopt);
        EXPECT_EQ(setup.isOnThisMachine(), local) << address;
    }
}

TEST_F(UserDefaultsSpeechServerSetupTest, KeepsTheModelAndNamesTheDefault)
{
    // The stored model stays empty until it is set, while defaultModel names the fallback.
    EXPECT_EQ(setup.model(), "");
    EXPECT_EQ(setup.defaultModel(), "whisper-1");
    setup.setModel("large-v3");
    EXPECT_EQ(setup.model(), "large-v3");
    // Loading the settings afresh from the defaults shows that setModel wrote the value to the
    // store.
    EXPECT_EQ(SpeechServerSettings::load(*defaults).modelToRequest(), "large-v3");
}

// The commands the onboarding offers to copy are kept once, in the string tables, and the README
// shows the same.
TEST(SpeechServerHowTo, TheReadmeShowsTheCommandsTheOnboardingOffers)
{
    const std::filesystem::path source = std::getenv("ORVANE_SOURCE_DIR");
    std::ifstream file(source / "README.md");
    const std::string readme{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (const char* language : {"en", "ja"}) {
        const JsonStringTables strings(source / "resources" / "strings", language);
        for (const char* key : {"speechServer.howto.vosk.command", "speechServer.howto.whisper.command"}) {
            const std::string command = strings.text(key);
            // A lookup that gives back the key itself is taken as a missing entry.
            EXPECT_NE(command, key);
            // The command must appear in the README exactly, as the whole body of a sh fenced
            // block.
            EXPECT_NE(readme.find("```sh\n" + command + "\n```"), std::string::npos) << language << ": " << command;
        }
    }
}

} // namespace
} // namespace orvane::platform
