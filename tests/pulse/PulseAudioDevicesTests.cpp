/*
 * Runs PulseAudioDevices against the test sound server from PulseTest and checks the source
 * listing, the default input, change notifications and reconnection, partly through
 * InputAudioDeviceStore. The store's jobs run on a ManualExecutor whose time moves only when
 * storeShows advances it, so coalesced lists come due in a deterministic way. Server-side changes
 * go through the daemon's pactl and pipe-source helpers. eventually then polls until the
 * asynchronous notification or listing catches up.
 */
#include "async/ManualExecutor.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "PulseTest.h"
#include "speech/InputAudioDeviceStore.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

using platform::AudioDeviceDescription;
using ::testing::ElementsAre;
using ::testing::Field;

class PulseAudioDevicesTest : public PulseTest {
protected:
    // Needs store to have been created, which only the store tests do.
    std::vector<std::string> storeUIDs() const
    {
        std::vector<std::string> uids;
        for (const auto& device : store->devices().get()) uids.push_back(device.uid);
        return uids;
    }

    // Runs the store's jobs (its lists, which ask the server on this thread) until `done` holds,
    // moving the executor's time on so that the lists that follow bursts of changes come due.
    bool storeShows(const std::function<bool()>& done)
    {
        return eventually([&] {
            // Each poll moves the clock by one coalescing window, so a list delayed after a burst
            // of changes runs on this poll.
            executor.advance(speech::InputAudioDeviceStore::deviceChangeCoalescingWindow);
            return done();
        });
    }

    // Built on the fixture's connection, so every test shares the daemon that PulseTest starts.
    std::shared_ptr<platform::PulseAudioDevices> devices = std::make_shared<platform::PulseAudioDevices>(connection);
    async::ManualExecutor executor;
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<speech::InputAudioDeviceStore> store;
};

TEST_F(PulseAudioDevicesTest, ListsTheSourcesByNameWithMonitorsAsDevicesWithoutInput)
{
    const auto answer = devices->devices();
    ASSERT_TRUE(answer.has_value());
    const auto& list = *answer;
    // The server holds the speakers' monitor, listed first, and the microphone; the monitor
    // reports no input channels.
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].uid, "test-speakers.monitor");
    EXPECT_EQ(list[0].inputChannelCount, 0U);
    EXPECT_EQ(list[1].uid, "test-microphone");
    EXPECT_EQ(list[1].name, "Test Microphone");
    EXPECT_EQ(list[1].inputChannelCount, 2U);
    EXPECT_NE(list[0].objectID, list[1].objectID);

    // The store's rules leave the monitor out.
    EXPECT_THAT(speech::InputAudioDeviceStore::inputDevices(*devices),
                ElementsAre(speech::InputAudioDevice{list[1].objectID, "test-microphone", "Test Microphone"}));
}

TEST_F(PulseAudioDevicesTest, TheDefaultInputIsTheDefaultSourceUnlessThatIsAMonitor)
{
    EXPECT_EQ(devices->defaultInputDeviceUID(), "test-microphone");
    daemon.pactl({"set-default-source", "test-speakers.monitor"});
    // Once the default source is a monitor there is no default input at all, rather than a
    // fallback to the microphone.
    EXPECT_EQ(devices->defaultInputDeviceUID(), std::nullopt);
}

TEST_F(PulseAudioDevicesTest, SourcesThatComeAndGoReachTheStoreWhichKeepsTheSelection)
{
    // The same manual executor serves both executor roles, so all store work runs only when the
    // test drives it.
    store = speech::InputAudioDeviceStore::create(devices, defaults, executor, executor);
    ASSERT_TRUE(storeShows([&] { return !storeUIDs().empty(); }));
    // First launch: the default input becomes the choice.
    EXPECT_EQ(store->selectedDeviceUID().get(), "test-microphone");
    EXPECT_THAT(storeUIDs(), ElementsAre("test-microphone"));

    const auto module = daemon.loadPipeSource({"second-microphone", 16000, 1, "Second Microphone"});
    ASSERT_TRUE(storeShows([&] { return storeUIDs().size() == 2; }));
    EXPECT_THAT(storeUIDs(), ElementsAre("test-microphone", "second-microphone"));
    EXPECT_EQ(store->devices()->back().name, "Second Microphone");

    store->selectDevice("second-microphone");
    daemon.pactl({"unload-module", std::to_string(module)});
    ASSERT_TRUE(storeShows([&] { return storeUIDs().size() == 1; }));
    EXPECT_THAT(storeUIDs(), ElementsAre("test-microphone"));
    // The selection outlives its device: it stays selected and stays stored in the defaults under
    // the selection key.
    EXPECT_EQ(store->selectedDeviceUID().get(), "second-microphone");
    EXPECT_EQ(defaults->string(speech::InputAudioDeviceStore::selectionDefaultsKey), "second-microphone");
}

TEST_F(PulseAudioDevicesTest, AChangeOfTheDefaultSourceIsAChange)
{
    std::atomic<int> changes{0};
    const auto subscription = devices->observeChanges([&] { ++changes; });
    daemon.pactl({"set-default-source", "test-speakers.monitor"});
    EXPECT_TRUE(eventually([&] { return changes > 0; }));
}

TEST_F(PulseAudioDevicesTest, NoHandlerRunsOnceItsSubscriptionIsGone)
{
    std::atomic<int> changes{0};
    auto subscription = devices->observeChanges([&] { ++changes; });
    subscription.reset();
    std::atomic<int> witness{0};
    // A second subscription proves a change was delivered, so `changes` staying zero shows the
    // dropped handler was skipped rather than that no event came yet.
    const auto other = devices->observeChanges([&] { ++witness; });
    daemon.loadPipeSource({"second-microphone", 16000, 1, "Second Microphone"});
    ASSERT_TRUE(eventually([&] { return witness > 0; }));
    EXPECT_EQ(changes, 0);
}

TEST_F(PulseAudioDevicesTest, AServerThatGoesAwayLeavesNoDevicesAndTellsTheStore)
{
    store = speech::InputAudioDeviceStore::create(devices, defaults, executor, executor);
    ASSERT_TRUE(storeShows([&] { return !store->devices()->empty(); }));
    daemon.stop();
    ASSERT_TRUE(storeShows([&] { return store->devices()->empty(); }));
    EXPECT_EQ(devices->devices(), std::nullopt) << "no server, no answer";
    EXPECT_EQ(devices->defaultInputDeviceUID(), std::nullopt);
    // Losing the server empties the list but leaves the earlier selection as it was.
    EXPECT_EQ(store->selectedDeviceUID().get(), "test-microphone");
}

TEST(PulseAudioDevicesReconnection, AServerThatStartsLaterIsFoundInTheBackground)
{
    TemporaryDirectory folder;
    const auto socket = folder / "native";
    // Points at a socket path where no server listens yet, so the first answers are nullopt.
    const auto connection = std::make_shared<platform::PulseConnection>(connectionTo("unix:" + socket.string()));
    const auto devices = std::make_shared<platform::PulseAudioDevices>(connection);
    std::atomic<int> changes{0};
    const auto subscription = devices->observeChanges([&] { ++changes; });
    EXPECT_EQ(devices->devices(), std::nullopt);

    // The daemon starts on that socket only after the subscription exists; a change reaching the
    // handler shows the connection found the server without any further call.
    PulseDaemon daemon(PulseDaemon::standardMicrophone(), socket);
    ASSERT_TRUE(eventually([&] { return changes > 0; }));
    EXPECT_EQ(devices->defaultInputDeviceUID(), "test-microphone");
}

} // namespace
} // namespace orvane::testing
