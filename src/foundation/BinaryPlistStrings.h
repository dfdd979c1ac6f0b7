#pragma once

#include <QByteArray>

// libplist aborts the process when it hands out a string or key that holds a
// NUL character, and a binary property list can encode one. Outside input is
// checked with this before it is parsed, so a damaged or hostile list is
// refused instead of taking the program down.
class BinaryPlistStrings {
public:
    // True when some string object of the binary list holds a NUL character.
    // Objects the list cannot locate are left to the parser, which refuses them.
    static bool containNul(const QByteArray& data);
};
