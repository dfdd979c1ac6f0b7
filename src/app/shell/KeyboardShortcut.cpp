/*
 * Translates a shortcut between its stored form, a key typed in Qt, and the keysym and modifier
 * mask that X uses. One table joins the three ways of naming a key, and lookups go through it by
 * key code or by Qt key. The four modifier flags are mapped one by one in fromKeyCombination,
 * xModifiers and displayText, so a change to one mapping has to be made in all three. The
 * constructor takes any key code; a code outside the table shows up later as an empty keysym or
 * text.
 */
#include "KeyboardShortcut.h"

#include <QKeySequence>
#include <QVariantMap>

#include <xcb/xproto.h>

#include <algorithm>


namespace {

// These names are part of the saved settings: reading and writing share them, and a renamed key
// would make shortcuts already saved read as none.
const QString keyCodeKey = QStringLiteral("keyCode");
const QString modifierFlagsKey = QStringLiteral("modifierFlags");

// The virtual key table's codes with the X keysym each key sends and the Qt
// key that names it; keypad keys carry Qt's keypad modifier.
struct Key {
    // Codes have gaps, for example at 10 and 52, so a code is searched for and is not an index
    // into the table.
    quint16 code;
    std::uint32_t keysym;
    int qtKey;
};

// Keeps keypad keys apart from their twins on the main block: code 29 is Key_0 alone, code 82 is
// Key_0 with this bit.
constexpr int keypad = Qt::KeypadModifier;

// clang-format off
constexpr Key keyTable[] = {
    {0, 'a', Qt::Key_A}, {1, 's', Qt::Key_S}, {2, 'd', Qt::Key_D}, {3, 'f', Qt::Key_F}, {4, 'h', Qt::Key_H},
    {5, 'g', Qt::Key_G}, {6, 'z', Qt::Key_Z}, {7, 'x', Qt::Key_X}, {8, 'c', Qt::Key_C}, {9, 'v', Qt::Key_V},
    {11, 'b', Qt::Key_B}, {12, 'q', Qt::Key_Q}, {13, 'w', Qt::Key_W}, {14, 'e', Qt::Key_E}, {15, 'r', Qt::Key_R},
    {16, 'y', Qt::Key_Y}, {17, 't', Qt::Key_T}, {18, '1', Qt::Key_1}, {19, '2', Qt::Key_2}, {20, '3', Qt::Key_3},
    {21, '4', Qt::Key_4}, {22, '6', Qt::Key_6}, {23, '5', Qt::Key_5}, {24, '=', Qt::Key_Equal}, {25, '9', Qt::Key_9},
    {26, '7', Qt::Key_7}, {27, '-', Qt::Key_Minus}, {28, '8', Qt::Key_8}, {29, '0', Qt::Key_0},
    {30, ']', Qt::Key_BracketRight}, {31, 'o', Qt::Key_O}, {32, 'u', Qt::Key_U}, {33, '[', Qt::Key_BracketLeft},
    {34, 'i', Qt::Key_I}, {35, 'p', Qt::Key_P}, {36, 0xff0d, Qt::Key_Return}, {37, 'l', Qt::Key_L},
    {38, 'j', Qt::Key_J}, {39, '\'', Qt::Key_Apostrophe}, {40, 'k', Qt::Key_K}, {41, ';', Qt::Key_Semicolon},
    {42, '\\', Qt::Key_Backslash}, {43, ',', Qt::Key_Comma}, {44, '/', Qt::Key_Slash}, {45, 'n', Qt::Key_N},
    {46, 'm', Qt::Key_M}, {47, '.', Qt::Key_Period}, {48, 0xff09, Qt::Key_Tab}, {49, ' ', Qt::Key_Space},
    {50, '`', Qt::Key_QuoteLeft}, {51, 0xff08, Qt::Key_Backspace}, {53, 0xff1b, Qt::Key_Escape},
    {64, 0xffce, Qt::Key_F17}, {65, 0xffae, keypad | Qt::Key_Period}, {67, 0xffaa, keypad | Qt::Key_Asterisk},
    {69, 0xffab, keypad | Qt::Key_Plus}, {71, 0xff0b, keypad | Qt::Key_Clear}, {75, 0xffaf, keypad | Qt::Key_Slash},
    {76, 0xff8d, keypad | Qt::Key_Enter}, {78, 0xffad, keypad | Qt::Key_Minus}, {79, 0xffcf, Qt::Key_F18},
    {80, 0xffd0, Qt::Key_F19}, {81, 0xffbd, keypad | Qt::Key_Equal}, {82, 0xffb0, keypad | Qt::Key_0},
    {83, 0xffb1, keypad | Qt::Key_1}, {84, 0xffb2, keypad | Qt::Key_2}, {85, 0xffb3, keypad | Qt::Key_3},
    {86, 0xffb4, keypad | Qt::Key_4}, {87, 0xffb5, keypad | Qt::Key_5}, {88, 0xffb6, keypad | Qt::Key_6},
    {89, 0xffb7, keypad | Qt::Key_7}, {90, 0xffd1, Qt::Key_F20}, {91, 0xffb8, keypad | Qt::Key_8},
    {92, 0xffb9, keypad | Qt::Key_9}, {96, 0xffc2, Qt::Key_F5}, {97, 0xffc3, Qt::Key_F6}, {98, 0xffc4, Qt::Key_F7},
    {99, 0xffc0, Qt::Key_F3}, {100, 0xffc5, Qt::Key_F8}, {101, 0xffc6, Qt::Key_F9}, {103, 0xffc8, Qt::Key_F11},
    {105, 0xffca, Qt::Key_F13}, {106, 0xffcd, Qt::Key_F16}, {107, 0xffcb, Qt::Key_F14}, {109, 0xffc7, Qt::Key_F10},
    {111, 0xffc9, Qt::Key_F12}, {113, 0xffcc, Qt::Key_F15}, {114, 0xff6a, Qt::Key_Help}, {115, 0xff50, Qt::Key_Home},
    {116, 0xff55, Qt::Key_PageUp}, {117, 0xffff, Qt::Key_Delete}, {118, 0xffc1, Qt::Key_F4}, {119, 0xff57, Qt::Key_End},
    {120, 0xffbf, Qt::Key_F2}, {121, 0xff56, Qt::Key_PageDown}, {122, 0xffbe, Qt::Key_F1}, {123, 0xff51, Qt::Key_Left},
    {124, 0xff53, Qt::Key_Right}, {125, 0xff54, Qt::Key_Down}, {126, 0xff52, Qt::Key_Up},
};
// clang-format on

const Key* keyOf(quint16 keyCode)
{
    // Returns a pointer into the constant table, so it stays valid for the whole run; null means
    // the code is unknown.
    for (const Key& key : keyTable) {
        if (key.code == keyCode)
            return &key;
    }
    return nullptr;
}

} // namespace

