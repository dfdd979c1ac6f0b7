#pragma once

#include <QString>

// Percent-encodes every byte of the UTF-8 form except ASCII letters, digits,
// '-', '.' and '_', with upper-case hexadecimal digits. Query values and the
// call signature both depend on exactly this set.
QString stringByQVXUrlEncoding(const QString& text);
