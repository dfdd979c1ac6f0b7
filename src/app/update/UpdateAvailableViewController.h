/*
 * Declares a dialog that is both a view and the delegate of the downloader it owns. The caller
 * sets the state and shows it; from there the clicks and the downloader's reports drive it.
 */
#pragma once

#include "ClientUpdateProviderProtocol.h"
#include "UpdateDownloaderDelegate.h"
#include "ViewController.h"

#include <functional>
#include <memory>

// Declared only, so that files including this header do not depend on the widget and downloader
// headers.
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class UpdateDownloader;

// The update dialog: what the check found, and the download it starts.
class UpdateAvailableViewController : public ViewController, public UpdateDownloaderDelegate
{
    Q_OBJECT

public:
    // quitApplication asks the application to quit once the package is opened.
    explicit UpdateAvailableViewController(std::function<void()> quitApplication, QWidget* parent = nullptr);
    ~UpdateAvailableViewController() override;

    // Set before the dialog is shown.
    void setInitialState(ClientUpdateStatus state) { m_initialState = state; }
    // Not constant: a failed download sets it to ClientUpdateStatusNotAsked.
    ClientUpdateStatus initialState() const { return m_initialState; }

    void updateNow();
    void updateLater();
    void cancelUpdate();
    void closeDialog();

    void updateProgress(double progress) override;
    void updateFailed() override;
    void updateCompleted() override;

protected:
    void viewWillAppear() override;

private:
    void configureForState();
    void showDownloading();
    void showTexts(const QString& title, const QString& subtext);
    UpdateDownloader& updateDownloader();

    // Kept until the downloader is made, which is handed a copy.
    std::function<void()> m_quitApplication;
    ClientUpdateStatus m_initialState = ClientUpdateStatusNotAsked;
    // Null until updateDownloader() is first called.
    std::unique_ptr<UpdateDownloader> m_updateDownloader;
    // This and the widgets below are children of the dialog, so Qt deletes them with it.
    QLabel* m_titleLabel;
    QLabel* m_subtextLabel;
    QProgressBar* m_progressBar;
    QCheckBox* m_skipThisVersionButton;
    QPushButton* m_updateNowButton;
    QPushButton* m_updateLaterButton;
    QPushButton* m_cancelButton;
    QPushButton* m_okButton;
};
