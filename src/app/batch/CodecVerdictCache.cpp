/*
 * Runs the codec test on workers and gathers the answers back on the application's thread. A probe
 * marks each path as pending and hands a worker its own copies of the path, the known verdicts and
 * the test. The verdict comes back through a call posted to the application object, where record
 * stores it and lifts the mark.
 */
#include "CodecVerdictCache.h"

#include "BackgroundWork.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

CodecVerdictCache::CodecVerdictCache(CodecTest test, QObject* parent)
    : QObject(parent)
    , m_test(std::move(test))
{
}

void CodecVerdictCache::probe(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (m_pending.contains(path))
            continue;
        // Marked before the work starts, so a path listed twice in one call is tested once.
        m_pending.insert(path);
        // Each file on its own, so one on an unreachable folder holds up no other.
        BackgroundWork::start([self = QPointer<CodecVerdictCache>(this), path, known = m_verdicts, test = m_test] {
            const Verdict verdict = verdictOf(path, known, test);
            // The cache may be destroyed while the test runs; self is then null and the verdict is
            // dropped.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, verdict] {
                if (self)
                    self->record(path, verdict);
            });
        });
    }
}

std::optional<bool> CodecVerdictCache::invalidCodec(const QString& path) const
{
    const auto found = m_verdicts.constFind(path);
    if (m_pending.contains(path) || found == m_verdicts.constEnd())
        return std::nullopt;
    return found->invalidCodec;
}

CodecVerdictCache::Verdict CodecVerdictCache::verdictOf(const QString& path, const Verdicts& known,
                                                        const CodecTest& test)
{
    // Read before the test: a file changed meanwhile keeps the older time and is tested again next
    // time.
    const QDateTime modified = QFileInfo(path).lastModified();
    const auto found = known.constFind(path);
    // A missing file has no valid time, so its verdict is never reused.
    if (found != known.constEnd() && modified.isValid() && found->modified == modified)
        return *found;
    return {modified, test(path)};
}

void CodecVerdictCache::record(const QString& path, const Verdict& verdict)
{
    m_pending.remove(path);
    m_verdicts.insert(path, verdict);
}
