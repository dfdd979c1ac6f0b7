/*
 * Builds the recorder's message boxes from shared steps: text() looks a string up in the localized
 * table, alert() sets icon, message and informative text on a new TavrinAlert, and addButton()
 * appends buttons in call order. That order matters: the tests expect the first button to be the
 * default and runModal() to answer 1000 plus the button's position, so swapping two addButton()
 * calls changes what an answer means. No state is kept between calls, and the caller owns the
 * result.
 */
#include "TavrinAlertFactory.h"

#include "LocalizedString.h"

namespace {
// Both strings take part in the lookup, so one English text under two notes can be translated
// apart: "Record" has the note "Record" in diskBeforeRecordingAlert() and "record" in
// usbUploadsAlert(). Changing even the case of a note asks for another entry.
QString text(const char* english, const char* note)
{
    return LocalizedString::fromTable(LocalizedString::tavrinTable, english, note);
}

// Adds no buttons. The default informative is a null string, which discardAlert() and the
// over-half trim warning use to show their message alone.
std::unique_ptr<TavrinAlert> alert(QMessageBox::Icon style, const QString& message, const QString& informative = {})
{
    auto built = std::make_unique<TavrinAlert>();
    built->setIcon(style);
    built->setMessageText(message);
    built->setInformativeTextIfAny(informative);
    return built;
}

void addButton(TavrinAlert& alert, const char* english, const char* note)
{
    // The flag is decided on the English source, so a translation cannot change which button is
    // the escape button. Only an exact, case-sensitive "Cancel" sets it; the "No" of
    // discardAlert() does not.
    alert.addButtonWithTitle(text(english, note), qstrcmp(english, "Cancel") == 0);
}

// Common to both quit alerts. Cancel comes first, so it is the default as well as the escape
// button, and Return does not pick Quit.
std::unique_ptr<TavrinAlert> quitAlert()
{
    auto built = alert(QMessageBox::Warning, text("Do you really want to quit?", "do you want to quit?"),
                       text("Your recording will be lost!", "your recording will be lost"));
    addButton(*built, "Cancel", "Cancel");
    addButton(*built, "Quit", "Quit");
    return built;
}
} // namespace

