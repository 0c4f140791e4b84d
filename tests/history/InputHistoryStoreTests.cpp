/*
 * Tests InputHistoryStore, which keeps the ten newest transcripts in memory, newest first, and
 * mirrors them to a JSON file through a FileManager on a background executor. Loading reads the
 * file at once and does not write it; record and clear change the list at once, notify observers
 * and queue the disk work, so the caller never touches the file. Whatever is pending when a
 * background job runs is written once, and a clear after a queued or running write must leave no
 * file. RecordingFileManager logs every write and removal with the executor it ran on, and its
 * onWrite hook makes changes during a write. When the disk fails, the list is kept in memory.
 */
#include "async/ManualExecutor.h"
#include "async/ThreadPool.h"
#include "history/InputHistoryCodec.h"
#include "history/InputHistoryStore.h"
#include "InputHistoryEntryPrinter.h"
#include "platform/posix/PosixFileManager.h"
#include "support/Files.h"
#include "support/FixedWallClock.h"
#include "support/TemporaryDirectory.h"
#include "support/TrackedExecutor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::history {
namespace {

using namespace std::chrono_literals;
using testing::FixedWallClock;
using testing::TemporaryDirectory;
using testing::readFile;
using testing::writeFile;

// Keeps the setuid, setgid and sticky bits too, so any of them fails the 0700 and 0600 checks; a
// path that cannot be statted gives 0.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Newest first: each entry is one second older than the one before it.
std::vector<InputHistoryEntry> makeEntries(std::size_t count)
{
    std::vector<InputHistoryEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({base::Uuid::random(), "entry " + std::to_string(i),
                           SecondsSinceReferenceDate(700'000'000.0 - static_cast<double>(i))});
    }
    return entries;
}

std::vector<std::string> texts(const std::vector<InputHistoryEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.text);
    return result;
}

// The file manager of the program, noting every change it makes to the disk: which list it wrote
// (or that it removed the file) and whether that ran on the background executor. `onWrite` runs
// before each write, as other work that goes on while the disk is busy.
class RecordingFileManager final : public platform::FileManager {
public:
    // One operation on the disk, as the recorder saw it.
    struct Change {
        // The texts of the list written; empty for a removal.
        std::vector<std::string> texts;
        bool removal = false;
        bool onBackground = false;
        // Whether the background or the main tracker was running a job at that moment; work done
        // outside any job has both false.
        bool onMain = false;
    };

    // The trackers are held by reference, so they must outlive this manager, as the fixture's
    // member order ensures.
    RecordingFileManager(const testing::TrackedExecutor& main, const testing::TrackedExecutor& background)
        : main_(main), background_(background)
    {
    }

    std::optional<std::string> contents(const std::filesystem::path& file, std::size_t maximumSize) const override
    {
        return files_.contents(file, maximumSize);
    }
    std::error_code createDirectory(const std::filesystem::path& folder) override
    {
        return files_.createDirectory(folder);
    }
    std::error_code writeAtomically(const std::filesystem::path& file, std::string_view bytes) override
    {
        // The hook is set to null before it runs, so it fires at most once and a write it causes
        // does not run it again.
        if (onWrite) std::exchange(onWrite, nullptr)();
        std::vector<std::string> written;
        // The bytes are decoded back to texts; bytes that do not decode are logged as an empty
        // list.
        for (const auto& entry : decodeInputHistory(bytes).value_or(std::vector<InputHistoryEntry>{})) {
            written.push_back(entry.text);
        }
        // Logged before the real write, so a write that then fails still shows in changes.
        changes.push_back({std::move(written), false, background_.isRunningJob(), main_.isRunningJob()});
        return files_.writeAtomically(file, bytes);
    }
    std::error_code removeFile(const std::filesystem::path& file) override
    {
        // A removal is logged with no texts and removal set.
        changes.push_back({{}, true, background_.isRunningJob(), main_.isRunningJob()});
        return files_.removeFile(file);
    }

    std::vector<Change> changes;
    // Called once, at the next write.
    std::function<void()> onWrite;

private:
    const testing::TrackedExecutor& main_;
    const testing::TrackedExecutor& background_;
    // Real POSIX operations do the work once the change is logged.
    platform::PosixFileManager files_;
};

