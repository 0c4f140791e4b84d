#include "platform/qt/QtPasteboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>

namespace orvane::platform {

namespace {

QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

// What this process offers now: a copy of its own data, or nothing when it does not own the
// clipboard.
std::unique_ptr<QMimeData> ownDataCopy()
{
    auto copy = std::make_unique<QMimeData>();
    if (!clipboard().ownsClipboard()) return copy;
    if (const QMimeData* own = clipboard().mimeData(QClipboard::Clipboard)) {
        for (const QString& format : own->formats()) copy->setData(format, own->data(format));
    }
    return copy;
}

} // namespace

QtPasteboard::QtPasteboard() = default;

QtPasteboard::~QtPasteboard() = default;

bool QtPasteboard::isBookkeepingType(std::string_view type)
{
    // ICCCM's targets that ask for side effects or describe the selection rather than hold data.
    static constexpr std::array<std::string_view, 8> bookkeeping{
        "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR",
    };
    return std::find(bookkeeping.begin(), bookkeeping.end(), type) != bookkeeping.end();
}

std::int64_t QtPasteboard::changeCount() const
{
    return watcher_.changeCount();
}

std::size_t QtPasteboard::itemCount() const
{
    return watcher_.hasOwner() ? 1 : 0;
}

bool QtPasteboard::ownsContents() const
{
    return clipboard().ownsClipboard();
}

bool QtPasteboard::ownerIsReadable() const
{
    // Qt serves this process's own data without asking anyone.
    if (clipboard().ownsClipboard()) return true;
    const std::int64_t count = watcher_.changeCount();
    if (askedAt_ != count) {
        answered_ = watcher_.ownerAnswers(ownerResponseLimit);
        askedAt_ = count;
    }
    return answered_;
}

void QtPasteboard::noteReadTime(std::chrono::steady_clock::duration elapsed) const
{
    if (elapsed > ownerResponseLimit) answered_ = false;
}

std::vector<std::string> QtPasteboard::types(std::size_t index) const
{
    if (index != 0 || !ownerIsReadable()) return {};
    const QMimeData* data = clipboard().mimeData(QClipboard::Clipboard);
    if (!data) return {};
    const auto started = std::chrono::steady_clock::now();
    const QStringList formats = data->formats();
    noteReadTime(std::chrono::steady_clock::now() - started);
    std::vector<std::string> types;
    for (const QString& format : formats) {
        std::string type = format.toStdString();
        if (!type.empty() && !isBookkeepingType(type) && std::find(types.begin(), types.end(), type) == types.end()) {
            types.push_back(std::move(type));
        }
    }
    return types;
}

std::optional<Pasteboard::Data> QtPasteboard::data(std::size_t index, std::string_view type) const
{
    if (index != 0 || isBookkeepingType(type) || !ownerIsReadable()) return std::nullopt;
    const QMimeData* data = clipboard().mimeData(QClipboard::Clipboard);
    const QString format = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
    const auto started = std::chrono::steady_clock::now();
    if (!data || !data->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data->data(format);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    noteReadTime(elapsed);
    // Qt answers a read that failed or timed out with no bytes, as it answers an empty value:
    // trust an empty answer only when it came without waiting.
    if (bytes.isEmpty() && elapsed > ownerResponseLimit) return std::nullopt;
    return Data(bytes.begin(), bytes.end());
}

void QtPasteboard::clearContents()
{
    clipboard().clear(QClipboard::Clipboard);
}

void QtPasteboard::setString(std::string_view text)
{
    auto data = ownDataCopy();
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    clipboard().setMimeData(data.release(), QClipboard::Clipboard);
}

void QtPasteboard::writeItems(const std::vector<Item>& items)
{
    if (items.empty()) return;
    auto data = ownDataCopy();
    for (const Item& item : items) {
        for (const auto& [type, bytes] : item) {
            data->setData(QString::fromStdString(type),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        }
    }
    clipboard().setMimeData(data.release(), QClipboard::Clipboard);
}

} // namespace orvane::platform
