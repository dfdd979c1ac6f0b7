#pragma once

#include "DetailsViewParentType.h"
#include "TavrinPresentation.h"
#include "ViewController.h"

#include <QMetaObject>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class TavrinFolder;

// What the server needs to know about a recording: title, description, the presenter's name
// in portable mode, upload profile, server folder and captions. Every change goes straight
// into the presentation; which rows show depends on who is logged in, on the server's
// browser login and on portable mode.
class PresentationDetailsViewController : public ViewController
{
    Q_OBJECT

public:
    explicit PresentationDetailsViewController(QWidget* parent = nullptr);
    ~PresentationDetailsViewController() override;

    // Set by the parent before the form shows.
    void setParentType(std::optional<DetailsViewParentType> type) { m_parentType = type; }
    void setPresentation(TavrinPresentationPtr presentation) { m_presentation = std::move(presentation); }
    void setUpdatePresentationOnTextChange(bool update) { m_updatePresentationOnTextChange = update; }
    void setCompletion(std::function<void(bool)> completion) { m_completion = std::move(completion); }
    const TavrinPresentationPtr& presentation() const { return m_presentation; }
    // Where the form learns the server's browser-login address; each ask may reach the server.
    void setLoginAddressSource(std::function<QString()> source) { m_loginAddressSource = std::move(source); }

    void updateTextFields();
    // The rows, their menus and the selections that match the presentation.
    void refresh();
    void updateProfilesView();
    void updateFolderDropdown();
    void updateCaptionDropdown();
    void updateSelectedProfiles();
    void updateSelectedFolders();
    void updateCaptionOption();
    void updatePresentationData();
    void profileSelected();
    void folderSelected();
    void captionSelected();
    void okPressed();
    void cancelPressed();
    void controlTextDidChange();
    // Every newline character of the text as a line feed.
    static QString filterInvalidCharacters(const QString& text);

    QLineEdit* titleTextField() const { return m_titleTextField; }
    QLineEdit* presenterTextField() const { return m_presenterTextField; }
    QLineEdit* descriptionTextField() const { return m_descriptionTextField; }
    QComboBox* profileSelector() const { return m_profileSelector; }
    QComboBox* folderSelector() const { return m_folderSelector; }
    QComboBox* captionSelector() const { return m_captionSelector; }
    int profileContainerHeight() const { return m_profileContainer->maximumHeight(); }
    int presenterContainerHeight() const { return m_presenterContainer->maximumHeight(); }
    int folderSelectorHeight() const { return m_folderContainer->maximumHeight(); }
    int captionSelectorHeight() const { return m_captionContainer->maximumHeight(); }
    bool presenterFieldRefusesFocus() const;

protected:
    void viewWillAppear() override;

private:
    void viewDidLoad();
    void fitSheetToShownRows();
    QWidget* addRow(const QString& label, QWidget* field);
    void setRowHeight(QWidget* row, double height);
    std::optional<double> rowHeight() const;
    bool foldersAndCaptionsAreShown() const;
    void addSubfolders(const TavrinFolder& folder, int depth);
    static void filter(QLineEdit* field);

    QWidget* m_titleBarView = nullptr;
    QLineEdit* m_titleTextField = nullptr;
    QLineEdit* m_presenterTextField = nullptr;
    QLineEdit* m_descriptionTextField = nullptr;
    QComboBox* m_profileSelector = nullptr;
    QComboBox* m_folderSelector = nullptr;
    QComboBox* m_captionSelector = nullptr;
    QWidget* m_profileContainer = nullptr;
    QWidget* m_presenterContainer = nullptr;
    QWidget* m_folderContainer = nullptr;
    QWidget* m_captionContainer = nullptr;
    QLabel* m_postRecorderSubmitMessage = nullptr;
    QWidget* m_buttons = nullptr;
    QMetaObject::Connection m_loginObserver;
    std::optional<DetailsViewParentType> m_parentType;
    TavrinPresentationPtr m_presentation;
    bool m_updatePresentationOnTextChange = true;
    std::function<void(bool)> m_completion;
    std::function<QString()> m_loginAddressSource;
    // Asked once per refresh and used for both the folder and the caption row.
    bool m_showFoldersAndCaptions = false;
};
