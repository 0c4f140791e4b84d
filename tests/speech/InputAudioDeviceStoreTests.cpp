/*
 * Checks InputAudioDeviceStore, which lists input devices from the sound system and publishes
 * them, together with the selected UID, as observable values on the main executor. It keeps the
 * selection in user defaults under selectionDefaultsKey. Device-change notices are coalesced into
 * one relist per window, and an answer overtaken by a newer request is dropped. The fixture drives
 * the main and background executors from one ManualExecutor with virtual time. It records every
 * question the fake system is asked while a main-executor job is running, so that teardown can
 * require that list to be empty.
 */
#include "async/ManualExecutor.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "speech/InputAudioDeviceStore.h"
#include "support/FakeAudioDevices.h"
#include "support/TrackedExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace orvane::speech {

// Lets gtest print an InputAudioDevice in failure messages as {objectID, "uid", "name"}. It has to
// live in the type's own namespace so that argument-dependent lookup finds it.
void PrintTo(const InputAudioDevice& device, std::ostream* out)
{
    *out << "{" << device.objectID << ", \"" << device.uid << "\", \"" << device.name << "\"}";
}

namespace {

using namespace std::chrono_literals;
using platform::AudioDeviceDescription;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The defaults key the store reads at launch and writes whenever the selection is made.
constexpr auto key = InputAudioDeviceStore::selectionDefaultsKey;

class InputAudioDeviceStoreTest : public ::testing::Test {
protected:
    InputAudioDeviceStoreTest()
    {
        // The fake calls this on each question. Questions named "devices" are device lists, and
        // `lists` counts them.
        system->onQuestion = [this](const std::string& question) {
            if (main.isRunningJob()) askedOnMain.push_back(question);
            if (question == "devices") ++lists;
        };
    }

    // The system is never asked on the main executor: a sound server that does not answer must
    // not hold the thread that runs the desktop.
    void TearDown() override { EXPECT_THAT(askedOnMain, IsEmpty()); }

    // Creates the store and lets its first list arrive.
    std::shared_ptr<InputAudioDeviceStore> makeStore()
    {
        // Creating the store schedules its first listing; running until idle lets the background
        // question and the main-executor publication finish.
        auto store = InputAudioDeviceStore::create(system, defaults, main, background);
        executor.runUntilIdle();
        return store;
    }

    // The main and the background executor share one virtual time and tell their jobs apart.
    async::ManualExecutor executor;
    // Both wrappers post to the same executor, but each reports through isRunningJob() whether one
    // of its own jobs is running.
    orvane::testing::TrackedExecutor main{executor};
    orvane::testing::TrackedExecutor background{executor};
    std::vector<std::string> askedOnMain;
    int lists = 0;
    std::shared_ptr<orvane::testing::FakeAudioDevices> system = std::make_shared<orvane::testing::FakeAudioDevices>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
};

TEST_F(InputAudioDeviceStoreTest, ListsInputsWithAUidAndNamesTheNamelessAfterTheirUid)
{
    // The speakers (last field 0) and the entry with an empty UID are left out. A missing or empty
    // name is replaced by the UID, and the order of the list is kept.
    system->list = {
        {10, "speakers", std::string("Speakers"), 0},
        {11, "usb-mic", std::string("USB Microphone"), 1},
        {12, "", std::string("No UID"), 2},
        {13, "array-mic", std::nullopt, 4},
        {14, "blank-name", std::string(""), 1},
    };
    EXPECT_THAT(InputAudioDeviceStore::inputDevices(*system),
                ElementsAre(InputAudioDevice{11, "usb-mic", "USB Microphone"}, InputAudioDevice{13, "array-mic", "array-mic"},
                            InputAudioDevice{14, "blank-name", "blank-name"}));

    system->list = {{10, "speakers", std::string("Speakers"), 0}};
    EXPECT_TRUE(InputAudioDeviceStore::inputDevices(*system).empty());
}

TEST_F(InputAudioDeviceStoreTest, FindsObjectIDsByExactUid)
{
    // Lookup is exact: two UIDs differing only in case map to different IDs, and a trailing space
    // or a change of case finds nothing.
    system->list = {{11, "USB-Mic", std::string("USB Microphone"), 1}, {12, "usb-mic", std::string("Other"), 1}};
    EXPECT_EQ(InputAudioDeviceStore::deviceObjectID(*system, "usb-mic"), 12u);
    EXPECT_EQ(InputAudioDeviceStore::deviceObjectID(*system, "USB-Mic"), 11u);
    EXPECT_EQ(InputAudioDeviceStore::deviceObjectID(*system, "usb-mic "), std::nullopt);
    EXPECT_EQ(InputAudioDeviceStore::deviceObjectID(*system, "USB-MIC"), std::nullopt);
}

TEST_F(InputAudioDeviceStoreTest, FirstLaunchStoresTheDefaultInput)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}};
    system->defaultInput = "usb-mic";
    const auto store = makeStore();
    // With nothing stored, the system's default input becomes the selection and is written to
    // defaults.
    EXPECT_EQ(store->selectedDeviceUID().get(), "usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");
    EXPECT_THAT(store->devices().get(), ElementsAre(InputAudioDevice{11, "usb-mic", "USB Microphone"}));
}

