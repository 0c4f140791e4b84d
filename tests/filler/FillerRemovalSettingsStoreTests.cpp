/*
 * Tests FillerRemovalSettingsStore over in-memory user defaults and a scripted judge. The store
 * reads the switch and the entries when it is constructed, writes both keys on each change and
 * publishes each change to its observers. It trims and folds added text to find duplicates, and it
 * caches the judge's status until asked to refresh. The fixture gives every test fresh storage and
 * a fresh judge. stored() reads back through the provider's load, the way the remover would read
 * it.
 */
#include "filler/FillerEntryCoding.h"
#include "filler/FillerRemovalDefaults.h"
#include "filler/FillerRemovalSettingsStore.h"
#include "filler/UserDefaultsFillerRemovalConfigurationProvider.h"
#include "FillerPrinters.h"
#include "platform/still/InMemoryUserDefaults.h"
#include "ScriptedContextualFillerJudge.h"
#include "support/PropertyValuePrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::filler {
namespace {

using base::Uuid;
using Storage = UserDefaultsFillerRemovalConfigurationProvider;
using enum FillerRemovalMode;

// Parses a fixed literal. The two constants below must equal the ids the built-in list uses for その
// and なんか, because later tests look those entries up by id.
Uuid uuid(const char* text)
{
    return Uuid::parse(text).value();
}

const Uuid sonoId = uuid("B1E79870-1E8A-4862-BA27-4FB59B063C1E");
const Uuid nankaId = uuid("F4D71A64-BE17-4BF5-903A-4A02A01570A8");

// makeStore reads the defaults member each time it is called, so reassigning defaults gives the
// next store empty storage.
class FillerRemovalSettingsStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<FillerRemovalSettingsStore> makeStore()
    {
        return std::make_unique<FillerRemovalSettingsStore>(defaults, judge, isValidEndpoint);
    }

    // The address check of the language-model adapter, in short.
    static bool isValidEndpoint(std::string_view endpoint) { return endpoint.starts_with("http://"); }

    // What the remover would read now.
    FillerRemovalConfiguration stored() const { return Storage::load(*defaults); }

    // The pointer is shared with the store so the test can inspect exactly what the store wrote.
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<testing::ScriptedContextualFillerJudge> judge =
        std::make_shared<testing::ScriptedContextualFillerJudge>();
};

// Saving before construction shows that the store loads its state when it is built.
TEST_F(FillerRemovalSettingsStoreTest, StartsFromTheStoredConfigurationAndTheJudgesStatus)
{
    judge->status = FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::modelNotReady);
    const std::vector<FillerEntry> mine{{Uuid::random(), "ほら", always}};
    Storage::save(false, mine, *defaults);

    const auto store = makeStore();
    EXPECT_FALSE(store->isEnabled());
    EXPECT_EQ(store->entries(), mine);
    EXPECT_EQ(store->assistantStatus(), judge->status);

    // A fresh installation: on, the built-in list, and nothing written.
    const auto fresh = std::make_shared<platform::InMemoryUserDefaults>();
    // An empty dictionary after construction shows that the defaults are only written on a change.
    const FillerRemovalSettingsStore freshStore(fresh, judge, isValidEndpoint);
    EXPECT_TRUE(freshStore.isEnabled());
    EXPECT_EQ(freshStore.entries(), FillerRemovalDefaults::entries());
    EXPECT_TRUE(fresh->dictionaryRepresentation().empty());
}

// The subscription is kept in a local so the observer stays registered until the test ends.
TEST_F(FillerRemovalSettingsStoreTest, SavesBothKeysAtEveryChangeAndPublishesIt)
{
    const auto store = makeStore();
    std::vector<bool> switches;
    const auto subscription = store->observeIsEnabled([&](const bool& on) { switches.push_back(on); });

    store->setIsEnabled(false);
    EXPECT_EQ(stored(), (FillerRemovalConfiguration{false, FillerRemovalDefaults::entries()}));
    // Only the switch changed, yet the full entry list is written with it.
    EXPECT_TRUE(defaults->data(Storage::entriesKey)) << "the built-in list is written with the switch";

    const std::vector<FillerEntry> one{{Uuid::random(), "ほら", contextual}};
    store->setEntries(one);
    EXPECT_EQ(stored(), (FillerRemovalConfiguration{false, one}));
    // setEntries publishes nothing on the switch channel, so only the one false arrives.
    EXPECT_THAT(switches, ::testing::ElementsAre(false));
}

