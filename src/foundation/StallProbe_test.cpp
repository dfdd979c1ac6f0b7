#include "StallProbe.h"

#include "SlowWork.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

int argc = 1;
char programName[] = "foundation_test";
char* argv[] = {programName, nullptr};

// Runs the event loop while blocking the thread once, inside a span or an event of its own.
void runWithOneBlock(StallProbe& probe, std::chrono::milliseconds block, bool insideSpan)
{
    probe.start();
    QTimer::singleShot(50, [block, insideSpan] {
        if (insideSpan) {
            SlowWork span("unpack");
            std::this_thread::sleep_for(block);
        } else {
            std::this_thread::sleep_for(block);
        }
    });
    QTimer::singleShot(50 + block.count() + 100, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    probe.stop();
}

} // namespace

TEST(StallProbe, MeasuresTheLongestBlockAndNamesWhatHeldTheThread)
{
    unsetenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD");
    QCoreApplication application(argc, argv);
    StallProbe probe;
    const QTemporaryDir folder;
    const QString reportFile = folder.filePath("stall-report");
    probe.setReportFile(reportFile);
    const std::chrono::milliseconds block{300};

    runWithOneBlock(probe, block, true);
    // The block is a lower bound; a loaded machine only adds to it.
    EXPECT_GE(probe.longestStall(), block - std::chrono::milliseconds{10});
    EXPECT_EQ(probe.longestStallCause(), "unpack");

    EXPECT_EQ(probe.report(), QStringLiteral("%1 ms\tunpack").arg(probe.longestStall().count()));
    // The file holds the figure as soon as it is the longest, for a program killed before it ends.
    QFile written(reportFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), probe.report().toUtf8() + '\n');

    runWithOneBlock(probe, block, false);
    EXPECT_GE(probe.longestStall(), block - std::chrono::milliseconds{10});
    EXPECT_TRUE(probe.longestStallCause().startsWith("Timer to ")) << probe.longestStallCause().toStdString();
}
