/*
 * Turns one key press with its modifiers into a stored global shortcut. keyPressEvent filters the
 * keys and hands the rest to typed, which checks the mapping and then the monitor before
 * setShortcutValue writes the user default. The inherited edit only displays the result, and
 * m_showing tells the control's own updates from a press of the clear button.
 */
#include "ShortcutRecorder.h"

#include "GlobalShortcutMonitor.h"
#include "UserDefaults.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

namespace {

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
           || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Hyper_L
           || key == Qt::Key_Hyper_R || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// Keys that keep their meaning in a dialog when typed alone.
bool isDialogKey(const QKeyEvent& event)
{
    // With a modifier, as in Ctrl+Escape, the key is not a dialog key and can be recorded.
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event.key();
    return plain && (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab);
}

} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcutMonitor& monitor, QWidget* parent)
    : QKeySequenceEdit(parent)
    , m_monitor(monitor)
{
    setClearButtonEnabled(true);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &ShortcutRecorder::sequenceChanged);
}

void ShortcutRecorder::setAssociatedUserDefaultsKey(const QString& defaultsKey)
{
    // Loads the stored value without writing it back: display raises m_showing, so an empty value
    // is not taken for a clear.
    m_defaultsKey = defaultsKey;
    m_shortcut = KeyboardShortcut::fromStoredForm(UserDefaults::object(defaultsKey));
    display(m_shortcut);
}

void ShortcutRecorder::setShortcutValue(const std::optional<KeyboardShortcut>& shortcut)
{
    m_shortcut = shortcut;
    display(shortcut);
    // Without a key the value lives in the control alone.
    if (m_defaultsKey.isEmpty())
        return;
    if (shortcut)
        UserDefaults::setObject(m_defaultsKey, shortcut->storedForm());
    else
        UserDefaults::removeObject(m_defaultsKey);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    // One key with its modifiers makes a shortcut, so the edit's own
    // multi-key recording is bypassed.
    if (isDialogKey(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    // A held key repeats its press, which would store or refuse the same shortcut over and over.
    if (!isModifierKey(event->key()) && !event->isAutoRepeat())
        typed(event->keyCombination());
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event)
{
    // The edit's own handler would time the end of a multi-key recording, which never starts here.
    event->accept();
}

void ShortcutRecorder::typed(QKeyCombination combination)
{
    const QString text = QKeySequence(combination).toString(QKeySequence::NativeText);
    const std::optional<KeyboardShortcut> shortcut = KeyboardShortcut::fromKeyCombination(combination);
    if (!shortcut) {
        emit refused(tr("%1 cannot be used as a shortcut.").arg(text));
        return;
    }
    if (!m_monitor.isAvailable(*shortcut)) {
        emit refused(tr("%1 is already used by another program.").arg(text));
        return;
    }
    setShortcutValue(shortcut);
}

void ShortcutRecorder::sequenceChanged(const QKeySequence& sequence)
{
    // Only the clear button changes the sequence behind our back.
    if (!m_showing && sequence.isEmpty())
        setShortcutValue(std::nullopt);
}

void ShortcutRecorder::display(const std::optional<KeyboardShortcut>& shortcut)
{
    // setKeySequence emits its change signal before it returns, so the flag must cover the call;
    // the rollback resets it on leaving.
    const QScopedValueRollback showing(m_showing, true);
    setKeySequence(shortcut ? QKeySequence::fromString(shortcut->displayText(), QKeySequence::PortableText)
                            : QKeySequence());
}
