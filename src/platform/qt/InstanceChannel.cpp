#include "platform/qt/InstanceChannel.h"

#include "platform/BundleIdentifier.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace orvane::platform {

namespace {

constexpr const char* lockName = "instance.lock";
constexpr const char* socketName = "instance.socket";
// A request is one short word; a peer that sends more without a line feed is cut off.
constexpr qint64 maximumRequestLength = 32;
constexpr QByteArrayView answer = "ok\n";
// How often a later start looks again for an instance that is still starting.
constexpr std::chrono::milliseconds retryInterval{50};

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The user id of the process at the other end of a connected local socket, if the system says.
std::optional<uid_t> peerUser(const QLocalSocket& socket)
{
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0) return std::nullopt;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

} // namespace

class InstanceChannel::Server {
public:
    Server(const std::filesystem::path& folder, Handler handler) : handler_(std::move(handler))
    {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        const QString path = qtPath(folder / socketName);
        // The lock is ours, so a socket file left there belongs to an instance that is gone.
        QLocalServer::removeServer(path);
        if (!server_.listen(path))
            throw std::runtime_error("cannot listen on " + path.toStdString() + ": " + server_.errorString().toStdString());
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    }

private:
    void accept()
    {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (peerUser(*socket) != ::getuid()) {
                socket->abort();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(*socket); });
            if (socket->bytesAvailable() > 0) read(*socket);
        }
    }

    void read(QLocalSocket& socket)
    {
        if (!socket.canReadLine()) {
            if (socket.bytesAvailable() > maximumRequestLength) socket.abort();
            return;
        }
        const QByteArray line = socket.readLine(maximumRequestLength + 1).trimmed();
        const auto request = requestNamed(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        if (!request) {
            socket.abort();
            return;
        }
        socket.write(answer.data(), answer.size());
        socket.flush();
        // A quitting instance keeps the connection until the process ends, so that the sender
        // can tell when it is gone; the other requests are done with it.
        if (*request != InstanceRequest::quit) socket.disconnectFromServer();
        handler_(*request);
    }

    Handler handler_;
    QLocalServer server_;
};

std::filesystem::path InstanceChannel::defaultFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) throw std::runtime_error("there is no runtime folder for the instance lock");
    return std::filesystem::path(runtime.toStdString()) / std::string(bundleIdentifier);
}

std::unique_ptr<InstanceChannel> InstanceChannel::claim(const std::filesystem::path& folder, Handler handler)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);

    auto lock = std::make_unique<QLockFile>(qtPath(folder / lockName));
    // Held for the whole run: never stale by age, only when its process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) return nullptr;
        throw std::runtime_error("cannot take the instance lock in " + folder.string());
    }
    auto server = std::make_unique<Server>(folder, std::move(handler));
    auto channel = std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(server)));
    channel->lock_ = std::move(lock);
    return channel;
}

bool InstanceChannel::send(const std::filesystem::path& folder, InstanceRequest request,
                           std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    const QString path = qtPath(folder / socketName);
    QLocalSocket socket;
    for (;;) {
        // Without a lock file nothing runs or starts: no point in waiting.
        if (!std::filesystem::exists(folder / lockName)) return false;
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(static_cast<unsigned long>(retryInterval.count()));
        if (deadline.hasExpired()) return false;
    }
    const std::string line = std::string(requestName(request)) + "\n";
    socket.write(line.data(), static_cast<qint64>(line.size()));
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) return false;
    QByteArray received;
    while (!received.contains('\n')) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) return false;
        received += socket.readAll();
    }
    if (received.trimmed() != answer.trimmed()) return false;
    // A quitting instance closes the connection as its process ends.
    if (request == InstanceRequest::quit && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    return true;
}

InstanceChannel::InstanceChannel(std::unique_ptr<Server> server) : server_(std::move(server)) {}

InstanceChannel::~InstanceChannel() = default;

std::string_view InstanceChannel::requestName(InstanceRequest request) noexcept
{
    switch (request) {
    case InstanceRequest::reopen:
        return "reopen";
    case InstanceRequest::quit:
        return "quit";
    case InstanceRequest::hotkeyPress:
        return "hotkey-press";
    case InstanceRequest::hotkeyRelease:
        return "hotkey-release";
    }
    return {};
}

std::optional<InstanceRequest> InstanceChannel::requestNamed(std::string_view name) noexcept
{
    if (name == "reopen") return InstanceRequest::reopen;
    if (name == "quit") return InstanceRequest::quit;
    if (name == "hotkey-press") return InstanceRequest::hotkeyPress;
    if (name == "hotkey-release") return InstanceRequest::hotkeyRelease;
    return std::nullopt;
}

} // namespace orvane::platform