class InputHistoryStoreTest : public ::testing::Test {
protected:
    // Each call builds a new store over the same folder, as a fresh start of the program would.
    std::unique_ptr<InputHistoryStore> makeStore()
    {
        return std::make_unique<InputHistoryStore>(folder, fileManager, clock, background);
    }

    // Lets the writer catch up with the list.
    void drain() { executor.runUntilIdle(); }

    std::vector<InputHistoryEntry> fileEntries() const
    {
        // A missing or undecodable file is a test failure and reads as an empty list.
        auto decoded = decodeInputHistory(readFile(file));
        EXPECT_TRUE(decoded) << "the history file does not decode";
        return decoded.value_or(std::vector<InputHistoryEntry>{});
    }

    TemporaryDirectory temporary;
    std::filesystem::path folder = temporary / "data" / "app.orvane.Orvane";
    std::filesystem::path file = folder / "input-history.json";
    async::ManualExecutor executor;
    // Both trackers post to the one manual executor, so drain() runs main and background jobs
    // alike on the test's thread.
    testing::TrackedExecutor main{executor};
    testing::TrackedExecutor background{executor};
    RecordingFileManager fileManager{main, background};
    // 2023-03-07 22:13:20.25 UTC.
    FixedWallClock clock{referenceDate + 700'000'000s + 250ms};
};

