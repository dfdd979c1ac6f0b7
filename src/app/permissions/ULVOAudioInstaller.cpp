/*
 * Reports whether system audio can be recorded and explains to the presenter what to do if not.
 * The answer rests solely on whether the default output has a monitor. Both prompts share one
 * message box helper and ignore the address they are given, as nothing is downloaded or installed.
 */
#include "ULVOAudioInstaller.h"

#include "PulseAudioConnection.h"

#include <QDebug>
#include <QMessageBox>

bool ULVOAudioInstaller::systemAudioInstalled()
{
    return QVXCapture::PulseAudioConnection::shared().defaultOutputMonitor().has_value();
}

QString ULVOAudioInstaller::installText()
{
    return QObject::tr("To record the computer's own sound, Halvorn Tavrin Recorder listens to the monitor of the "
                       "default sound output, and your sound server offers none right now.\n\n"
                       "Choose a sound output (speakers or headphones) in the sound settings and make it the "
                       "default; PulseAudio and PipeWire give every output a monitor. A computer without any "
                       "output can have a virtual one: pactl load-module module-null-sink");
}

QString ULVOAudioInstaller::uninstallText()
{
    return QObject::tr("Halvorn Tavrin Recorder installs no system-audio driver on this computer: it listens to the "
                       "monitor the sound server gives the default output. There is nothing to remove.");
}

QWidget* ULVOAudioInstaller::promptUserToInstall(const QUrl&)
{
    return prompt(QStringLiteral("systemAudioInstallPrompt"), installText());
}

QWidget* ULVOAudioInstaller::promptUserToUninstall(const QUrl&)
{
    return prompt(QStringLiteral("systemAudioUninstallPrompt"), uninstallText());
}

void ULVOAudioInstaller::installNoPrompt(const QUrl&)
{
    qInfo().noquote() << "System audio needs a monitor of the default sound output; nothing is installed without the presenter.";
}

// Shows the box without waiting for an answer and returns while it is open. It has no parent and
// deletes itself when closed, so a caller that keeps the pointer beyond that needs a QPointer.
QWidget* ULVOAudioInstaller::prompt(const QString& objectName, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, QObject::tr("System Audio"), text, QMessageBox::Ok);
    // The name tells the two prompts apart, as their title and button are the same.
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}
