#pragma once

#include <QKeySequence>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// A global shortcut as it is stored: a key code of the virtual key table and
// the modifier flags of the event modifier mask, which are the values stored
// settings hold. On X it becomes a keysym and a modifier mask: Command is
// Control, Option is Alt (Mod1) and Control is Super (Mod4).
class KeyboardShortcut
{
public:
    static constexpr quint64 commandFlag = 0x100000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 shiftFlag = 0x20000;

    KeyboardShortcut(quint16 keyCode, quint64 modifierFlags);

    // None when the stored value is not a shortcut of a key we know.
    static std::optional<KeyboardShortcut> fromStoredForm(const QVariant& stored);
    // None for a key the table does not hold.
    static std::optional<KeyboardShortcut> fromKeyCombination(QKeyCombination combination);
    QVariant storedForm() const;

    quint16 keyCode() const { return m_keyCode; }
    quint64 modifierFlags() const { return m_modifierFlags; }
    // None for a key code the table does not hold.
    std::optional<std::uint32_t> keysym() const;
    std::uint16_t xModifiers() const;
    // As "Ctrl+Shift+S"; empty for an unknown key.
    QString displayText() const;

    bool operator==(const KeyboardShortcut&) const = default;

private:
    quint16 m_keyCode;
    quint64 m_modifierFlags;
};
