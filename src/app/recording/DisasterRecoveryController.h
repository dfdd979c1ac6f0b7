#pragma once

#include "ProgressItem.h"
#include "TavrinFile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

enum class DisasterRecoveryStatus { noRecovery = 0, backupAvailable = 1, videoAvailable = 2 };

// Rebuilds the movies of a recording that ended without closing them (a crash,
// a kill, a power cut) from their backup indexes, then points the shared
// presentation and its session file at the rebuilt movies. Each rebuild runs on
// the global thread pool and reports to a progress item of its own.
class DisasterRecoveryController {
public:
    DisasterRecoveryController();

    // Decided from the session file once per run; later calls answer the same.
    static DisasterRecoveryStatus recoveryStatus();
    // Set by the first recoveryStatus of the run.
    static inline bool hasCheckedStatus = false;

    const QList<ProgressItemPtr>& progressItems() const { return m_progressItems; }
    // Rebuilds each current movie whose backup index is on disk.
    void startRecovery();
    void recoverFile(const QString& dataPath, const QString& bifPath, const QString& outputPath);
    static QString recoveredURL(const QString& originalPath);

    // Once every item has ended: the presentation names each rebuilt movie that
    // opens, and its original and backup index are deleted. A movie whose
    // rebuild does not open keeps its original and index, which are answered.
    QStringList updateAndCleanPresentationFiles();
    static void cleanupFiles(const QStringList& paths);
    void deleteRecoveryFiles();

private:
    // The outputs the recoverer wrote and closed, filled from the pool's threads.
    struct WrittenOutputs {
        std::mutex mutex;
        QSet<QString> paths;
    };

    bool replaceWithRecovered(const TavrinFilePtr& movie, const TavrinFilePtr& backUp, QStringList& toDelete) const;
    bool opens(const QString& recoveredPath) const;

    QList<ProgressItemPtr> m_progressItems;
    std::shared_ptr<WrittenOutputs> m_writtenOutputs;
};
