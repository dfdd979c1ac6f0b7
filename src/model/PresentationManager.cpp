/*
 * Keeps a list of recordings as an XML tree of presenter, presentations and presentation elements,
 * beside copies of the media files. Every operation loads the tree through xmlDocument, and
 * changes go back through saveXml, with listMutex held over the whole cycle. An addition has two
 * phases: the files are copied without the lock, then the entry is made under it, and the copies
 * are deleted if either phase fails. Updates and deletions find their entry by the text of its
 * creation date.
 */
#include "PresentationManager.h"

#include "FilePaths.h"
#include "PresentationXMLSerializer.h"
#include "PresenterXMLSerializer.h"
#include "TavrinFileXMLSerializer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QtDebug>

#include <mutex>

namespace {

const QString rootName = QStringLiteral("tavrin");
// Written into a new list; loading checks the root element's name but not this version.
const QString listVersion = QStringLiteral("1.1.0");

// One load-change-save cycle at a time, so concurrent changes keep each other.
std::mutex listMutex;

// A list of recordings is small; a larger file is not one and is not read into memory.
constexpr qint64 maximumListSize = 16 * 1024 * 1024;

// A presentation without files passes, since all_of is true of an empty range.
bool allFilesStorable(const TavrinPresentation& presentation)
{
    return std::all_of(presentation.files().begin(), presentation.files().end(), [](const TavrinFilePtr& file) {
        return TavrinFileXMLSerializer::isStorableType(file->type());
    });
}

// Removes the copies made by a failed addition. Both presentations must hold the same files in the
// same order. A path equal to the original's means that file was not copied, and deleting it would
// destroy the recording itself: if copying stopped after the first of three files, only that first
// one may go.
void deleteFiles(const TavrinPresentation& presentation, const TavrinPresentation& original)
{
    for (std::size_t i = 0; i < presentation.files().size(); ++i) {
        if (presentation.files()[i]->path() != original.files()[i]->path())
            presentation.files()[i]->deleteFile();
    }
}

} // namespace

PresentationManager::PresentationManager(QString recordingsFolder)
    : recordingsFolder_(std::move(recordingsFolder))
{
}

PresentationManager::PresentationManager()
    : PresentationManager(FilePaths::usbRecordingsDirectory())
{
}

QString PresentationManager::presentationManagerFile()
{
    return QStringLiteral("recordings.xml");
}

QString PresentationManager::xmlFile() const
{
    return recordingsFolder_ + u'/' + presentationManagerFile();
}

bool PresentationManager::ensureXmlFileExists() const
{
    // An existing file is left as it is, even when empty or damaged, so a broken list is not
    // replaced by a fresh one.
    if (QFileInfo::exists(xmlFile()))
        return true;
    // A folder that could not be made shows up as a failed save below.
    QDir().mkpath(recordingsFolder_);
    XmlElement root(rootName);
    root.setAttribute(QStringLiteral("version"), listVersion);
    return saveXml(root);
}

XmlElementPtr PresentationManager::xmlDocument() const
{
    // Even a mere read therefore creates an empty list in a new folder. If that fails, opening the
    // file fails too and supplies the error to log.
    ensureXmlFileExists();
    QFile file(xmlFile());
    // A null error means success so far; each later step runs only while it is still null.
    QString error = file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
    // Read no further than the cap: a drive's "file" may be a device or a pipe.
    const QByteArray document = error.isNull() ? file.read(maximumListSize + 1) : QByteArray();
    // The one extra byte tells a list of exactly 16777216 bytes, which is accepted, from a longer
    // one.
    if (error.isNull() && document.size() > maximumListSize)
        error = QStringLiteral("the file is larger than %1 bytes").arg(maximumListSize);
    XmlElementPtr root = error.isNull() ? XmlElement::parseDocument(document, &error) : nullptr;
    if (!root) {
        qWarning().noquote() << QStringLiteral("Error initializing presentation manager with contents of file: %1").arg(error);
        return nullptr;
    }
    // Well-formed XML of another kind is refused here, so no change can later be saved over it.
    if (root->name() != rootName) {
        qWarning().noquote() << QStringLiteral("The recordings list %1 has the root element %2, not %3")
                                    .arg(xmlFile(), root->name(), rootName);
        return nullptr;
    }
    return root;
}

bool PresentationManager::saveXml(const XmlElement& root) const
{
    QSaveFile file(xmlFile());
    // QSaveFile writes to a temporary file and replaces the list only on commit, which is reached
    // only after a successful write. On failure the earlier list stays in place.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(root.toDocument()) >= 0 && file.commit();
    if (!saved)
        qWarning().noquote() << QStringLiteral("Error writing presentation xml to %1").arg(xmlFile());
    return saved;
}

std::vector<TavrinPresentationPtr> PresentationManager::presentationsArray() const
{
    std::vector<TavrinPresentationPtr> presentations;
    const XmlElementPtr root = xmlDocument();
    // An unreadable list gives the same empty result as a list without entries; only the log tells
    // them apart.
    if (!root)
        return presentations;
    for (const XmlElementPtr& presenter : root->childElements(QStringLiteral("presenter"))) {
        // The name is stored on the enclosing presenter element, so it has to be handed to each
        // presentation read from it.
        const QString presenterName = presenter->valueForAttributeName(QStringLiteral("fullname"));
        for (const XmlElementPtr& list : presenter->childElements(QStringLiteral("presentations"))) {
            for (const XmlElementPtr& entry : list->childElements(QStringLiteral("presentation"))) {
                TavrinPresentationPtr presentation =
                    PresentationXMLSerializer::presentationFromXMLRepresentation(*entry, recordingsFolder_);
                presentation->setPresenterName(presenterName);
                presentations.push_back(presentation);
            }
        }
    }
    return presentations;
}

