/*
 * Tests the single-instance channel over a real local socket in a temporary folder. `claim` makes
 * the first caller the running instance and hands each later request to its callback, while `send`
 * from another start delivers a request and reports whether it was answered. The server works on
 * the Qt event loop, so the fixture runs that loop in short slices while the sending thread
 * blocks; without that the request would never be served.
 */
#include "platform/qt/InstanceChannel.h"

#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

// The running instance serves on the Qt event loop while a later start, on a thread of its own
// as in another process, waits for the answer. Real sockets and real time.
class InstanceChannelTest : public ::testing::Test {
protected:
    // Runs the event loop until `request` has its answer.
    bool send(InstanceRequest request, std::chrono::milliseconds limit = 5s)
    {
        // The lambda captures by reference, which holds because this function does not return
        // until the future is ready.
        auto answer = std::async(std::launch::async, [&] { return InstanceChannel::send(folder.path(), request, limit); });
        while (answer.wait_for(0s) != std::future_status::ready) {
            QEventLoop loop;
            // Short 2 ms slices let the loop handle socket events and then come back to check the
            // future.
            QTimer::singleShot(2ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return answer.get();
    }

    int argc = 1;
    char name[16] = "platform_tests";
    char* argv[2] = {name, nullptr};
    // Qt needs argc and argv to stay valid for the application's lifetime, so they are fields
    // declared before it.
    QCoreApplication application{argc, argv};
    testing::TemporaryDirectory folder;
    std::vector<InstanceRequest> received;
};

TEST_F(InstanceChannelTest, TheFirstClaimRunsAndLaterStartsReachIt)
{
    const auto running = InstanceChannel::claim(folder.path(), [&](InstanceRequest r) { received.push_back(r); });
    ASSERT_NE(running, nullptr);
    // A second claim on the same folder gets nothing while the first holds it.
    EXPECT_EQ(InstanceChannel::claim(folder.path(), [](InstanceRequest) {}), nullptr);

    const std::vector<InstanceRequest> requests{InstanceRequest::reopen, InstanceRequest::reopen,
                                                InstanceRequest::hotkeyPress, InstanceRequest::hotkeyRelease};
    for (const auto request : requests) EXPECT_TRUE(send(request));
    EXPECT_EQ(received, requests);

    struct stat status {};
    ASSERT_EQ(::stat(folder.path().c_str(), &status), 0);
    // Claiming leaves the folder's permission bits at owner-only, 0700.
    EXPECT_EQ(status.st_mode & 0777, 0700U) << "the folder is the user's alone";
}

TEST_F(InstanceChannelTest, AQuitIsAnsweredAndTheNextStartRunsOnceTheInstanceIsGone)
{
    std::unique_ptr<InstanceChannel> running;
    running = InstanceChannel::claim(folder.path(), [&](InstanceRequest r) {
        received.push_back(r);
        // The reset is put off to a later loop turn; the test then expects both an answer and the
        // instance gone.
        if (r == InstanceRequest::quit) QTimer::singleShot(0, [&running] { running.reset(); });
    });
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(send(InstanceRequest::quit));
    EXPECT_EQ(received, std::vector<InstanceRequest>{InstanceRequest::quit});
    EXPECT_EQ(running, nullptr);

    EXPECT_FALSE(send(InstanceRequest::reopen)) << "nothing runs";
    // Once the instance is gone, a new claim succeeds.
    EXPECT_NE(InstanceChannel::claim(folder.path(), [](InstanceRequest) {}), nullptr);
}

TEST_F(InstanceChannelTest, WithoutAnInstanceNothingAnswersAtOnce)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(send(InstanceRequest::reopen, 10s));
    // With nothing serving, the send fails well before its 10 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(InstanceChannelTest, UnknownRequestsAreCutOff)
{
    const auto running = InstanceChannel::claim(folder.path(), [&](InstanceRequest r) { received.push_back(r); });
    auto answer = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        // Connects straight to the channel's socket file inside the folder, bypassing `send`.
        socket.connectToServer(QString::fromStdString((folder.path() / "instance.socket").string()));
        if (!socket.waitForConnected(5000)) return QByteArray("not connected");
        // An unrecognized request line: the server must close the connection without writing
        // anything or calling the callback.
        socket.write("exec rm -rf /\n");
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000);
        return socket.readAll();
    });
    while (answer.wait_for(0s) != std::future_status::ready) {
        QEventLoop loop;
        QTimer::singleShot(2ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(answer.get(), QByteArray());
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace orvane::platform
