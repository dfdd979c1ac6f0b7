/*
 * Builds a TavrinPresentation from command-line options and writes it out as a document. run
 * checks the arguments, adds each media file through addMedia, sets the texts, trims and start
 * time, and lets TavrinPluginXmlDataContext commit the result. The media must come before the
 * trims, because the default end trim is the total duration. The status is 0 when written, 1 when
 * the commit fails and 64 for an unusable command line.
 */
#include "DocumentCommand.h"

#include "MovieProperties.h"
#include "TavrinPluginXmlDataContext.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <cmath>
#include <cstdio>

using VorleskTavrin::TavrinPluginXmlDataContext;
using VorleskTavrin::TavrinPresentation;

namespace {
// Images and movies both go in as screen recording files; an image has duration 0, and its size is
// read without a MovieProperties.
void addMedia(TavrinPresentation& presentation, const QString& file)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (QMimeDatabase().mimeTypeForFile(file).name().startsWith(QStringLiteral("image/"))) {
        const QSize size = QImageReader(file).size();
        // QImageReader gives an invalid size of -1 by -1 when it cannot tell, which is stored as 0
        // by 0.
        presentation.addScreenRecordingFile(url, 0, std::max(0, size.width()), std::max(0, size.height()));
        return;
    }
    const MovieProperties movie(file);
    // Seconds become whole milliseconds, rounded to the nearest: 12.3456 s gives 12346.
    presentation.addScreenRecordingFile(url, quint64(std::llround(movie.durationInSeconds() * 1000.0)),
                                        movie.naturalSize().width(), movie.naturalSize().height());
}
} // namespace

int DocumentCommand::run(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption media(QStringLiteral("media"), QStringLiteral("A media file."), QStringLiteral("F"));
    const QCommandLineOption xmp(QStringLiteral("xmp"), QStringLiteral("The XMP side file."), QStringLiteral("X"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Title."), QStringLiteral("T"));
    const QCommandLineOption description(QStringLiteral("description"), QStringLiteral("Description."), QStringLiteral("D"));
    const QCommandLineOption trimStart(QStringLiteral("trim-start"), QStringLiteral("Start trim (ms)."), QStringLiteral("MS"));
    const QCommandLineOption trimEnd(QStringLiteral("trim-end"), QStringLiteral("End trim (ms)."), QStringLiteral("MS"));
    const QCommandLineOption startTime(QStringLiteral("start-time"),
                                       QStringLiteral("yyyy-MM-dd HH:mm:ss +hhmm"), QStringLiteral("T"));
    parser.addOptions({media, xmp, title, description, trimStart, trimEnd, startTime});
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("The document to write."));
    // QCommandLineParser takes the first entry for the program's name and skips it, so "document"
    // is put there; without it the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("document")} + arguments) || parser.positionalArguments().size() != 1 ||
        parser.values(media).isEmpty() || !parser.isSet(title)) {
        std::fprintf(stderr, "usage: vorlesk-share-host document --media F... --xmp X --title T [--description D] "
                             "[--trim-start MS] [--trim-end MS] [--start-time T] OUT\n");
        return 64;
    }
    TavrinPresentation presentation;
    // --media may be repeated, and the files are added in the order given.
    for (const QString& file : parser.values(media))
        addMedia(presentation, file);
    if (parser.isSet(xmp))
        presentation.setXMPFileWithPath(QUrl::fromLocalFile(QFileInfo(parser.value(xmp)).absoluteFilePath()));
    presentation.setTitle(parser.value(title));
    presentation.setPresentationDescription(parser.value(description));
    // An absent option gives an empty text, which converts to 0, as does text that is not a
    // number.
    presentation.setStartTrimTime(parser.value(trimStart).toULongLong());
    // Needs the isSet test, since an absent --trim-end would otherwise become 0 instead of the
    // full length.
    presentation.setEndTrimTime(parser.isSet(trimEnd) ? parser.value(trimEnd).toULongLong()
                                                      : presentation.totalDurationInMilliseconds());
    presentation.setStartTime(parser.isSet(startTime)
                                  ? TavrinPluginXmlDataContext::startTimeFromText(parser.value(startTime))
                                  : QDateTime::currentDateTimeUtc());
    TavrinPluginXmlDataContext document(QUrl::fromLocalFile(QFileInfo(parser.positionalArguments().first()).absoluteFilePath()));
    document.setPresentation(presentation);
    // The setters above only prepare the document; a failed write shows here.
    if (!document.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.positionalArguments().first()));
        return 1;
    }
    return 0;
}