TEST_F(InputAudioDeviceStoreTest, WithoutADefaultInputNothingIsStored)
{
    // A missing and an empty default UID both count as none: nothing is selected and no key is
    // written.
    for (const auto& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        system->defaultInput = none;
        const auto store = makeStore();
        EXPECT_EQ(store->selectedDeviceUID().get(), std::nullopt);
        EXPECT_FALSE(defaults->object(key).has_value());
    }
}

TEST_F(InputAudioDeviceStoreTest, OnFirstLaunchTheDefaultInputIsTakenOnlyUntilTheUserChooses)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}, {12, "built-in", std::string("Built-in"), 1}};
    system->defaultInput = "built-in";

    // The user chooses before the system has answered.
    auto store = InputAudioDeviceStore::create(system, defaults, main, background);
    // The choice is made before the first list arrives, and the default that comes with that list
    // must not replace it.
    store->selectDevice("usb-mic");
    executor.runUntilIdle();
    EXPECT_EQ(store->devices()->size(), 2u);
    EXPECT_EQ(store->selectedDeviceUID().get(), "usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");

    // A sound server that does not answer at first: its default is taken when it does.
    defaults->remove(key);
    system->answers = false;
    store = makeStore();
    EXPECT_TRUE(store->devices()->empty());
    EXPECT_EQ(store->selectedDeviceUID().get(), std::nullopt);
    system->answers = true;
    system->announceChange();
    // The relist runs only once the coalescing window after the notice has passed, and the default
    // it brings becomes the first-launch choice.
    executor.advance(InputAudioDeviceStore::deviceChangeCoalescingWindow);
    EXPECT_EQ(store->devices()->size(), 2u);
    EXPECT_EQ(store->selectedDeviceUID().get(), "built-in");
    EXPECT_EQ(defaults->string(key), "built-in");
}

TEST_F(InputAudioDeviceStoreTest, ALaterLaunchKeepsTheStoredChoiceEvenWhenItIsAbsent)
{
    // The stored UID is not among the devices but is still kept, rather than being replaced by the
    // default.
    defaults->set(key, "unplugged-mic");
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}};
    system->defaultInput = "usb-mic";
    const auto store = makeStore();
    EXPECT_EQ(store->selectedDeviceUID().get(), "unplugged-mic");
    EXPECT_EQ(defaults->string(key), "unplugged-mic");

    store->selectDevice("usb-mic");
    // selectDevice writes to defaults immediately, without any executor work running in between.
    EXPECT_EQ(defaults->string(key), "usb-mic");
}

