#include "KeyboardShortcut.h"

#include <QKeySequence>
#include <QVariantMap>

#include <xcb/xproto.h>

#include <array>
#include <utility>

namespace {

const QString keyCodeKey = QStringLiteral("keyCode");
const QString modifierFlagsKey = QStringLiteral("modifierFlags");

// Letters and digits of the virtual key table with the character each types.
constexpr std::array<std::pair<quint16, char>, 36> keyTable{{
    {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},  {7, 'x'},  {8, 'c'},
    {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'}, {18, '1'},
    {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {25, '9'}, {26, '7'}, {28, '8'}, {29, '0'},
    {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'},
}};

std::optional<char> characterOf(quint16 keyCode)
{
    for (const auto& [code, character] : keyTable) {
        if (code == keyCode)
            return character;
    }
    return std::nullopt;
}

} // namespace

KeyboardShortcut::KeyboardShortcut(quint16 keyCode, quint64 modifierFlags)
    : m_keyCode(keyCode)
    , m_modifierFlags(modifierFlags)
{
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromStoredForm(const QVariant& stored)
{
    const QVariantMap map = stored.toMap();
    bool codeRead = false;
    bool flagsRead = false;
    const uint keyCode = map.value(keyCodeKey).toUInt(&codeRead);
    const quint64 flags = map.value(modifierFlagsKey).toULongLong(&flagsRead);
    if (!codeRead || !flagsRead || keyCode > 0xffff || !characterOf(quint16(keyCode)))
        return std::nullopt;
    return KeyboardShortcut(quint16(keyCode), flags);
}

QVariant KeyboardShortcut::storedForm() const
{
    return QVariantMap{{keyCodeKey, uint(m_keyCode)}, {modifierFlagsKey, qulonglong(m_modifierFlags)}};
}

std::optional<std::uint32_t> KeyboardShortcut::keysym() const
{
    // Latin keysyms are the characters' own codes.
    if (const auto character = characterOf(m_keyCode))
        return std::uint32_t(static_cast<unsigned char>(*character));
    return std::nullopt;
}

std::uint16_t KeyboardShortcut::xModifiers() const
{
    std::uint16_t mask = 0;
    if (m_modifierFlags & commandFlag)
        mask |= XCB_MOD_MASK_CONTROL;
    if (m_modifierFlags & optionFlag)
        mask |= XCB_MOD_MASK_1;
    if (m_modifierFlags & controlFlag)
        mask |= XCB_MOD_MASK_4;
    if (m_modifierFlags & shiftFlag)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

QString KeyboardShortcut::displayText() const
{
    const auto character = characterOf(m_keyCode);
    if (!character)
        return {};
    int combination = QChar::toUpper(char16_t(*character));
    if (m_modifierFlags & commandFlag)
        combination |= Qt::CTRL;
    if (m_modifierFlags & optionFlag)
        combination |= Qt::ALT;
    if (m_modifierFlags & controlFlag)
        combination |= Qt::META;
    if (m_modifierFlags & shiftFlag)
        combination |= Qt::SHIFT;
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}
