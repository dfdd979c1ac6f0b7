/*
 * Loads the dictionary once in the constructor and answers each later query from that copy, so a
 * change made to the file afterwards goes unnoticed.
 */
#include "SessionFile.h"

#include "PlistValues.h"
#include "PlistWriter.h"
#include "PropertyList.h"

SessionFile::SessionFile(const QUrl& file)
    : root_(PropertyList::readDictionary(file.toLocalFile()))
{
}

bool SessionFile::isVersion2() const
{
    return root_ && PlistValues::integer(*root_, PlistWriter::plistVersionKey) == PlistWriter::currentPlistVersion;
}

std::optional<QVariantMap> SessionFile::section(const QString& key) const
{
    if (!root_ || root_->value(key).typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root_->value(key).toMap();
}