TEST_F(InputAudioDeviceStoreTest, ADeviceChangeUpdatesTheListOnTheMainExecutorAndNeverTheChoice)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}, {12, "built-in", std::string("Built-in"), 1}};
    system->defaultInput = "built-in";
    defaults->set(key, "usb-mic");
    const auto store = makeStore();
    std::vector<std::size_t> published;
    // The observer must be called on the main executor; the subscription is held until the end of
    // the test.
    const auto subscription = store->devices().observe([&](const auto& devices) {
        EXPECT_TRUE(main.isRunningJob());
        published.push_back(devices.size());
    });

    // The USB microphone is unplugged.
    system->list.erase(system->list.begin());
    system->announceChange();
    executor.runUntilIdle();
    // runUntilIdle does not advance virtual time, so the relist, which is due only after the
    // window, has not run yet.
    EXPECT_TRUE(published.empty()) << "listed only once the burst has had its time";
    executor.advance(InputAudioDeviceStore::deviceChangeCoalescingWindow);

    EXPECT_THAT(published, ElementsAre(1u));
    EXPECT_THAT(store->devices().get(), ElementsAre(InputAudioDevice{12, "built-in", "Built-in"}));
    // The unplugged microphone stays selected and stored.
    EXPECT_EQ(store->selectedDeviceUID().get(), "usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");
}

// A source's volume dragged with the mouse: the sound server reports every step.
TEST_F(InputAudioDeviceStoreTest, ABurstOfChangesMakesOneListWithinTheWindow)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}};
    defaults->set(key, "usb-mic");
    const auto store = makeStore();
    ASSERT_EQ(lists, 1);

    system->list.push_back({12, "headset", std::string("Headset"), 1});
    // 50 notices 2 ms apart span 100 ms. The relist then comes exactly one window after the first
    // notice, not after the last, so later notices in a burst do not push the window back.
    for (int change = 0; change < 50; ++change) {
        system->announceChange();
        executor.advance(2ms);
    }
    EXPECT_EQ(lists, 1) << "nothing is listed during the burst";
    executor.advance(InputAudioDeviceStore::deviceChangeCoalescingWindow - 100ms);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(store->devices()->size(), 2u);

    // The next burst makes a list of its own.
    system->announceChange();
    // A single later notice makes exactly one more list after a full window, and a further second
    // adds none.
    executor.advance(InputAudioDeviceStore::deviceChangeCoalescingWindow);
    EXPECT_EQ(lists, 3);
    executor.advance(1s);
    EXPECT_EQ(lists, 3);
}

TEST_F(InputAudioDeviceStoreTest, AnAnswerOvertakenByANewerRequestIsDropped)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}};
    defaults->set(key, "usb-mic");
    const auto store = makeStore();
    std::vector<std::size_t> published;
    const auto subscription = store->devices().observe([&](const auto& devices) { published.push_back(devices.size()); });

    // The first list reads two microphones; a third is plugged in after that, and the user asks
    // again (the Refresh button) before the first answer is in.
    system->list.push_back({12, "headset", std::string("Headset"), 1});
    // Counting the launch list as 1, the first refresh reads headset and USB microphone (2
    // devices), and the second refresh (list 3) also sees the webcam.
    system->onQuestion = [this](const std::string& question) {
        if (main.isRunningJob()) askedOnMain.push_back(question);
        if (question == "devices" && ++lists == 3) system->list.push_back({13, "webcam", std::string("Webcam"), 1});
    };
    // Both refreshes are requested before either is answered.
    store->refreshDevices();
    store->refreshDevices();
    executor.runUntilIdle();

    EXPECT_EQ(lists, 3) << "one list at a time: the second request waits for the first";
    EXPECT_THAT(published, ElementsAre(3u)) << "the first answer is stale and not published";
}

TEST_F(InputAudioDeviceStoreTest, ANotificationAfterTheStoreIsGoneDoesNothing)
{
    auto store = makeStore();
    system->announceChange();
    // The store is dropped with a notice pending. It has already unregistered from the system, and
    // advancing past the window must not reach the destroyed store.
    store.reset();
    EXPECT_EQ(system->observerCount(), 0u);
    executor.advance(1s);
}

} // namespace
} // namespace orvane::speech