// The built-in list has 15 entries, as the replacement test below shows, so adding あのね makes 16.
TEST_F(FillerRemovalSettingsStoreTest, AddsTrimmedTextAndIgnoresBlankText)
{
    const auto store = makeStore();
    store->addEntry("  あのね \n", contextual);
    ASSERT_EQ(store->entries().size(), 16u);
    EXPECT_EQ(store->entries().back().text, "あのね");
    EXPECT_EQ(store->entries().back().mode, contextual);
    EXPECT_EQ(stored().entries, store->entries());

    // Fresh storage before makeStore keeps the earlier writes from hiding whether this store
    // writes anything.
    defaults = std::make_shared<platform::InMemoryUserDefaults>();
    const auto untouched = makeStore();
    // An ideographic space, a newline and a tab also trim down to nothing, and the entry is
    // ignored.
    for (const char* blank : {"", "   ", "\u3000\n\t"}) untouched->addEntry(blank, always);
    // Bytes that are not UTF-8 are ignored in the same way.
    untouched->addEntry("\xff\xfe", always);
    EXPECT_EQ(untouched->entries(), FillerRemovalDefaults::entries());
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

// ナンカ folds to なんか, so it replaces the built-in entry. The new entry gets a fresh id and moves to
// the end.
TEST_F(FillerRemovalSettingsStoreTest, AddingTheSameWordReplacesTheOldEntryAtTheEnd)
{
    const auto store = makeStore();
    std::vector<std::vector<FillerEntry>> published;
    const auto subscription = store->observeEntries([&](const auto& entries) { published.push_back(entries); });

    store->addEntry("ナンカ", always);

    const auto& entries = store->entries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.back().text, "ナンカ");
    EXPECT_EQ(entries.back().mode, always);
    EXPECT_NE(entries.back().id, nankaId);
    // Checks that no entry before the last still reads なんか.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_NE(entries[i].text, "なんか");
    // The rest keep their order.
    auto expected = FillerRemovalDefaults::entries();
    // Expected is the built-in list with the replaced entry taken out, other entries in their
    // order.
    std::erase_if(expected, [](const FillerEntry& e) { return e.id == nankaId; });
    EXPECT_EQ(std::vector<FillerEntry>(entries.begin(), entries.end() - 1), expected);
    EXPECT_EQ(stored().entries, entries);
    // Published twice: without the old entry, then with the new one.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], expected);

    // Long-vowel marks in any form and any number are the same word: «えーー» replaces «えー».
    store->addEntry("エ〜〜", contextual);
    EXPECT_EQ(std::count_if(store->entries().begin(), store->entries().end(),
                            [](const FillerEntry& e) { return e.text == "えー"; }),
              0);
    EXPECT_EQ(store->entries().back().text, "エ〜〜");
}

// Stored data may hold one id twice, and removeEntry removes every entry with it.
TEST_F(FillerRemovalSettingsStoreTest, RemovesEveryEntryWithTheIdentifier)
{
    const Uuid twice = Uuid::random();
    Storage::save(true, std::vector<FillerEntry>{{twice, "ほら", always}, {sonoId, "その", contextual}, {twice, "ね", always}},
                  *defaults);
    const auto store = makeStore();

    store->removeEntry(twice);
    EXPECT_EQ(store->entries(), (std::vector<FillerEntry>{{sonoId, "その", contextual}}));

    // The last one goes too, and the empty list stays empty for the next start.
    store->removeEntry(sonoId);
    EXPECT_TRUE(store->entries().empty());
    EXPECT_TRUE(stored().entries.empty());
    // A new store over the same storage still sees the empty list rather than the built-in one.
    EXPECT_TRUE(makeStore()->entries().empty());
}

// An unknown id changes nothing and writes nothing.
TEST_F(FillerRemovalSettingsStoreTest, UpdatesTheModeOfAKnownEntryOnly)
{
    const auto store = makeStore();
    store->updateMode(Uuid::random(), always);
    EXPECT_EQ(store->entries(), FillerRemovalDefaults::entries());
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty()) << "nothing saved";

    store->updateMode(sonoId, always);
    const auto sono = std::find_if(store->entries().begin(), store->entries().end(),
                                   [](const FillerEntry& e) { return e.id == sonoId; });
    ASSERT_NE(sono, store->entries().end());
    EXPECT_EQ(sono->mode, always);
    EXPECT_EQ(stored().entries, store->entries());
}

