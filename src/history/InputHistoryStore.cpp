#include "history/InputHistoryStore.h"

#include "history/InputHistoryCodec.h"

#include <exception>
#include <utility>

namespace orvane::history {

InputHistoryStore::InputHistoryStore(std::filesystem::path directory, platform::FileManager& fileManager,
                                     const platform::WallClock& clock)
    : directory_(std::move(directory))
    , fileManager_(fileManager)
    , clock_(clock)
{
    load();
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
    entries_.set(std::move(next));
    save();
}

void InputHistoryStore::save() noexcept
{
    // The history is a convenience kept beside the user's work: a write that fails leaves the
    // previous file and must not disturb the dictation that recorded the entry.
    try {
        if (fileManager_.createDirectory(directory_)) return;
        fileManager_.writeAtomically(filePath(), encodeInputHistory(entries_.get()));
    } catch (const std::exception&) {
    }
}

void InputHistoryStore::clear()
{
    entries_.set({});
    // A missing file is the goal anyway.
    fileManager_.removeFile(filePath());
}

} // namespace orvane::history
