#include "DevServerProcess.h"

#include "QVXRESTTransfer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QVXRESTTransfer::Result status(const DevServerProcess& server, int timeOutSeconds)
{
    QVXRESTTransfer::Request request;
    request.url = QStringLiteral("https://%1/__control").arg(server.address()).toUtf8();
    request.post = true;
    request.body = "{}";
    request.headers = {"Content-Type: application/json"};
    request.certificateAuthorityFile = server.certificatePath();
    request.timeOutSeconds = timeOutSeconds;
    return QVXRESTTransfer::perform(request);
}

TEST(DevServerProcess, AHeldServerLeavesCallsUnansweredAndAnswersOnTheSameAddressOnceResumed)
{
    DevServerProcess server;
    ASSERT_TRUE(server.isRunning());
    const QString address = server.address();
    ASSERT_TRUE(server.control(R"({"loginType":"browser"})"));

    server.suspend();
    EXPECT_NE(status(server, 2).outcome, QVXRESTTransfer::Outcome::Answered);

    server.resume();
    EXPECT_EQ(server.address(), address);
    const QVXRESTTransfer::Result answer = status(server, 10);
    EXPECT_EQ(answer.outcome, QVXRESTTransfer::Outcome::Answered);
    EXPECT_EQ(answer.httpStatus, 200) << "the same certificate still verifies";
}

TEST(DevServerProcess, AServerHeldAtTheEndStillStops)
{
    auto server = std::make_unique<DevServerProcess>();
    ASSERT_TRUE(server->isRunning());
    server->suspend();
    QElapsedTimer timer;
    timer.start();
    server.reset();
    // A server left held never sees the request to end and is killed only when the stop's
    // five-second grace is over.
    EXPECT_LT(timer.elapsed(), 4500) << "waited for a held server to end";
}

} // namespace
