// A text field of another process for the desktop tests: it pastes on Control+V and shows its
// widgets on the accessibility bus when Qt's accessibility is on. It writes its whole text to a
// file after every change, and what an input method composes in it (its preedit) to OUTPUT.preedit.
//
//   orvane_test_text_field OUTPUT READY
//
// READY receives the window's id once the window is on screen with the field focused.
#include <QApplication>
#include <QByteArray>
#include <QInputMethodEvent>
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

// The field, telling what an input method composes in it: that is no part of its text yet.
class Field final : public QPlainTextEdit {
public:
    explicit Field(QString preeditOutput) : preeditOutput_(std::move(preeditOutput)) {}

protected:
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        QPlainTextEdit::inputMethodEvent(event);
        write(preeditOutput_, event->preeditString().toUtf8());
    }

private:
    QString preeditOutput_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) return 2;
    const QString output = arguments[1];
    const QString ready = arguments[2];

    Field field(output + QStringLiteral(".preedit"));
    field.resize(400, 120);
    QObject::connect(&field, &QPlainTextEdit::textChanged, [&] { write(output, field.toPlainText().toUtf8()); });
    field.show();
    field.setFocus();
    // Announced once the window is mapped, from the event loop.
    QTimer::singleShot(0, [&] { write(ready, QByteArray::number(static_cast<qulonglong>(field.winId()))); });
    return QApplication::exec();
}
