// A text field of another process for the desktop tests: it pastes on Control+V and shows its
// widgets on the accessibility bus when Qt's accessibility is on. It writes its whole text to a
// file after every change.
//
//   orvane_test_text_field OUTPUT READY
//
// READY receives the window's id once the window is on screen with the field focused.
#include <QApplication>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

namespace {

void write(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(contents);
    file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) return 2;
    const QString output = arguments[1];
    const QString ready = arguments[2];

    QPlainTextEdit field;
    field.resize(400, 120);
    QObject::connect(&field, &QPlainTextEdit::textChanged, [&] { write(output, field.toPlainText().toUtf8()); });
    field.show();
    field.setFocus();
    // Announced once the window is mapped, from the event loop.
    QTimer::singleShot(0, [&] { write(ready, QByteArray::number(static_cast<qulonglong>(field.winId()))); });
    return QApplication::exec();
}
