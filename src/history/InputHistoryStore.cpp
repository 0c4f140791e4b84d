#include "history/InputHistoryStore.h"

#include "history/InputHistoryCodec.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::history {

// Writes the newest list on the background executor, one write at a time: at most one job is
// queued or running, and a list handed over while it writes replaces the one still waiting.
class InputHistoryStore::Writer {
public:
    Writer(std::filesystem::path directory, platform::FileManager& fileManager, async::Executor& background)
        : directory_(std::move(directory)), fileManager_(fileManager), background_(background)
    {
    }

    // Has `entries` written after the write under way; a list still waiting is dropped.
    static void write(const std::shared_ptr<Writer>& writer, Entries entries)
    {
        {
            const std::lock_guard lock(writer->mutex_);
            writer->waiting_ = std::move(entries);
            if (writer->scheduled_) return;
            writer->scheduled_ = true;
        }
        // The job keeps the writer; it touches the file manager only while a list waits, and the
        // store takes the last one with it when it goes (see flush).
        writer->background_.post([writer] { writer->drain(); });
    }

    // Waits for the write under way and writes the list still waiting on the calling thread.
    void flush()
    {
        std::optional<Entries> entries;
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !writing_; });
            entries.swap(waiting_);
        }
        if (entries) save(*entries);
    }

private:
    void drain()
    {
        for (;;) {
            Entries entries;
            {
                const std::lock_guard lock(mutex_);
                if (!waiting_) {
                    scheduled_ = false;
                    return;
                }
                entries = std::move(*waiting_);
                waiting_.reset();
                writing_ = true;
            }
            save(entries);
            {
                const std::lock_guard lock(mutex_);
                writing_ = false;
            }
            idle_.notify_all();
        }
    }

    void save(const Entries& entries) noexcept
    {
        const auto file = directory_ / historyFileName;
        // The history is a convenience kept beside the user's work: a write that fails leaves the
        // previous file and must not disturb the dictation that recorded the entry.
        try {
            if (entries.empty()) {
                // A missing file is the goal anyway.
                fileManager_.removeFile(file);
                return;
            }
            if (fileManager_.createDirectory(directory_)) return;
            fileManager_.writeAtomically(file, encodeInputHistory(entries));
        } catch (const std::exception&) {
        }
    }

    const std::filesystem::path directory_;
    platform::FileManager& fileManager_;
    async::Executor& background_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::optional<Entries> waiting_;
    // A job is queued or running.
    bool scheduled_ = false;
    bool writing_ = false;
};

InputHistoryStore::InputHistoryStore(std::filesystem::path directory, platform::FileManager& fileManager,
                                     const platform::WallClock& clock, async::Executor& background)
    : directory_(std::move(directory))
    , fileManager_(fileManager)
    , clock_(clock)
    , writer_(std::make_shared<Writer>(directory_, fileManager_, background))
{
    load();
}

InputHistoryStore::~InputHistoryStore()
{
    writer_->flush();
}

async::Subscription InputHistoryStore::observeEntries(std::function<void(const Entries&)> observer)
{
    return entries_.observe(std::move(observer));
}

void InputHistoryStore::load()
{
    const auto contents = fileManager_.contents(filePath(), maximumFileSize);
    if (!contents) return;
    auto decoded = decodeInputHistory(*contents);
    if (!decoded) return;
    // The file is not rewritten for the entries beyond the limit: the next record does that.
    if (decoded->size() > maximumEntries) decoded->resize(maximumEntries);
    entries_.set(std::move(*decoded));
}

void InputHistoryStore::record(const std::string& text)
{
    if (text.empty()) return;
    Entries next;
    next.reserve(maximumEntries);
    next.push_back({base::Uuid::random(), text, secondsSinceReferenceDate(clock_.now())});
    const auto& current = entries_.get();
    for (std::size_t i = 0; i < current.size() && next.size() < maximumEntries; ++i) next.push_back(current[i]);
    change(std::move(next));
}

void InputHistoryStore::clear()
{
    change({});
}

void InputHistoryStore::change(Entries entries)
{
    // Handed to the writer before the observers hear of it: a change an observer makes in turn
    // is then written after this one, as it is kept after it.
    Writer::write(writer_, entries);
    entries_.set(std::move(entries));
}

} // namespace orvane::history
