/*
 * Implements the desktop service interfaces with what the X server and Qt give directly.
 * Permissions report as granted, calling their completion synchronously. The workspace answers
 * only the frontmost process, read from the active window on its own X11 display behind a mutex;
 * its other operations report operation_not_supported. The window list is derived from that
 * workspace. The Qt clipboard is seen as a pasteboard with at most one item, and its change count
 * is raised by a Watcher on dataChanged and by clearContents.
 */
#include "cli/InterimDesktopAdapters.h"

#include "platform/linux/X11ActiveWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <unistd.h>

namespace orvane::cli {

// Always authorized, whatever the sound server allows.
platform::MicrophoneAuthorizationStatus GrantedPermissions::microphoneAuthorizationStatus() const
{
    return platform::MicrophoneAuthorizationStatus::authorized;
}

void GrantedPermissions::requestMicrophoneAccess(std::function<void(bool)> completion)
{
    // The completion runs synchronously, before this call returns, and always receives true.
    completion(true);
}

platform::ProcessIdentifier ActiveWindowWorkspace::currentProcessIdentifier() const
{
    return ::getpid();
}

std::optional<platform::ProcessIdentifier> ActiveWindowWorkspace::frontmostApplicationProcessIdentifier() const
{
    // The single display connection is mutable and may be asked from more than one thread, so each
    // query holds the lock for its whole round trip.
    const std::lock_guard lock(mutex_);
    return platform::activeWindowProcess(display_);
}

void ActiveWindowWorkspace::openApplication(const std::filesystem::path&, const platform::OpenConfiguration&,
                                            OpenCompletion completion)
{
    // The completion is called at once with no application and operation_not_supported.
    completion(nullptr, std::make_error_code(std::errc::operation_not_supported));
}

std::error_code ActiveWindowWorkspace::unmountAndEjectDevice(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::error_code ActiveWindowWorkspace::moveToTrash(const std::filesystem::path&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

std::optional<std::vector<platform::WindowListEntry>> ActiveWindowList::onScreenWindows() const
{
    const auto owner = workspace_->frontmostApplicationProcessIdentifier();
    // No active window gives an empty list rather than nullopt, so callers see an empty screen,
    // not a failure.
    if (!owner) return std::vector<platform::WindowListEntry>{};
    // The owner's process number fills both numbered fields: an owner 4242 yields {normal layer,
    // 4242, 4242}, so two windows of one application look alike.
    return std::vector<platform::WindowListEntry>{{platform::WindowListEntry::normalWindowLayer, *owner, *owner}};
}

// Counts the clipboard's changes, by this application or any other.
class QtClipboardPasteboard::Watcher final : public QObject {
public:
    explicit Watcher(std::int64_t& count)
    {
        // The lambda holds a reference to the pasteboard's counter; the watcher is declared after
        // changeCount_ and so is destroyed first, and destroying it disconnects the lambda.
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [&count] { ++count; });
    }
};

// Member order makes changeCount_ exist before the watcher that captures it.
QtClipboardPasteboard::QtClipboardPasteboard() : watcher_(std::make_unique<Watcher>(changeCount_)) {}

QtClipboardPasteboard::~QtClipboardPasteboard() = default;

std::size_t QtClipboardPasteboard::itemCount() const
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    // One item when the clipboard offers any format, zero when it has no data or no formats.
    return contents && !contents->formats().isEmpty() ? 1 : 0;
}

std::vector<std::string> QtClipboardPasteboard::types(std::size_t index) const
{
    std::vector<std::string> result;
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    // Only index 0 exists; any other index, or no data, gives an empty list.
    if (index != 0 || !contents) return result;
    for (const QString& format : contents->formats()) result.push_back(format.toStdString());
    return result;
}

std::optional<platform::Pasteboard::Data> QtClipboardPasteboard::data(std::size_t index, std::string_view type) const
{
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData();
    const QString format = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
    // Nothing is returned for an index other than 0, for no data, or for a format the clipboard
    // lacks.
    if (index != 0 || !contents || !contents->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = contents->data(format);
    return Data(bytes.begin(), bytes.end());
}

void QtClipboardPasteboard::clearContents()
{
    // The clipboard takes ownership of the new empty data, and the count is raised here as well,
    // so a clear always moves it even if Qt emits no dataChanged.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    ++changeCount_;
}

void QtClipboardPasteboard::setString(std::string_view text)
{
    // No count change here: only the Watcher counts this write, when dataChanged fires.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtClipboardPasteboard::writeItems(const std::vector<Item>& items)
{
    // One clipboard item at a time on X11: the first is kept.
    if (items.empty()) return;
    // Ownership of this object passes to the clipboard at setMimeData below.
    auto* contents = new QMimeData;
    // Each type and bytes pair of the first item becomes one format of the clipboard data; any
    // later items are dropped.
    for (const auto& [type, bytes] : items.front())
        contents->setData(QString::fromStdString(type),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(contents);
}

} // namespace orvane::cli