bool PresentationManager::addPresentation(const TavrinPresentation& presentation) const
{
    if (!allFilesStorable(presentation)) {
        qWarning() << "A presentation with files the recordings list cannot hold was not added";
        return false;
    }
    // Fails early, before possibly large files are copied. The tree is dropped because
    // enterPresentation must load it again under the lock, in case the list has changed meanwhile.
    if (!xmlDocument())
        return false;
    const TavrinPresentationPtr copy = presentation.copy();
    // The order matters: the entry is made only once all files are in place, and from the copy,
    // whose paths lead into the folder.
    const bool entered = copy->copyFilesTo(recordingsFolder_) && enterPresentation(*copy);
    if (!entered)
        deleteFiles(*copy, presentation);
    return entered;
}

bool PresentationManager::enterPresentation(const TavrinPresentation& copy) const
{
    // Taken only now, so a long file copy does not hold up other changes. The mutex is not
    // recursive: callers must not hold it already.
    std::lock_guard lock(listMutex);
    const XmlElementPtr root = xmlDocument();
    if (!root)
        return false;
    // Each addition gets a new presenter element, even for a name already listed, so renaming the
    // presenter of one added entry leaves the others alone.
    const Presenter presenter(QString(), copy.presenterName(), QString(), QString(), {}, nullptr);
    const XmlElementPtr presenterElement = PresenterXMLSerializer::xmlRepresentationForPresenter(presenter);
    // The new presenter element must already contain a "presentations" child, which is used here
    // directly.
    presenterElement->firstChildElement(QStringLiteral("presentations"))
        ->addChild(PresentationXMLSerializer::xmlResentationForPresentation(copy));
    root->addChild(presenterElement);
    return saveXml(*root);
}

void PresentationManager::addUSBPresentation(const TavrinPresentationPtr& presentation,
                                             std::function<void(bool)> completion) const
{
    // The worker may run after this object is gone, so it gets its own copy of the manager; the
    // shared pointer keeps the presentation alive.
    const PresentationManager manager = *this;
    QThreadPool::globalInstance()->start([manager, presentation, completion = std::move(completion)] {
        const bool added = manager.addPresentation(*presentation);
        if (!completion)
            return;
        // The queued call runs when the main thread's event loop next turns. Without an
        // application there is no such loop, and the completion runs on the worker thread.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [completion, added] { completion(added); }, Qt::QueuedConnection);
        else
            completion(added);
    });
}

bool PresentationManager::updatePresentation(const TavrinPresentation& presentation) const
{
    std::lock_guard lock(listMutex);
    const XmlElementPtr root = xmlDocument();
    // The entry's pointers lead into this same tree, so edits made through them are what saveXml
    // writes.
    const std::optional<Entry> entry = root ? findEntry(presentation, *root) : std::nullopt;
    if (!entry)
        return false;
    updateXMLElementStringValue(presentation.title(), *entry->presentation, QStringLiteral("title"));
    updateXMLElementStringValue(presentation.presentationDescription(), *entry->presentation,
                                QStringLiteral("description"));
    // The name belongs to the presenter element, so in a list where one presenter has several
    // entries this renames it for all of them.
    entry->presenter->setAttribute(QStringLiteral("fullname"), presentation.presenterName());
    return saveXml(*root);
}

bool PresentationManager::deletePresentation(const TavrinPresentation& presentation) const
{
    std::lock_guard lock(listMutex);
    const XmlElementPtr root = xmlDocument();
    const std::optional<Entry> entry = root ? findEntry(presentation, *root) : std::nullopt;
    if (!entry)
        return false;
    entry->presentations->removeChild(entry->presentation);
    // With two entries under one presenter, the first deletion leaves the presenter and the second
    // removes it.
    if (entry->presentations->children().empty())
        root->removeChild(entry->presenter);
    return saveXml(*root);
}

XmlElementPtr PresentationManager::findXmlElementForPresentation(const TavrinPresentation& presentation,
                                                                 const XmlElement& root)
{
    const std::optional<Entry> entry = findEntry(presentation, root);
    return entry ? entry->presentation : nullptr;
}

// Searches in document order and returns the first match, so of two entries with equal date texts
// only the earlier can be reached. The whole chain is returned because updating needs the
// presenter and deleting needs both parents.
std::optional<PresentationManager::Entry> PresentationManager::findEntry(const TavrinPresentation& presentation,
                                                                         const XmlElement& root)
{
    // A presentation without a start time has no identity in the list.
    const QString creationDate = PresentationXMLSerializer::creationDateText(presentation.startTime());
    if (creationDate.isEmpty() || root.name() != rootName)
        return std::nullopt;
    for (const XmlElementPtr& presenter : root.childElements(QStringLiteral("presenter"))) {
        for (const XmlElementPtr& list : presenter->childElements(QStringLiteral("presentations"))) {
            for (const XmlElementPtr& entry : list->childElements(QStringLiteral("presentation"))) {
                for (const XmlElementPtr& date : entry->childElements(QStringLiteral("creationdate"))) {
                    if (date->text() == creationDate)
                        return Entry{presenter, list, entry};
                }
            }
        }
    }
    return std::nullopt;
}

// Changes an existing child only; when there is none, nothing is added and the result is false.
bool PresentationManager::updateXMLElementStringValue(const QString& value, XmlElement& element, const QString& name)
{
    const XmlElementPtr child = element.firstChildElement(name);
    if (!child)
        return false;
    child->setText(value);
    return true;
}
