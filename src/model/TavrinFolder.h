#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TavrinFolder;
using TavrinFolderPtr = std::shared_ptr<TavrinFolder>;

// One node of the presenter's folder tree on the server. Children are owned;
// the parent is only a back reference.
class TavrinFolder {
public:
    // Built from one folder of the server's answer; whatever is not a
    // dictionary reads as an empty one.
    static TavrinFolderPtr fromDictionary(const QVariant& dictionary);

    const QString& name() const { return name_; }
    // Null when the server gave no hash.
    const QString& folderHash() const { return folderHash_; }
    TavrinFolderPtr parent() const { return parent_.lock(); }
    const std::vector<TavrinFolderPtr>& children() const { return children_; }

private:
    TavrinFolder() = default;
    void addChildrenFrom(const QVariant& inner, const TavrinFolderPtr& self);

    QString name_;
    QString folderHash_;
    std::weak_ptr<TavrinFolder> parent_;
    std::vector<TavrinFolderPtr> children_;
};
