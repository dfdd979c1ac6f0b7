#pragma once

#include "TavrinError.h"

#include <QMessageBox>
#include <QStringList>

namespace VorleskTavrin {

// Modal alerts that leave the GUI thread running. Their texts come from
// browsers and servers, so they are always shown as plain text.
class PluginAlert
{
public:
    static QMessageBox* showError(const TavrinError& error, QWidget* parent);
    // The first button is the default one.
    static QMessageBox* showMessage(const QString& message, const QString& informativeText,
                                    const QStringList& buttons, QWidget* parent);
};

} // namespace VorleskTavrin
