#pragma once

#include "TestApplication.h"

#include <QDir>
#include <QFile>

// For the window tests: the process's application offscreen on three screens
// side by side (HDMI-1 on the left, DP-2 in the middle, DP-3 on the right),
// made on first use.
inline QApplication& threeScreenApplication()
{
    static const QString config = QDir::temp().filePath(QStringLiteral("recording-windows-screens-%1.json")
                                                            .arg(QCoreApplication::applicationPid()));
    if (!QCoreApplication::instance()) {
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [
  {"name": "HDMI-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "DP-2", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "DP-3", "x": 3200, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})");
        }
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    }
    return testApplication();
}