// The saved list is empty and the switch is off. Reset brings back the built-in list and writes it
// while leaving the switch off.
TEST_F(FillerRemovalSettingsStoreTest, ResetRestoresTheBuiltInListAndKeepsTheSwitch)
{
    Storage::save(false, std::vector<FillerEntry>{}, *defaults);
    const auto store = makeStore();
    store->resetEntries();
    EXPECT_FALSE(store->isEnabled());
    EXPECT_EQ(store->entries(), FillerRemovalDefaults::entries());
    EXPECT_EQ(stored(), (FillerRemovalConfiguration{false, FillerRemovalDefaults::entries()}));
}

// The store caches the judge's status. A change in the judge shows only after
// refreshAssistantStatus, which publishes exactly once.
TEST_F(FillerRemovalSettingsStoreTest, RefreshesTheAssistantStatusOnRequest)
{
    const auto store = makeStore();
    std::vector<FillerAssistantStatus> published;
    const auto subscription = store->observeAssistantStatus([&](const auto& s) { published.push_back(s); });

    judge->status = FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::appleIntelligenceNotEnabled);
    // This is still the status read when the store was built.
    EXPECT_EQ(store->assistantStatus(), FillerAssistantStatus::available());
    store->refreshAssistantStatus();
    EXPECT_EQ(store->assistantStatus(), judge->status);
    EXPECT_THAT(published, ::testing::ElementsAre(judge->status));
}

// setJudge asks the judge for its status again. The endpoint is trimmed and then checked by the
// injected isValidEndpoint, and the model name is trimmed too.
TEST_F(FillerRemovalSettingsStoreTest, StoresTheJudgeAndItsServerAndAsksTheJudgeAgain)
{
    const auto store = makeStore();
    EXPECT_EQ(store->judgeSettings(), ContextualFillerJudgeSettings{});
    std::vector<ContextualFillerJudgeSettings> published;
    const auto subscription =
        store->observeJudgeSettings([&](const ContextualFillerJudgeSettings& settings) { published.push_back(settings); });

    judge->status = FillerAssistantStatus::unavailable(FillerAssistantUnavailableReason::modelNotFound);
    store->setJudge(ContextualFillerJudgeKind::languageModel);
    EXPECT_EQ(store->assistantStatus(), judge->status);
    EXPECT_TRUE(store->setLanguageModelEndpoint("  http://127.0.0.1:8080 "));
    store->setLanguageModelName(" qwen2.5:3b\n");
    EXPECT_EQ(defaults->string("fillerRemoval.judge"), "languageModel");
    EXPECT_EQ(defaults->string("fillerRemoval.languageModel.endpoint"), "http://127.0.0.1:8080");
    EXPECT_EQ(defaults->string("fillerRemoval.languageModel.model"), "qwen2.5:3b");
    // Three publications: the judge, then the endpoint, then the model.
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published.back(),
              (ContextualFillerJudgeSettings{ContextualFillerJudgeKind::languageModel, "http://127.0.0.1:8080", "qwen2.5:3b"}));

    // An address that cannot be a server's is refused and changes nothing; an empty one and an
    // empty model remove their keys.
    EXPECT_FALSE(store->setLanguageModelEndpoint("127.0.0.1:8080"));
    // The refused address leaves the stored key as it was and publishes nothing.
    EXPECT_EQ(defaults->string("fillerRemoval.languageModel.endpoint"), "http://127.0.0.1:8080");
    EXPECT_EQ(published.size(), 3u);
    // A blank address trims to empty, which counts as accepted and removes the key.
    EXPECT_TRUE(store->setLanguageModelEndpoint(" "));
    store->setLanguageModelName("");
    EXPECT_FALSE(defaults->object("fillerRemoval.languageModel.endpoint"));
    EXPECT_FALSE(defaults->object("fillerRemoval.languageModel.model"));
    // Clearing the server keys leaves the chosen judge kind as it was.
    EXPECT_EQ(store->judgeSettings().judge, ContextualFillerJudgeKind::languageModel);
}

// The store writes builtin explicitly here. That matters because a stored address alone would
// otherwise choose the server, as the command tests show.
TEST_F(FillerRemovalSettingsStoreTest, AnAddressEnteredWithTheBuiltInJudgeKeepsThatJudge)
{
    const auto store = makeStore();
    EXPECT_TRUE(store->setLanguageModelEndpoint("http://127.0.0.1:8080"));
    EXPECT_EQ(defaults->string("fillerRemoval.judge"), "builtin");
    EXPECT_EQ(store->judgeSettings().judge, ContextualFillerJudgeKind::builtin);
}

} // namespace
} // namespace orvane::filler
