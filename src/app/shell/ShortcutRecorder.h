#pragma once

#include "KeyboardShortcut.h"

#include <QKeySequenceEdit>

#include <optional>

class GlobalShortcutMonitor;

// The control in which the user types a global shortcut. It shows and edits
// the shortcut of its user default directly: a typed key is stored at once,
// clearing the control removes the default. A key the key table cannot map,
// or one another program already grabs, is refused and the control keeps what
// it held.
class ShortcutRecorder : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit ShortcutRecorder(GlobalShortcutMonitor& monitor, QWidget* parent = nullptr);

    void setAssociatedUserDefaultsKey(const QString& defaultsKey);
    std::optional<KeyboardShortcut> shortcutValue() const { return m_shortcut; }
    // None clears the control and removes its user default.
    void setShortcutValue(const std::optional<KeyboardShortcut>& shortcut);

signals:
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void typed(QKeyCombination combination);
    void sequenceChanged(const QKeySequence& sequence);
    void display(const std::optional<KeyboardShortcut>& shortcut);

    GlobalShortcutMonitor& m_monitor;
    QString m_defaultsKey;
    std::optional<KeyboardShortcut> m_shortcut;
    bool m_showing = false;
};
