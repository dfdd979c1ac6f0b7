#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

// Road tests print the longest time the GUI thread went unanswered on their
// road ("120 ms\tcause", as the stall probe reports it). A benchmark that runs
// them quietly names a file in TAVRIN_ROAD_STALLS to collect one line per road.
inline void reportRoadStall(const QString& report)
{
    const ::testing::TestInfo* road = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1.%2").arg(QString::fromLatin1(road->test_suite_name()),
                                                     QString::fromLatin1(road->name()));
    const QString line = report.trimmed().isEmpty() ? QStringLiteral("no report") : report.trimmed();
    std::printf("[  STALL   ] %s: %s\n", qPrintable(name), qPrintable(QString(line).replace(u'\t', u' ')));
    std::fflush(stdout);
    const QString collected = qEnvironmentVariable("TAVRIN_ROAD_STALLS");
    if (collected.isEmpty())
        return;
    QFile file(collected);
    if (file.open(QIODevice::Append))
        file.write((name + u'\t' + line + u'\n').toUtf8());
}
