#pragma once

#include "TavrinPresentation.h"

#include <QList>

// Tells the presenter that the server has a submitted recording: a
// notification with its address, which also opens in the browser at once.
class SubmitNotificationController
{
public:
    // Returns at once; the answer is looked for on a worker thread.
    static void presentationWasSubmitted(const TavrinPresentation& presentation);
    // One presentation is the single case; any other number gets one
    // notification without an address.
    static void presentationsWereSubmitted(const QList<TavrinPresentationPtr>& presentations);

private:
    static void showPresentationNotification(const QString& presentationUrl);
};
