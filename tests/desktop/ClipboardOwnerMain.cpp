// Another program's copy for the desktop tests: puts a plain text and an HTML text on the
// clipboard as one item with two formats, and ends when another client takes the clipboard.
//
//   orvane_test_clipboard_owner PLAIN HTML READY [DELAY_MS]
//
// READY is written once the clipboard is owned. With DELAY_MS, the owner takes that long over
// every delivery of data, as an application busy converting its copy does (the list of formats
// comes at once).
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <chrono>
#include <thread>

namespace {

class SlowMimeData final : public QMimeData {
public:
    explicit SlowMimeData(std::chrono::milliseconds delay) : delay_(delay) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        // Qt also asks for variants it does not hold (the UTF-8 form of the text first): only a
        // delivery costs the delay.
        if (formats().contains(mimeType)) std::this_thread::sleep_for(delay_);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::chrono::milliseconds delay_;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5) return 2;
    bool valid = true;
    const int delay = arguments.size() == 5 ? arguments[4].toInt(&valid) : 0;
    if (!valid || delay < 0) return 2;
    auto* data = new SlowMimeData(std::chrono::milliseconds(delay));
    data->setText(arguments[1]);
    data->setHtml(arguments[2]);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
    });
    QFile ready(arguments[3]);
    if (!ready.open(QIODevice::WriteOnly)) return 1;
    ready.write("owned");
    ready.close();
    return QGuiApplication::exec();
}
