/*
 * Lets the user edit the record/pause and stop shortcuts and the stay-logged-in setting, with both
 * shortcuts unbound while the view exists. The constructor builds the controls, ties the recorders
 * to their defaults keys, breaks the bindings and then takes a snapshot of the starting values. OK
 * binds whatever is now set, while Cancel writes the snapshot back to the defaults and binds that.
 * A shared answered flag tells the destructor whether either has happened; if not, it restores the
 * snapshot itself, so the shortcuts are bound again however the view ends.
 */
#include "HotKeyConfigurationViewController.h"

#include "FederatedLoginCache.h"
#include "GlobalShortcutMonitor.h"
#include "HelpLauncher.h"
#include "HotKeyController.h"
#include "RevulyticsHelper.h"
#include "ShortcutBinder.h"
#include "ShortcutRecorder.h"
#include "TavrinAlertFactory.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HotKeyConfigurationViewController::HotKeyConfigurationViewController(QWidget* parent)
    : ViewController(parent)
    , m_recordShortcutView(new ShortcutRecorder(GlobalShortcutMonitor::shared(), this))
    , m_stopShortcutView(new ShortcutRecorder(GlobalShortcutMonitor::shared(), this))
    , m_originalRememberMeSetting(UserDefaults::boolForKey(FederatedLoginCache::stayLoggedInKey, false))
{
    setObjectName(QStringLiteral("hotKeyConfiguration"));
    setWindowTitle(tr("Shortcuts"));
    buildView();
    // The recorders need their defaults keys before rememberOriginals() runs, because the snapshot
    // is read from the recorders and not from UserDefaults.
    setUserDefaultHotKeys();
    unBindHotkeys();
    rememberOriginals();
    RevulyticsHelper::shared().trackEvent(QStringLiteral("Settings accessed"));
}

HotKeyConfigurationViewController::~HotKeyConfigurationViewController()
{
    // Covers a view destroyed without OK or Cancel, which would otherwise leave both shortcuts
    // unbound.
    if (!m_answered)
        restoreOriginals();
}

void HotKeyConfigurationViewController::buildView()
{
    m_recordShortcutView->setObjectName(QStringLiteral("recordShortcutView"));
    m_stopShortcutView->setObjectName(QStringLiteral("stopShortcutView"));
    m_stayLoggedIn = new QCheckBox(tr("Stay logged in"), this);
    m_stayLoggedIn->setObjectName(QStringLiteral("stayLoggedIn"));
    // Set before toggled is connected, so showing the stored value doesn't write it back.
    m_stayLoggedIn->setChecked(m_originalRememberMeSetting);
    // Each toggle is stored at once, without waiting for OK, which is why restoreOriginals() has
    // to write the old value back.
    connect(m_stayLoggedIn, &QCheckBox::toggled, this,
            [](bool checked) { UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, checked); });
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #b00020"));
    for (ShortcutRecorder* control : {m_recordShortcutView.data(), m_stopShortcutView.data()}) {
        connect(control, &ShortcutRecorder::refused, m_refusal, &QLabel::setText);
        // A refusal message stays up only until the key sequence in either recorder next changes.
        connect(control, &QKeySequenceEdit::keySequenceChanged, m_refusal, &QLabel::clear);
    }

    auto* form = new QFormLayout;
    form->addRow(tr("Record/Pause:"), m_recordShortcutView);
    form->addRow(tr("Stop:"), m_stopShortcutView);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &HotKeyConfigurationViewController::okButtonPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &HotKeyConfigurationViewController::cancelButtonPressed);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &HotKeyConfigurationViewController::help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_stayLoggedIn);
    layout->addWidget(m_refusal);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void HotKeyConfigurationViewController::setUserDefaultHotKeys()
{
    m_recordShortcutView->setAssociatedUserDefaultsKey(HotKeyController::recordPauseKey);
    m_stopShortcutView->setAssociatedUserDefaultsKey(HotKeyController::stopKey);
}

void HotKeyConfigurationViewController::unBindHotkeys()
{
    ShortcutBinder::shared().breakBinding(HotKeyController::recordPauseKey);
    ShortcutBinder::shared().breakBinding(HotKeyController::stopKey);
}

