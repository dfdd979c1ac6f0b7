// vorlesk-share-host: loads a share plug-in through the host contract.
//   vorlesk-share-host [--plugin PATH] [--host-config FILE] info
//   vorlesk-share-host document --media F... --xmp X --title T [...] OUT
//   vorlesk-share-host [--plugin PATH] [--host-config FILE] settings
//   vorlesk-share-host [--plugin PATH] [--host-config FILE] share --without-ui [--title T] FILE
//   vorlesk-share-host [--plugin PATH] [--host-config FILE] share --product quimbly|vorlesk [--title T] FILE
#include "DocumentCommand.h"
#include "HostAnswers.h"
#include "HostDestinationList.h"
#include "ShareHost.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: vorlesk-share-host [--plugin PATH] [--host-config FILE] info\n"
                         "       vorlesk-share-host document --media F... --xmp X --title T [--description D]\n"
                         "                          [--trim-start MS] [--trim-end MS] [--start-time T] OUT\n"
                         "       vorlesk-share-host [--plugin PATH] [--host-config FILE] settings\n"
                         "       vorlesk-share-host [--plugin PATH] [--host-config FILE] share --without-ui [--title T] FILE\n"
                         "       vorlesk-share-host [--plugin PATH] [--host-config FILE] share --product quimbly|vorlesk\n"
                         "                          [--title T] FILE\n");
    return 64;
}

// Takes "NAME VALUE" out of the arguments; null when absent.
QString takeOption(QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    const QString value = arguments.takeAt(at + 1);
    arguments.removeAt(at);
    return value;
}

int share(ShareHost& host, QStringList arguments)
{
    const bool withoutUI = arguments.removeOne(QStringLiteral("--without-ui"));
    const QString product = takeOption(arguments, QStringLiteral("--product"));
    QString title = takeOption(arguments, QStringLiteral("--title"));
    if (arguments.size() != 1 || withoutUI == !product.isNull())
        return usage();
    if (title.isNull())
        title = QFileInfo(arguments.first()).completeBaseName();
    if (withoutUI)
        return host.share(arguments.first(), title);
    if (product == QLatin1String("quimbly"))
        return host.shareWithEditor(arguments.first(), title);
    if (product == QLatin1String("vorlesk"))
        return host.shareAsVideoEditor(arguments.first(), title);
    return usage();
}

// Only the settings and the shares with windows show any.
bool opensWindows(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("settings")) || arguments.contains(QStringLiteral("--product"));
}
} // namespace

int main(int argc, char* argv[])
{
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    if (!opensWindows(given) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As given: on an X display Qt takes "--title" for itself.
    QStringList arguments = given;
    QString pluginPath = qEnvironmentVariable("VORLESK_SHARE_PLUGIN", QStringLiteral(VORLESK_TAVRIN_PLUGIN));
    if (arguments.size() >= 2 && arguments.first() == QStringLiteral("--plugin")) {
        pluginPath = arguments.at(1);
        arguments = arguments.mid(2);
    }
    std::unique_ptr<HostDestinationList> destinations;
    if (arguments.size() >= 2 && arguments.first() == QStringLiteral("--host-config")) {
        QString error;
        destinations = HostDestinationList::fromFile(arguments.at(1), &error);
        if (!destinations) {
            std::fprintf(stderr, "cannot read the host configuration %s: %s\n", qPrintable(arguments.at(1)),
                         qPrintable(error));
            return 66;
        }
        HostAnswers::restrictTo(destinations->answeredOperations());
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QStringLiteral("document"))
        return DocumentCommand::run(arguments);
    ShareHost host(pluginPath, destinations.get());
    if (command == QStringLiteral("info") && arguments.isEmpty())
        return host.info();
    if (command == QStringLiteral("settings") && arguments.isEmpty())
        return host.settings();
    if (command == QStringLiteral("share"))
        return share(host, arguments);
    return usage();
}