TEST_F(InputHistoryStoreTest, WithoutAFileTheHistoryIsEmptyAndTheFirstRecordCreatesFolderAndFile)
{
    const auto store = makeStore();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder)) << "loading must not create anything";

    // Records before any drain must not create the folder either; only the background job does.
    store->record("こんにちは、世界");
    drain();

    ASSERT_EQ(store->entries().size(), 1u);
    const auto& entry = store->entries().front();
    EXPECT_EQ(entry.text, "こんにちは、世界");
    // The entry takes the clock's time, 700000000.25 seconds from the reference date, quarter
    // second kept.
    EXPECT_EQ(entry.createdAt, SecondsSinceReferenceDate(700'000'000.25));
    EXPECT_EQ(fileEntries(), store->entries());
    // Transcripts are private: the folders the store made and the file are the user's alone.
    EXPECT_EQ(mode(folder), 0700u);
    // The parent data folder the store created is 0700 too, not only its own folder.
    EXPECT_EQ(mode(folder.parent_path()), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    // A single entry in the folder means the atomic write left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(InputHistoryStoreTest, AFileOfTwelveEntriesLoadsAsItsFirstTenAndIsNotRewritten)
{
    const auto twelve = makeEntries(12);
    writeFile(file, encodeInputHistory(twelve));
    const std::string before = readFile(file);

    const auto store = makeStore();

    // Of twelve, the first ten are the newest, because makeEntries writes newest first.
    EXPECT_EQ(store->entries(), std::vector<InputHistoryEntry>(twelve.begin(), twelve.begin() + 10));
    // Loading trims only the list in memory; the two extra entries stay in the file.
    EXPECT_EQ(readFile(file), before);
}

TEST_F(InputHistoryStoreTest, TheEleventhRecordDropsTheOldestAndTheFileHoldsTenNewestFirst)
{
    const auto store = makeStore();
    // The clock moves one second after each record, so text 11 is stamped ten seconds after text
    // 1: 700000010.25.
    for (int i = 1; i <= 11; ++i) {
        store->record("text " + std::to_string(i));
        clock.advance(1s);
    }
    drain();
    const std::vector<std::string> expected{"text 11", "text 10", "text 9", "text 8", "text 7",
                                            "text 6",  "text 5",  "text 4", "text 3", "text 2"};
    EXPECT_EQ(texts(store->entries()), expected);
    EXPECT_EQ(fileEntries(), store->entries());
    EXPECT_EQ(store->entries().front().createdAt, SecondsSinceReferenceDate(700'000'010.25));
}

TEST_F(InputHistoryStoreTest, AnotherStoreReadsBackExactlyWhatWasRecorded)
{
    // The real current time has more digits than a short decimal holds, so the file must carry all
    // of them for the second store to match.
    clock.set(std::chrono::system_clock::now()); // a time with all its digits
    const auto first = makeStore();
    first->record("一つ目");
    first->record("two\r\nlines");
    drain();
    // The second store loads from the file drain() wrote, not from the first store's memory.
    const auto second = makeStore();
    EXPECT_EQ(second->entries(), first->entries());
}

TEST_F(InputHistoryStoreTest, TheEmptyTextChangesNothingButOneSpaceIsRecorded)
{
    const auto store = makeStore();
    int notifications = 0;
    const auto subscription = store->observeEntries([&](const auto&) { ++notifications; });

    // The empty text is ignored entirely: no entry, no folder and no notification.
    store->record("");
    drain();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(notifications, 0);

    // A single space is not taken as empty, so texts are not trimmed.
    store->record(" ");
    drain();
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(store->entries().front().text, " ");
    EXPECT_EQ(fileEntries(), store->entries());
    EXPECT_EQ(notifications, 1);
}

TEST_F(InputHistoryStoreTest, EntriesOfTheSameInstantKeepTheirOrderAndDifferInId)
{
    const auto store = makeStore();
    store->record("first");
    store->record("second");
    // No drain is needed: record changes the list at once.
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(texts(store->entries()), (std::vector<std::string>{"second", "first"}));
    // The fixed clock gives both entries the same createdAt; their order comes from the calls and
    // only the random ids tell them apart.
    EXPECT_EQ(store->entries()[0].createdAt, store->entries()[1].createdAt);
    EXPECT_NE(store->entries()[0].id, store->entries()[1].id);
}

TEST_F(InputHistoryStoreTest, AFileThatDoesNotDecodeGivesAnEmptyHistoryAndStaysUntilTheNextRecord)
{
    const std::string entry = R"({"createdAt": 1, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "text": "kept"})";
    // Each file is rejected whole, even where its first entry is valid.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"second entry without createdAt",
         "[" + entry + R"(, {"id": "0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9", "text": "b"}])"},
        {"truncated", "[" + entry},
        {"empty file", ""},
        {"an object", entry},
        {"an invalid UUID", R"([{"createdAt": 1, "id": "not-a-uuid", "text": "a"}])"},
        {"invalid UTF-8", "[{\"createdAt\": 1, \"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\", \"text\": \"\xC0\xAF\"}]"},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        writeFile(file, contents);
        const auto store = makeStore();
        EXPECT_TRUE(store->entries().empty());
        // Loading leaves the bad file exactly as it was.
        EXPECT_EQ(readFile(file), contents);

        // The next record replaces it with the new entry alone; nothing from the bad file
        // survives.
        store->record("new");
        drain();
        ASSERT_EQ(store->entries().size(), 1u);
        EXPECT_EQ(fileEntries(), store->entries());
    }
}

TEST_F(InputHistoryStoreTest, SomethingOtherThanAFileInItsPlaceReadsAsEmpty)
{
    // The folder makes a path that exists but is no regular file.
    std::filesystem::create_directories(file); // a folder named like the file
    EXPECT_TRUE(makeStore()->entries().empty());
    std::filesystem::remove(file);

    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); // nobody writes: a plain open would wait forever
    EXPECT_TRUE(makeStore()->entries().empty());
}

TEST_F(InputHistoryStoreTest, AFileBeyondTheSizeLimitIsNotRead)
{
    const auto fits = [](std::size_t textSize) {
        // Only the text varies and 'x' needs no escaping, so the file grows by one byte per byte
        // of text.
        return encodeInputHistory({{base::Uuid(), std::string(textSize, 'x'), SecondsSinceReferenceDate(1)}});
    };
    // overhead is the size with an empty text, so a text of maximumFileSize - overhead bytes makes
    // a file of exactly maximumFileSize, which loads; one byte more is refused.
    const std::size_t overhead = fits(0).size();
    writeFile(file, fits(InputHistoryStore::maximumFileSize - overhead));
    EXPECT_EQ(makeStore()->entries().size(), 1u);

    const std::string tooBig = fits(InputHistoryStore::maximumFileSize - overhead + 1);
    writeFile(file, tooBig);
    EXPECT_TRUE(makeStore()->entries().empty());
    // The oversized file is left untouched.
    EXPECT_EQ(readFile(file).size(), tooBig.size());
}