KeyboardShortcut::KeyboardShortcut(quint16 keyCode, quint64 modifierFlags)
    : m_keyCode(keyCode)
    , m_modifierFlags(modifierFlags)
{
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromStoredForm(const QVariant& stored)
{
    // A value that is not a map becomes an empty map, and the missing entries then fail the number
    // conversions below.
    const QVariantMap map = stored.toMap();
    bool codeRead = false;
    bool flagsRead = false;
    const uint keyCode = map.value(keyCodeKey).toUInt(&codeRead);
    const quint64 flags = map.value(modifierFlagsKey).toULongLong(&flagsRead);
    // The range is checked before narrowing to 16 bits: 65551 would otherwise wrap to 15 and pass
    // as the R key.
    if (!codeRead || !flagsRead || keyCode > 0xffff || !keyOf(quint16(keyCode)))
        return std::nullopt;
    return KeyboardShortcut(quint16(keyCode), flags);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKeyCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The keypad bit is the one modifier that belongs to the key itself. Num+0 therefore finds
    // code 82 and plain 0 finds code 29, while A with the keypad bit finds nothing.
    const int wanted = int(combination.key()) | int(modifiers & Qt::KeypadModifier);
    const auto found = std::find_if(std::begin(keyTable), std::end(keyTable),
                                    [wanted](const Key& key) { return key.qtKey == wanted; });
    if (found == std::end(keyTable))
        return std::nullopt;
    // Qt's Control becomes the command flag and Meta the control flag. Ctrl+Shift+R gives code 15
    // with 0x100000 | 0x20000 = 0x120000.
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= commandFlag;
    if (modifiers & Qt::AltModifier)
        flags |= optionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= controlFlag;
    if (modifiers & Qt::ShiftModifier)
        flags |= shiftFlag;
    return KeyboardShortcut(found->code, flags);
}

QVariant KeyboardShortcut::storedForm() const
{
    // The flags are written as they are held, including bits the mappings here do not read, so
    // fromStoredForm gives back an equal shortcut for a key in the table.
    return QVariantMap{{keyCodeKey, uint(m_keyCode)}, {modifierFlagsKey, qulonglong(m_modifierFlags)}};
}

std::optional<std::uint32_t> KeyboardShortcut::keysym() const
{
    if (const Key* key = keyOf(m_keyCode))
        return key->keysym;
    return std::nullopt;
}

std::uint16_t KeyboardShortcut::xModifiers() const
{
    // Flags other than the four are ignored. For 0x120000 the result is Control 4 | Shift 1 = 5.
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
    const Key* key = keyOf(m_keyCode);
    if (!key)
        return {};
    // The table's Qt key already carries the keypad bit, so code 82 with the command flag reads
    // "Ctrl+Num+0".
    int combination = key->qtKey;
    if (m_modifierFlags & commandFlag)
        combination |= Qt::CTRL;
    if (m_modifierFlags & optionFlag)
        combination |= Qt::ALT;
    if (m_modifierFlags & controlFlag)
        combination |= Qt::META;
    if (m_modifierFlags & shiftFlag)
        combination |= Qt::SHIFT;
    // The portable form is not translated, so the text is the same in every language.
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}
