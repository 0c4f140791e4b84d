#include "async/ManualExecutor.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "speech/InputAudioDeviceStore.h"
#include "support/FakeAudioDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace orvane::speech {

void PrintTo(const InputAudioDevice& device, std::ostream* out)
{
    *out << "{" << device.objectID << ", \"" << device.uid << "\", \"" << device.name << "\"}";
}

namespace {

using platform::AudioDeviceDescription;
using ::testing::ElementsAre;

constexpr auto key = InputAudioDeviceStore::selectionDefaultsKey;

class InputAudioDeviceStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<InputAudioDeviceStore> makeStore()
    {
        return InputAudioDeviceStore::create(system, defaults, executor);
    }

    async::ManualExecutor executor;
    std::shared_ptr<orvane::testing::FakeAudioDevices> system = std::make_shared<orvane::testing::FakeAudioDevices>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
};

TEST_F(InputAudioDeviceStoreTest, ListsInputsWithAUidAndNamesTheNamelessAfterTheirUid)
{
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
    EXPECT_EQ(store->selectedDeviceUID().get(), "usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");
    EXPECT_THAT(store->devices().get(), ElementsAre(InputAudioDevice{11, "usb-mic", "USB Microphone"}));
}

TEST_F(InputAudioDeviceStoreTest, WithoutADefaultInputNothingIsStored)
{
    for (const auto& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        system->defaultInput = none;
        const auto store = makeStore();
        EXPECT_EQ(store->selectedDeviceUID().get(), std::nullopt);
        EXPECT_FALSE(defaults->object(key).has_value());
    }
}

TEST_F(InputAudioDeviceStoreTest, ALaterLaunchKeepsTheStoredChoiceEvenWhenItIsAbsent)
{
    defaults->set(key, "unplugged-mic");
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}};
    system->defaultInput = "usb-mic";
    const auto store = makeStore();
    EXPECT_EQ(store->selectedDeviceUID().get(), "unplugged-mic");
    EXPECT_EQ(defaults->string(key), "unplugged-mic");

    store->selectDevice("usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");
}

TEST_F(InputAudioDeviceStoreTest, ADeviceChangeUpdatesTheListOnTheMainExecutorAndNeverTheChoice)
{
    system->list = {{11, "usb-mic", std::string("USB Microphone"), 1}, {12, "built-in", std::string("Built-in"), 1}};
    system->defaultInput = "built-in";
    defaults->set(key, "usb-mic");
    const auto store = makeStore();
    std::vector<std::size_t> published;
    const auto subscription = store->devices().observe([&](const auto& devices) { published.push_back(devices.size()); });

    // The USB microphone is unplugged.
    system->list.erase(system->list.begin());
    system->announceChange();
    EXPECT_TRUE(published.empty()) << "applied only on the main executor";
    executor.runUntilIdle();

    EXPECT_THAT(published, ElementsAre(1u));
    EXPECT_THAT(store->devices().get(), ElementsAre(InputAudioDevice{12, "built-in", "Built-in"}));
    EXPECT_EQ(store->selectedDeviceUID().get(), "usb-mic");
    EXPECT_EQ(defaults->string(key), "usb-mic");
}

TEST_F(InputAudioDeviceStoreTest, ANotificationAfterTheStoreIsGoneDoesNothing)
{
    auto store = makeStore();
    system->announceChange();
    store.reset();
    EXPECT_EQ(system->observerCount(), 0u);
    executor.runUntilIdle();
}

} // namespace
} // namespace orvane::speech
