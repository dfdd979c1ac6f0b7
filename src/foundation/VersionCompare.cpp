/*
 * Orders dotted versions by walking both component lists in step until two numbers differ. The
 * named predicates only test the sign of that one result, so they cannot disagree with each other.
 */
#include "VersionCompare.h"

#include "StringConversions.h"

#include <QStringList>

#include <algorithm>

namespace {
// The bounds check lets the caller run past the end of the shorter list, which at() does not
// allow.
qint64 componentAt(const QStringList& components, qsizetype index)
{
    return index < components.size() ? StringConversions::qvxLongLongValue(components.at(index)) : 0;
}
} // namespace

int VersionCompare::compareToVersion(const QString& version, const QString& other)
{
    const QStringList ours = version.split(u'.');
    const QStringList theirs = other.split(u'.');
    const qsizetype count = std::max(ours.size(), theirs.size());
    for (qsizetype index = 0; index < count; ++index) {
        const qint64 mine = componentAt(ours, index);
        const qint64 yours = componentAt(theirs, index);
        // The first difference decides: "1.10" against "1.9" passes 1 = 1, then 10 > 9 gives 1.
        if (mine != yours)
            return mine < yours ? -1 : 1;
    }
    return 0;
}

bool VersionCompare::versionIsEqualTo(const QString& version, const QString& other)
{
    return compareToVersion(version, other) == 0;
}

bool VersionCompare::versionIsGreaterThan(const QString& version, const QString& other)
{
    return compareToVersion(version, other) > 0;
}

bool VersionCompare::versionIsLessThan(const QString& version, const QString& other)
{
    return compareToVersion(version, other) < 0;
}

bool VersionCompare::versionIsLessThanOrEqualTo(const QString& version, const QString& other)
{
    return compareToVersion(version, other) <= 0;
}

bool VersionCompare::versionIsGreaterThanOrEqualTo(const QString& version, const QString& other)
{
    return compareToVersion(version, other) >= 0;
}
