// A window of another process for the typing tests: it collects the text of the key presses it
// receives and writes all of it to a file after each one. With --delay-ms N it takes N
// milliseconds over each key press, as a busy application does, so that key events queue up
// behind it.
//
//   orvane_test_text_window OUTPUT READY [--delay-ms N]
//
// READY receives the window's id once the window is on screen.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>
#include <QSaveFile>
#include <QThread>

#include <cstdlib>

namespace {

class TextWindow final : public QRasterWindow {
public:
    TextWindow(QString output, QString ready, unsigned long delay)
        : output_(std::move(output)), ready_(std::move(ready)), delay_(delay)
    {
    }

protected:
    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        if (announced_ || !isExposed()) return;
        announced_ = true;
        write(ready_, QByteArray::number(static_cast<qulonglong>(winId())));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (delay_ > 0) QThread::msleep(delay_);
        typed_ += event->text().toUtf8();
        write(output_, typed_);
    }

private:
    static void write(const QString& path, const QByteArray& contents)
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(contents);
        file.commit();
    }

    QString output_;
    QString ready_;
    unsigned long delay_;
    QByteArray typed_;
    bool announced_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 && !(arguments.size() == 5 && arguments[3] == QStringLiteral("--delay-ms"))) {
        return 2;
    }
    const unsigned long delay = arguments.size() == 5 ? arguments[4].toULong() : 0;
    TextWindow window(arguments[1], arguments[2], delay);
    window.resize(300, 100);
    window.show();
    return QGuiApplication::exec();
}
