// Another program's copy for the desktop tests: puts a plain text and an HTML text on the
// clipboard as one item with two formats, and ends when another client takes the clipboard.
//
//   orvane_test_clipboard_owner PLAIN HTML READY
//
// READY is written once the clipboard is owned.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) return 2;
    auto* data = new QMimeData;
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
