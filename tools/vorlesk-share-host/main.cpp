// vorlesk-share-host: loads a share plug-in through the host contract.
//   vorlesk-share-host [--plugin PATH] info
//   vorlesk-share-host document --media F... --xmp X --title T [...] OUT
//   vorlesk-share-host [--plugin PATH] share --without-ui [--title T] FILE
#include "DocumentCommand.h"
#include "ShareHost.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: vorlesk-share-host [--plugin PATH] info\n"
                         "       vorlesk-share-host document --media F... --xmp X --title T [--description D]\n"
                         "                          [--trim-start MS] [--trim-end MS] [--start-time T] OUT\n"
                         "       vorlesk-share-host [--plugin PATH] share --without-ui [--title T] FILE\n");
    return 64;
}

int share(ShareHost& host, QStringList arguments)
{
    if (!arguments.removeOne(QStringLiteral("--without-ui")))
        return usage();
    QString title;
    const qsizetype titleAt = arguments.indexOf(QStringLiteral("--title"));
    if (titleAt >= 0 && titleAt + 1 < arguments.size()) {
        title = arguments.takeAt(titleAt + 1);
        arguments.removeAt(titleAt);
    }
    if (arguments.size() != 1)
        return usage();
    if (title.isNull())
        title = QFileInfo(arguments.first()).completeBaseName();
    return host.share(arguments.first(), title);
}
} // namespace

int main(int argc, char* argv[])
{
    // Nothing here opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString pluginPath = qEnvironmentVariable("VORLESK_SHARE_PLUGIN", QStringLiteral(VORLESK_TAVRIN_PLUGIN));
    if (arguments.size() >= 2 && arguments.first() == QStringLiteral("--plugin")) {
        pluginPath = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QStringLiteral("document"))
        return DocumentCommand::run(arguments);
    ShareHost host(pluginPath);
    if (command == QStringLiteral("info") && arguments.isEmpty())
        return host.info();
    if (command == QStringLiteral("share"))
        return share(host, arguments);
    return usage();
}
