#include "LocalizedString.h"
#include "PasswordSource.h"
#include "SubmitOptions.h"
#include "SubmitRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Read before the application object: on X11 it takes "-title" for itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The login sheet needs widgets and a display; the other runs need neither.
    const bool sheet = std::any_of(argv + 1, argv + argc, [](const char* a) { return qstrcmp(a, "--login-sheet") == 0; });
    std::unique_ptr<QCoreApplication> application =
        sheet ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // It speaks for the recorder, so errors read as the recorder's do.
    LocalizedString::setMainBundleIsRecorder(true);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString problem;
    const std::optional<SubmitOptions> options = SubmitOptions::parse(arguments, &problem);
    if (!options) {
        err << "tavrin-submit: " << problem << "\n" << SubmitOptions::usage();
        return 2;
    }
    if (options->helpRequested) {
        out << SubmitOptions::usage();
        return 0;
    }
    QString password;
    if (!options->isGuest() && !options->loginSheet) {
        const std::optional<QString> given = PasswordSource::read(options->passwordFromStandardInput, &problem);
        if (!given) {
            err << "tavrin-submit: " << problem << Qt::endl;
            return 2;
        }
        password = *given;
    }
    return SubmitRun(*options, password).run(out, err);
}
