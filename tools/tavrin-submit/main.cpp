#include "SubmitOptions.h"
#include "SubmitRun.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString problem;
    const std::optional<SubmitOptions> options = SubmitOptions::parse(application.arguments(), &problem);
    if (!options) {
        err << "tavrin-submit: " << problem << "\n" << SubmitOptions::usage();
        return 2;
    }
    return SubmitRun(*options).run(out, err);
}
