/*
 * Builds the folder tree from the server's nested dictionaries by recursion: fromDictionary()
 * makes one node and addChildrenFrom() calls it again for each child. Values of an unexpected type
 * are treated as absent, so a damaged branch does not stop the rest.
 */
#include "TavrinFolder.h"

#include "LocalizedString.h"

#include <QVariantMap>

namespace {

const QString folderKey = QStringLiteral("folder");

QString stringUnder(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

TavrinFolderPtr TavrinFolder::fromDictionary(const QVariant& dictionary)
{
    const QVariantMap fields = dictionary.toMap();
    // The constructor is private, which rules out std::make_shared.
    TavrinFolderPtr folder(new TavrinFolder);
    folder->name_ = stringUnder(fields, QStringLiteral("name"));
    // The test is for null, so a name that is empty but not null is kept.
    if (folder->name_.isNull())
        folder->name_ = LocalizedString::fromTable(LocalizedString::defaultTable, "Unknown Folder");
    folder->folderHash_ = stringUnder(fields, QStringLiteral("hash"));
    const QVariant outer = fields.value(folderKey);
    if (outer.typeId() == QMetaType::QVariantMap)
        folder->addChildrenFrom(outer.toMap().value(folderKey), folder);
    return folder;
}

// The server nests the children one level deeper: {"folder": {"folder": [...]}},
// where the inner value is a list of folders or a single folder.
void TavrinFolder::addChildrenFrom(const QVariant& inner, const TavrinFolderPtr& self)
{
    QVariantList childDictionaries;
    // A lone folder is wrapped into a list of one: {"folder": {"folder": {"name": "A"}}} gives the
    // single child A.
    if (inner.typeId() == QMetaType::QVariantMap)
        childDictionaries.append(inner);
    else if (inner.typeId() == QMetaType::QVariantList)
        childDictionaries = inner.toList();
    for (const QVariant& childDictionary : childDictionaries) {
        if (childDictionary.typeId() != QMetaType::QVariantMap)
            continue;
        TavrinFolderPtr child = fromDictionary(childDictionary);
        // Held weakly, as a shared pointer back to the parent would keep both nodes alive forever.
        // Whoever needs parent() must keep the tree's root.
        child->parent_ = self;
        children_.push_back(child);
    }
}