TEST_F(InputHistoryStoreTest, ClearEmptiesTheListAndDeletesTheFileAndTheNextRecordStartsAgain)
{
    const auto store = makeStore();
    store->clear(); // no file yet: not an error
    EXPECT_TRUE(store->entries().empty());

    store->record("one");
    store->record("two");
    int notifications = 0;
    // The observer is added after the records, so it sees only the clear, with an empty list.
    auto subscription = store->observeEntries([&](const auto& entries) {
        ++notifications;
        EXPECT_TRUE(entries.empty());
    });
    store->clear();
    drain();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(notifications, 1);
    // Dropping the subscription keeps its empty-list check away from the next record's
    // notification.
    subscription.reset();

    store->record("three");
    drain();
    EXPECT_EQ(texts(fileEntries()), std::vector<std::string>{"three"});
}

TEST_F(InputHistoryStoreTest, TheMainExecutorNeverWritesTheFileNorWaitsForIt)
{
    const auto store = makeStore();
    // Posting through main makes the store's calls run as a main job, so the recorder can tell
    // main from background work.
    main.post([&] {
        store->record("one");
        EXPECT_FALSE(std::filesystem::exists(file)) << "the record returned before the file was written";
        store->record("two");
    });
    drain();
    main.post([&] {
        store->clear();
        EXPECT_TRUE(std::filesystem::exists(file)) << "the clear returned before the file was removed";
    });
    drain();

    // Two records in one main job make one write holding both, newest first, followed by one
    // removal.
    ASSERT_EQ(fileManager.changes.size(), 2u) << "the two records of one turn are written once";
    EXPECT_EQ(fileManager.changes[0].texts, (std::vector<std::string>{"two", "one"}));
    EXPECT_TRUE(fileManager.changes[1].removal);
    for (const auto& change : fileManager.changes) {
        EXPECT_TRUE(change.onBackground);
        EXPECT_FALSE(change.onMain);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(InputHistoryStoreTest, ChangesMadeWhileTheFileIsWrittenAreWrittenTogetherOnceAfterIt)
{
    const auto store = makeStore();
    store->record("one");
    // As the main thread goes on while the background writes.
    fileManager.onWrite = [&] {
        // These arrive while the write holding only one is under way; they must be neither lost
        // nor written one by one.
        store->record("two");
        store->record("three");
    };
    drain();

    // Exactly one more write follows, carrying all three entries.
    ASSERT_EQ(fileManager.changes.size(), 2u);
    EXPECT_EQ(fileManager.changes[0].texts, std::vector<std::string>{"one"});
    EXPECT_EQ(fileManager.changes[1].texts, (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(fileEntries(), store->entries());
}

TEST_F(InputHistoryStoreTest, AClearAfterAWriteStillQueuedOrUnderWayLeavesNoFile)
{
    // Two timings of one race: the clear comes while the write for two is still queued, or from
    // inside the write of one.
    const std::vector<std::pair<std::string, std::function<void(InputHistoryStore&)>>> cases{
        {"queued",
         [&](InputHistoryStore& store) {
             store.record("one");
             drain();
             store.record("two");
             // Record and clear in the same turn: the write queued for two must find the list
             // already cleared.
             store.clear();
         }},
        {"under way",
         [&](InputHistoryStore& store) {
             store.record("one");
             // The clear comes during the write of one, so that write finishes and the removal
             // must follow it.
             fileManager.onWrite = [&store] { store.clear(); };
         }},
    };
    for (const auto& [name, changes] : cases) {
        SCOPED_TRACE(name);
        // The recorder is shared across cases, so its log starts empty each time.
        fileManager.changes.clear();
        const auto store = makeStore();
        changes(*store);
        drain();

        EXPECT_TRUE(store->entries().empty());
        EXPECT_FALSE(std::filesystem::exists(file)) << "the cleared entries came back";
        ASSERT_EQ(fileManager.changes.size(), 2u) << "the list with the second entry is never written";
        EXPECT_EQ(fileManager.changes[0].texts, std::vector<std::string>{"one"});
        EXPECT_TRUE(fileManager.changes[1].removal);
        // A fresh store confirms that nothing reloads from disk.
        EXPECT_TRUE(makeStore()->entries().empty());
    }
}

TEST_F(InputHistoryStoreTest, DestroyingTheStoreWritesWhatIsStillQueued)
{
    auto store = makeStore();
    store->record("one");
    store->record("two");
    // Destroying the store writes the pending list itself, before any drain.
    store.reset();
    EXPECT_EQ(texts(fileEntries()), (std::vector<std::string>{"two", "one"}));

    drain(); // the writer's job, queued before, finds nothing left to write
    EXPECT_EQ(fileManager.changes.size(), 1u);
}

TEST_F(InputHistoryStoreTest, WrittenOnRealThreadsTheFileEndsWithTheNewestList)
{
    // Two real threads let the background jobs really overlap with the records; the file must
    // still end with the newest list.
    async::ThreadPool pool(2);
    platform::PosixFileManager files;
    std::vector<InputHistoryEntry> newest;
    {
        // Scoped so the destructor, which writes what is pending, runs before the file is read.
        InputHistoryStore store(folder, files, clock, pool);
        for (int i = 0; i < 40; ++i) {
            store.record("text " + std::to_string(i));
            // The clear after text 24 drops 0 to 24; of the fifteen records after it, the ten
            // newest, 30 to 39, remain.
            if (i == 24) store.clear();
        }
        newest = store.entries();
    }
    ASSERT_EQ(newest.size(), 10u);
    EXPECT_EQ(newest.front().text, "text 39");
    EXPECT_EQ(fileEntries(), newest);
}

// Makes writing more than `bytes` into any file fail with EFBIG, as a full disk does, and
// restores the limit afterwards. Root is held to it too.
class FileSizeLimit {
public:
    // Only the soft limit changes; the hard limit keeps its old value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, the write
        // fails with EFBIG instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the handler, the reverse of the order of the setup.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(InputHistoryStoreTest, AWriteThatFailsOnAFullDiskKeepsThePreviousFileAndTheNewEntry)
{
    const auto store = makeStore();
    store->record("saved");
    drain();
    const std::string before = readFile(file);
    {
        // A margin of 100 bytes over the current file lets small files through but not a list with
        // a 4096-byte text.
        const FileSizeLimit limit(before.size() + 100);
        store->record(std::string(4096, 'x'));
        drain();
    }
    // The failed write leaves the new entry in memory, newest first.
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(store->entries().front().text, std::string(4096, 'x'));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "the temporary file is removed";

    // With the limit gone, the next write carries the whole list, the entry whose write failed
    // included.
    store->record("after"); // room again: the whole list is written
    drain();
    EXPECT_EQ(fileEntries(), store->entries());
}

TEST_F(InputHistoryStoreTest, AWriteIntoAReadOnlyFolderKeepsThePreviousFileAndTheNewEntry)
{
    const auto store = makeStore();
    store->record("saved");
    drain();
    const std::string before = readFile(file);
    // Read and execute only: the file stays readable, but nothing new can be created in the
    // folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // access() asks whether this process can really write here, whatever the mode bits say.
    if (::access(folder.c_str(), W_OK) == 0) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders (root); the full-disk case covers the failure";
    }
    store->record("not saved");
    drain();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);

    EXPECT_EQ(texts(store->entries()), (std::vector<std::string>{"not saved", "saved"}));
    EXPECT_EQ(readFile(file), before);
}

TEST_F(InputHistoryStoreTest, AFolderThatCannotBeCreatedKeepsTheHistoryInMemory)
{
    // A regular file where the data folder should be makes creating the folder fail.
    writeFile(folder.parent_path(), "a file where the folder's parent should be");
    const auto store = makeStore();
    store->record("kept in memory");
    drain();
    EXPECT_EQ(texts(store->entries()), std::vector<std::string>{"kept in memory"});
    // Clear also works when nothing was ever written to disk.
    store->clear();
    drain();
    EXPECT_TRUE(store->entries().empty());
}

} // namespace
} // namespace orvane::history