void HotKeyConfigurationViewController::rememberOriginals()
{
    // An empty recorder leaves its pair of originals untouched. Key and modifiers are set
    // together, and restore() relies on having both.
    if (const auto record = m_recordShortcutView->shortcutValue()) {
        m_originalRecordKey = record->keyCode();
        m_originalRecordModifier = record->modifierFlags();
    }
    if (const auto stop = m_stopShortcutView->shortcutValue()) {
        m_originalStopKey = stop->keyCode();
        m_originalStopModifier = stop->modifierFlags();
    }
}

bool HotKeyConfigurationViewController::isShortcutAlreadyTaken()
{
    const auto record = m_recordShortcutView->shortcutValue();
    const auto stop = m_stopShortcutView->shortcutValue();
    // Two empty recorders are not a clash; both must hold a shortcut, and the two must be equal.
    if (!record || !stop || *record != *stop)
        return false;
    TavrinAlertFactory::shortcutWarningAlert()->runModal(window());
    return true;
}

bool HotKeyConfigurationViewController::hotkeysChanged() const
{
    const auto record = m_recordShortcutView->shortcutValue();
    const auto stop = m_stopShortcutView->shortcutValue();
    // Unset becomes nullopt, so unset against unset counts as unchanged, while setting or clearing
    // a shortcut counts as a change. Keeping the same key but altering its modifiers is also a
    // change.
    const auto keyOf = [](const auto& shortcut) { return shortcut ? std::optional(shortcut->keyCode()) : std::nullopt; };
    const auto flagsOf = [](const auto& shortcut) {
        return shortcut ? std::optional(shortcut->modifierFlags()) : std::nullopt;
    };
    return keyOf(record) != m_originalRecordKey || flagsOf(record) != m_originalRecordModifier
           || keyOf(stop) != m_originalStopKey || flagsOf(stop) != m_originalStopModifier;
}

void HotKeyConfigurationViewController::okButtonPressed()
{
    // The warning is modal and events still run during it, so this object may be deleted before
    // the call returns. The QPointer then becomes null, and no member may be touched.
    const QPointer<HotKeyConfigurationViewController> self(this);
    const bool taken = isShortcutAlreadyTaken();
    // Its window went while the warning was open, and the keys with it.
    if (!self)
        return;
    // On a clash both recorders are emptied and the view stays open and unanswered, so closing it
    // now still brings the originals back.
    if (taken) {
        m_recordShortcutView->setShortcutValue(std::nullopt);
        m_stopShortcutView->setShortcutValue(std::nullopt);
        return;
    }
    bindHotkeys();
    // Set before dismiss(), so that if the view is destroyed the destructor doesn't overwrite the
    // accepted shortcuts with the originals.
    m_answered = true;
    if (hotkeysChanged())
        RevulyticsHelper::shared().trackEvent(QStringLiteral("Hotkeys changed"));
    dismiss();
}

void HotKeyConfigurationViewController::cancelButtonPressed()
{
    restoreOriginals();
    dismiss();
}

void HotKeyConfigurationViewController::restoreOriginals()
{
    // The stored values go back before bindHotkeys(), which passes on only the defaults keys and
    // not the shortcuts themselves.
    restore(HotKeyController::stopKey, m_originalStopKey, m_originalStopModifier);
    restore(HotKeyController::recordPauseKey, m_originalRecordKey, m_originalRecordModifier);
    bindHotkeys();
    UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, m_originalRememberMeSetting);
    m_answered = true;
}

void HotKeyConfigurationViewController::cancelOperation()
{
    cancelButtonPressed();
}

void HotKeyConfigurationViewController::help()
{
    HelpLauncher::showHelp();
}

void HotKeyConfigurationViewController::restore(const QString& defaultsKey, std::optional<quint16> key,
                                                std::optional<quint64> modifiers)
{
    // A shortcut that was unset at the start has no originals, so its entry is removed, which also
    // discards one recorded since.
    if (key && modifiers)
        UserDefaults::setObject(defaultsKey, KeyboardShortcut(*key, *modifiers).storedForm());
    else
        UserDefaults::removeObject(defaultsKey);
}

void HotKeyConfigurationViewController::bindHotkeys()
{
    HotKeyController::bindHotkey(HotKeyController::recordPauseKey);
    HotKeyController::bindHotkey(HotKeyController::stopKey);
}
