#pragma once

#include "async/Executor.h"
#include "async/Published.h"
#include "history/InputHistoryEntry.h"
#include "pipeline/InputHistoryRecording.h"
#include "platform/FileManager.h"
#include "platform/WallClock.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane::history {

// The most recent transcripts that were inserted into other applications, newest first, at most
// `maximumEntries`, kept in the file `historyFileName` inside a folder of the user's data so that
// they survive relaunches.
//
// The file is read once, at construction; afterwards the list in memory is authoritative and the
// file follows it: every change updates the list at once and leaves the file to one writer on the
// background executor, so that no dictation waits for the disk. The writer writes the newest list
// only (changes that come while it writes are written together, once) and removes the file when
// the list is empty, so a write that was still queued cannot bring cleared entries back.
// Destroying the store writes what is still queued, on the destroying thread, so that an entry
// recorded just before the program quits is kept.
//
// Nothing is ever reported: a file that cannot be read or decoded gives an empty history and is
// left alone until the next `record` replaces it; a failed write keeps the previous file and the
// new entry in memory (the next change writes the whole list again).
//
// Transcripts are private: a folder the store creates is readable by the user only, and so is
// the file (see FileManager).
//
// Main thread only.
class InputHistoryStore final : public pipeline::InputHistoryRecording {
public:
    using Entries = std::vector<InputHistoryEntry>;

    static constexpr std::string_view historyFileName = "input-history.json";
    static constexpr std::size_t maximumEntries = 10;
    // Ten transcripts of an hour of speech each take well under a megabyte. A bigger file is
    // taken as damaged and not read at all, so that a runaway file cannot make the program build
    // gigabytes of JSON values at start.
    static constexpr std::size_t maximumFileSize = 8 * 1024 * 1024;

    // `directory` is the folder of the history file (the application's data folder in the
    // program, see applicationDataDirectory() on Linux); `background` runs the writes. Loads the
    // file, on the calling thread; never fails. The file manager must outlive the store.
    InputHistoryStore(std::filesystem::path directory, platform::FileManager& fileManager,
                      const platform::WallClock& clock, async::Executor& background);
    ~InputHistoryStore() override;
    InputHistoryStore(const InputHistoryStore&) = delete;
    InputHistoryStore& operator=(const InputHistoryStore&) = delete;

    [[nodiscard]] const Entries& entries() const noexcept { return entries_.get(); }
    // Calls `observer` with the new list after every change.
    [[nodiscard]] async::Subscription observeEntries(std::function<void(const Entries&)> observer);

    [[nodiscard]] const std::filesystem::path& directory() const noexcept { return directory_; }
    [[nodiscard]] std::filesystem::path filePath() const { return directory_ / historyFileName; }

    // Puts a new entry for `text` in front (the oldest falls off beyond `maximumEntries`) and
    // has the file rewritten. An empty text changes nothing; text of white space alone is
    // recorded.
    void record(const std::string& text) override;

    // Empties the list and has the file deleted.
    void clear();

private:
    class Writer;

    void load();
    void change(Entries entries);

    std::filesystem::path directory_;
    platform::FileManager& fileManager_;
    const platform::WallClock& clock_;
    async::Published<Entries> entries_;
    std::shared_ptr<Writer> writer_;
};

} // namespace orvane::history
