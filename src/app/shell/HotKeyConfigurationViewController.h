#pragma once

#include "ShortcutRecorder.h"
#include "ViewController.h"

#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;

// The settings view of the two global shortcuts and of staying logged in.
// While it is open neither shortcut acts, so that typing the current ones
// into the controls records or stops nothing; OK and Cancel bind them again,
// and so does the sheet going any other way (its window replaced).
class HotKeyConfigurationViewController : public ViewController
{
    Q_OBJECT

public:
    explicit HotKeyConfigurationViewController(QWidget* parent = nullptr);
    ~HotKeyConfigurationViewController() override;

    ShortcutRecorder* recordShortcutView() const { return m_recordShortcutView; }
    ShortcutRecorder* stopShortcutView() const { return m_stopShortcutView; }
    QCheckBox* stayLoggedInCheckBox() const { return m_stayLoggedIn; }
    QLabel* refusalLabel() const { return m_refusal; }

    void okButtonPressed();
    void cancelButtonPressed();
    static void help();

    void setUserDefaultHotKeys();
    static void unBindHotkeys();
    bool isShortcutAlreadyTaken();
    bool hotkeysChanged() const;

    // Escape and the close button: without it the shortcuts would stay
    // unbound until the next launch.
    void cancelOperation() override;

private:
    void buildView();
    void rememberOriginals();
    // The shortcuts and the login choice as they were when the sheet opened, bound again.
    void restoreOriginals();
    static void restore(const QString& defaultsKey, std::optional<quint16> key, std::optional<quint64> modifiers);
    static void bindHotkeys();

    QPointer<ShortcutRecorder> m_recordShortcutView;
    QPointer<ShortcutRecorder> m_stopShortcutView;
    std::optional<quint16> m_originalRecordKey;
    std::optional<quint64> m_originalRecordModifier;
    std::optional<quint16> m_originalStopKey;
    std::optional<quint64> m_originalStopModifier;
    bool m_originalRememberMeSetting;
    bool m_answered = false;
    QCheckBox* m_stayLoggedIn = nullptr;
    QLabel* m_refusal = nullptr;
};
