#pragma once

#include "Presenter.h"
#include "SubmitOptions.h"
#include "TavrinPresentation.h"

#include <QTextStream>

// One run of tavrin-submit, on the road the recorder's review window takes:
// the login provider logs the presenter in, the presentation submitter hands
// the files to the uploader service, and the service's response file names
// the new presentation's page.
class SubmitRun
{
public:
    // The password is the user's; a guest has none.
    SubmitRun(SubmitOptions options, QString password);

    // The process's exit status: 0 once the service took the presentation.
    int run(QTextStream& out, QTextStream& err);

private:
    PresenterPtr login(QTextStream& out, QTextStream& err) const;
    // Shows the login sheet until it closes: the presenter logged in there.
    static PresenterPtr loginThroughSheet(QTextStream& out, QTextStream& err);
    TavrinPresentationPtr presentationFor(const Presenter& presenter) const;
    bool copyOutsideFilesToImporting(const TavrinPresentation& presentation, QTextStream& err);
    void removeCopies();
    static QString presentationLink(const QString& startTime);

    SubmitOptions m_options;
    QString m_password;
    // Copies this run made in Importing, removed when the service refuses them.
    QStringList m_copies;
};
