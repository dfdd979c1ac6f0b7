/*
 * Checks the shortcut conversions against a table of worked cases and against input that has to be
 * refused. Each ShortcutCase gives a key code and flags together with the keysym, X mask and text
 * expected from them. One parameterized test takes every case forward to X and back from both the
 * stored form and the typed text, and two plain tests cover refusals.
 */
#include "KeyboardShortcut.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

struct ShortcutCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    quint16 keyCode;
    quint64 flags;
    std::uint32_t keysym;
    std::uint16_t xModifiers;
    const char* text;
};

class KeyboardShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

// X modifier masks: Shift 1, Control 4, Mod1 8, Mod4 64.
INSTANTIATE_TEST_SUITE_P(Keys, KeyboardShortcutTest,
                         ::testing::Values(ShortcutCase{"recordPause", 15, 0x120000, 0x72, 5, "Ctrl+Shift+R"},
                                           ShortcutCase{"stop", 1, 0x120000, 0x73, 5, "Ctrl+Shift+S"},
                                           ShortcutCase{"optionDigit", 29, 0x80000, 0x30, 8, "Alt+0"},
                                           ShortcutCase{"control", 46, 0x40000, 0x6d, 64, "Meta+M"},
                                           ShortcutCase{"punctuation", 24, 0x100000, 0x3d, 4, "Ctrl+="},
                                           ShortcutCase{"space", 49, 0x120000, 0x20, 5, "Ctrl+Shift+Space"},
                                           ShortcutCase{"functionKey", 122, 0x80000, 0xffbe, 8, "Alt+F1"},
                                           ShortcutCase{"lastFunctionKey", 90, 0x100000, 0xffd1, 4, "Ctrl+F20"},
                                           ShortcutCase{"arrow", 126, 0x120000, 0xff52, 5, "Ctrl+Shift+Up"},
                                           ShortcutCase{"keypadDigit", 82, 0x100000, 0xffb0, 4, "Ctrl+Num+0"},
                                           ShortcutCase{"keypadEnter", 76, 0x100000, 0xff8d, 4, "Ctrl+Num+Enter"},
                                           ShortcutCase{"forwardDelete", 117, 0x100000, 0xffff, 4, "Ctrl+Del"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeyboardShortcutTest, MapsToXAndBackFromItsStoredForm)
{
    const ShortcutCase& expected = GetParam();
    // Built directly, without the table check that fromStoredForm makes.
    const KeyboardShortcut shortcut(expected.keyCode, expected.flags);
    EXPECT_EQ(shortcut.keysym(), expected.keysym);
    EXPECT_EQ(shortcut.xModifiers(), expected.xModifiers);
    EXPECT_EQ(shortcut.displayText(), QString::fromLatin1(expected.text));
    // A full round trip: both the code and the flags have to come back equal.
    EXPECT_EQ(KeyboardShortcut::fromStoredForm(shortcut.storedForm()), shortcut);
    // As the recorder control reads a typed key.
    const QKeySequence typed = QKeySequence::fromString(QString::fromLatin1(expected.text), QKeySequence::PortableText);
    // The text is parsed by Qt and its first key looked up, so "Ctrl+Num+0" has to lead back to
    // code 82 and not to 29.
    EXPECT_EQ(KeyboardShortcut::fromKeyCombination(typed[0]), shortcut);
}

TEST(KeyboardShortcutTypedTest, AKeyOutsideTheTableIsNoShortcut)
{
    // None of the three matches a table entry: the exclamation mark is not listed under its own Qt
    // key, the function keys end at F20, and A has no keypad twin.
    for (const QKeyCombination typed : {QKeyCombination(Qt::ControlModifier, Qt::Key_Exclam),
                                        QKeyCombination(Qt::ControlModifier, Qt::Key_F21),
                                        QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_A)})
        EXPECT_FALSE(KeyboardShortcut::fromKeyCombination(typed).has_value()) << typed.toCombined();
}

TEST(KeyboardShortcutStoredFormTest, WhatIsNoShortcutReadsAsNone)
{
    // In order: no value, a value that is not a map, a map without flags, three codes absent from
    // the table (10, 52 and 127), and a code too large for 16 bits.
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("Ctrl+Shift+R")),
        QVariantMap{{QStringLiteral("keyCode"), 15}},
        QVariantMap{{QStringLiteral("keyCode"), 10}, {QStringLiteral("modifierFlags"), 0x120000}},
        QVariantMap{{QStringLiteral("keyCode"), 52}, {QStringLiteral("modifierFlags"), 0x120000}},
        QVariantMap{{QStringLiteral("keyCode"), 127}, {QStringLiteral("modifierFlags"), 0x120000}},
        QVariantMap{{QStringLiteral("keyCode"), 70000}, {QStringLiteral("modifierFlags"), 0x120000}},
    };
    for (const QVariant& stored : cases)
        EXPECT_FALSE(KeyboardShortcut::fromStoredForm(stored).has_value()) << stored.toString().toStdString();
    // The same kind of map with a known code is accepted, so the refusals above come from their
    // contents and not from the map's shape.
    EXPECT_EQ(KeyboardShortcut::fromStoredForm(
                  QVariantMap{{QStringLiteral("keyCode"), 1}, {QStringLiteral("modifierFlags"), 0x120000}}),
              KeyboardShortcut(1, 0x120000));
}

} // namespace
