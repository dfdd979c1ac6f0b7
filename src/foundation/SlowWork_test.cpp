/*
 * Checks that a span is ignored on a worker thread, recorded once on the GUI thread, and fatal
 * there when the environment asks for it.
 */
#include "SlowWork.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// QCoreApplication keeps references to these, so they must outlive it.
int argc = 1;
char programName[] = "foundation_test";
char* argv[] = {programName, nullptr};

} // namespace

TEST(SlowWork, OnTheGuiThreadItIsRecordedAndEndsAnArmedTestRun)
{
    QCoreApplication application(argc, argv);
    SlowWork::takeLastOnGuiThread();

    QThread* worker = QThread::create([] { SlowWork span("probe on a worker"); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(SlowWork::takeLastOnGuiThread(), nullptr);

    unsetenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD");
    { SlowWork span("unpack"); }
    EXPECT_STREQ(SlowWork::takeLastOnGuiThread(), "unpack");
    EXPECT_EQ(SlowWork::takeLastOnGuiThread(), nullptr);

    // The statement runs in a child process, so neither the abort nor the changed environment
    // reaches this one.
    EXPECT_DEATH(
        {
            setenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD", "abort", 1);
            SlowWork span("signature check");
        },
        "Slow work \"signature check\" ran on the GUI thread");
}