std::unique_ptr<TavrinAlert> TavrinAlertFactory::smallTrimAlert(MediaTime fullDuration, MediaTime trimmedDuration)
{
    // The absolute limit is tested first and overrides the half rule: with 1.9 s in full and 0.99
    // s kept, more than half is left, yet the critical alert is returned. A zero or negative
    // duration ends here too.
    if (trimmedDuration.count() < 1.0) {
        auto built = alert(QMessageBox::Critical,
                           text("The selected trim points will cut your whole presentation.", "trim too small text"),
                           text("Please correct the trim points or discard the presentation.", "fix your trim text"));
        addButton(*built, "OK", "ok");
        return built;
    }
    // Strictly below half: 2.1 s trimmed to 1.0 s warns, since 1.0 is under 1.05, while 10 s
    // trimmed to exactly 5 s passes and gives null.
    if (trimmedDuration.count() < 0.5 * fullDuration.count()) {
        auto built = alert(QMessageBox::Warning,
                           text("You trimmed over 50% of your presentation.  You will permanentaly lose the trimmed "
                                "portion. Are you sure you want to continue",
                                "trim warning text"));
        addButton(*built, "Cancel", "cancel");
        addButton(*built, "OK", "ok");
        return built;
    }
    return nullptr;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::quitPostRecorderAlert()
{
    return quitAlert();
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::offlineSubmitAlert()
{
    // With no button added, the alert falls back to one default button, whose answer is 1000.
    return alert(QMessageBox::Information, text("Your presentation was successfully saved!", "presentation saved"),
                 text("You're currently offline, and your presentation will upload the next time your computer is "
                      "online.",
                      "presentation saved info text"));
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::successfullySavedAlert()
{
    return alert(QMessageBox::Warning,
                 text("Your presentation was successfully saved to your external device.",
                      "portable presentation saved message"),
                 text("Your presentation can be submitted from the Upload List if you are connected to the server.",
                      "portable presentation saved info"));
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::discardAlert()
{
    auto built =
        alert(QMessageBox::Warning,
              text("Are you sure you want to permanently discard your recording?", "discard warning"));
    // No comes first so that the default does not discard; Yes answers 1001.
    addButton(*built, "No", "No");
    addButton(*built, "Yes", "Yes");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::diskLevelAlert(const QString& informativeText)
{
    return alert(QMessageBox::Warning, text("Low disk space", "Low disk space"), informativeText);
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::diskErrorLevelAlert()
{
    // The note is the same as in diskWarningLevelAlert(); the English text alone tells the two
    // entries apart.
    return diskLevelAlert(text("The amount of free space on your drive is too low for recording a presentation. "
                               "Halvorn Tavrin Recorder cannot start recording until you have at least 100 MB free "
                               "on the drive.",
                               "warning disk level message"));
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::diskWarningLevelAlert()
{
    return diskLevelAlert(text("You have less than 500 MB of space available for recording. Depending on the length "
                               "and content of your presentation, it is possible that you will run out of space and "
                               "lose part of your recording. You may want to remove unused files to provide "
                               "additional space before recording.",
                               "warning disk level message"));
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::diskBeforeRecordingAlert()
{
    auto built = alert(QMessageBox::Warning, text("Low disk space", "low disk space warning"),
                       text("You have less than 2 GB of space available for recording. Depending on the length and "
                            "content of your presentation, it is possible that you will run out of space and lose "
                            "part of your recording. You may want to remove unused files to provide additional space "
                            "before recording.",
                            "low disk space message"));
    // Record is first and so the default; Cancel answers 1001 here but is still the escape button,
    // since addButton() goes by title and not by position.
    addButton(*built, "Record", "Record");
    addButton(*built, "Cancel", "Cancel");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::disasterRecoveryAlert()
{
    auto built =
        alert(QMessageBox::Warning, text("Incomplete recording detected", "incomplete recording detected"),
              text("Would you like to recover the recording or permanently discard it?", "discard recovered recording?"));
    addButton(*built, "Recover", "recover");
    addButton(*built, "Discard", "discard");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::disasterRecoveryContinueAlert()
{
    auto built = alert(QMessageBox::Warning, text("Recording Successfully Recovered", "recovery successful"),
                       text("Would you like to resume the recording or open the recording in the review window?",
                            "resume or open alert message"));
    addButton(*built, "Resume", "resume");
    addButton(*built, "Open", "open");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::noProfilesAlert()
{
    auto built = alert(QMessageBox::Warning, text("No Profiles", "No Profiles"),
                       text("To upload media, your account must first be assigned a profile. Contact your Halvorn "
                            "Tavrin administrator for more information.",
                            "How to get a profile for submission"));
    addButton(*built, "OK", "OK");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::usbUploadsAlert()
{
    auto built = alert(QMessageBox::Warning, text("Saved Presentations Found", "saved presentations found"),
                       text("There are presentations saved on the mobile storage device. Would you like to view these "
                            "presentations now?",
                            "presentations found info text"));
    addButton(*built, "View Saved Presentations", "view saved presentations");
    addButton(*built, "Record", "record");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::shortcutWarningAlert()
{
    auto built = alert(QMessageBox::Warning, text("Unable to assign shortcuts", "shortcut warning"),
                       text("Record/Pause and Stop cannot use the same shortcut", "shortcut warning info"));
    // Goes round addButton(), so this title is not looked up in the table; the test of the alert
    // texts makes an exception for it.
    built->addButtonWithTitle(QStringLiteral("OK"));
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::quitWarningDuringRecording()
{
    auto built = quitAlert();
    // Appended last, so Cancel and Quit keep the codes 1000 and 1001 they have in
    // quitPostRecorderAlert(), and Stop Recording answers 1002.
    addButton(*built, "Stop Recording", "stop recording");
    return built;
}

std::unique_ptr<TavrinAlert> TavrinAlertFactory::sourceFailedAlert(const QString& device, bool duringRecording)
{
    const QString informative =
        duringRecording
            ? text("The device may have been disconnected. Your recording continues with your other devices.",
                   "source failed during recording info")
            : text("Make sure that it is connected and not in use by another application, or choose another "
                   "device.",
                   "source failed before recording info");
    // The device name is put in after the lookup, so one table entry with %1 serves whatever the
    // device is called, and a translation may place the name where its grammar needs it.
    auto built = alert(QMessageBox::Warning, text("Unable to record from %1", "source failed").arg(device),
                       informative);
    addButton(*built, "OK", "OK");
    return built;
}
