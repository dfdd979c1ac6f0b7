// Writes the offline help document at build time: the help that opens when
// the computer has no network.
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {
// The raw string ends at the first closing parenthesis followed by a double quote, so the help
// text must not contain that pair.
const char* const kHelpText = R"(
<h1>Halvorn Tavrin Recorder Help</h1>
<p>This is the help that comes with the recorder. The full help opens in your
browser whenever the computer is connected to a network.</p>
<h2>Logging in</h2>
<p>Choose <b>Log In</b> in the toolbar. When your organisation signs in
through the web, your default browser opens its login page; finish there and
the recorder logs you in. Otherwise enter your user name and password, or log
in as a guest with your name and, if you like, your e-mail address.</p>
<h2>Making your first recording</h2>
<ol>
<li>Choose the display, the camera and the microphone you want to record.</li>
<li>Watch the level meter while you speak, and set the gain so that your voice
stays out of the red.</li>
<li>Press <b>Record</b>. After the countdown the recorder captures your screen,
camera and sound. Pause and resume as often as you need.</li>
<li>Press <b>Stop</b>. Review the recording, trim its start and end, give it a
title and a description, and submit it.</li>
</ol>
<h2>Working offline</h2>
<p>Recordings made while the server cannot be reached are kept on the
computer and uploaded once it can be reached again. The toolbar shows whether
the server is online.</p>
<h2>Portable recorder</h2>
<p>A recorder started from a portable device saves its recordings there.
Submit them later from the Upload List on a computer connected to the
server.</p>
)";
} // namespace

// Lays the HTML out as a text document and prints it to the PDF named by the only argument.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        // A non-zero exit code lets the calling build step notice the wrong call.
        return 2;
    }
    // Must come before the application object, which reads it when built. The offscreen platform
    // lets the program run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setTitle(QStringLiteral("Halvorn Tavrin Recorder Help"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Page size and resolution must be set before width() and height() are read below, as both
    // depend on them. A4 is about 8.27 inches wide, so at 96 units an inch the page has some 794
    // units, less the margins.
    writer.setResolution(96);
    QTextDocument document;
    document.setHtml(QString::fromUtf8(kHelpText));
    // Giving the document the writer's own page area makes print() keep these page breaks.
    document.setPageSize(QSizeF(writer.width(), writer.height()));
    document.print(&writer);
    return 0;
}
