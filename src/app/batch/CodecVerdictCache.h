#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the codec test said of dragged files, by path and modification time.
// A drag asks the test once per file on a worker, as the pointer enters; its
// moves and the drop then answer from here, so a large movie or a file on a
// slow network folder never holds the pointer.
class CodecVerdictCache : public QObject
{
public:
    using CodecTest = std::function<bool(const QString& path)>;
    struct Verdict {
        QDateTime modified;
        bool invalidCodec = false;
    };
    using Verdicts = QHash<QString, Verdict>;

    explicit CodecVerdictCache(CodecTest test, QObject* parent = nullptr);

    // Starts a test on a worker for each file not already being tested.
    void probe(const QStringList& paths);
    // The test's last answer for the file; none while the file is being tested or has not been.
    std::optional<bool> invalidCodec(const QString& path) const;
    // Everything answered so far, for a worker to reuse with verdictOf.
    const Verdicts& verdicts() const { return m_verdicts; }

    // On a worker: the file's verdict, taken from known when the file has not changed since.
    static Verdict verdictOf(const QString& path, const Verdicts& known, const CodecTest& test);

private:
    void record(const QString& path, const Verdict& verdict);

    CodecTest m_test;
    Verdicts m_verdicts;
    QSet<QString> m_pending;
};
