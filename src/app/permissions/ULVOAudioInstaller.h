#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// System audio is the sound server's monitor of the default output, so the
// driver counts as installed when that monitor exists. Nothing is installed:
// the prompts tell the presenter how to get one, or that there is nothing to
// remove. The address the calls take names an installer package elsewhere;
// there is none to fetch here, so it goes unused.
class ULVOAudioInstaller
{
public:
    static bool systemAudioInstalled();
    // Non-modal; the message box deletes itself when closed.
    static QWidget* promptUserToInstall(const QUrl& url = {});
    static QWidget* promptUserToUninstall(const QUrl& url = {});
    // Nothing may be installed without the presenter: says so in the log.
    static void installNoPrompt(const QUrl& url = {});

    static QString installText();
    static QString uninstallText();

private:
    static QWidget* prompt(const QString& objectName, const QString& text);
};
