/*
 * Runs the container's recoverer on local paths and passes its progress on to the caller's block.
 * An exception derived from std::exception becomes a printed message and a false result, and the
 * observer then closes the progress in either case.
 */
#include "PLOXRecoveryBridge.h"

#include "Recoverer.h"

#include <QFile>

#include <iostream>
#include <stdexcept>

namespace {

class PLOXRecoveryBridgeObserver : public PLOX::Recoverer::Observer {
public:
    explicit PLOXRecoveryBridgeObserver(const PLOXRecoveryBridge::ProgressBlock& block)
        : m_block(block)
    {
    }
    void recovererProgress(double fraction) override
    {
        m_last = fraction;
        if (m_block)
            m_block(fraction);
    }
    void finish()
    {
        // The start value of -1 makes this report 1 even when no progress came; a last report of
        // 0.98 is followed by 1, and a last report of 1 is not repeated.
        if (m_last != 1.0)
            recovererProgress(1.0);
    }

private:
    // Only a reference: the block must outlive the observer, which here lives within one call.
    const PLOXRecoveryBridge::ProgressBlock& m_block;
    double m_last = -1;
};

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool PLOXRecoveryBridge::recoverWithDataURL(const QString& dataPath, const QString& bifPath, const QString& outputPath,
                                            const ProgressBlock& progressBlock)
{
    PLOXRecoveryBridgeObserver observer(progressBlock);
    bool recovered = false;
    try {
        PLOX::Recoverer recoverer(localPath(dataPath), localPath(bifPath), localPath(outputPath));
        recovered = recoverer.recover(&observer);
    } catch (const std::exception& error) {
        // A damaged recording must not end the application; the caller keeps the originals.
        std::cerr << "recovery of " << localPath(dataPath) << " failed: " << error.what() << std::endl;
    }
    observer.finish();
    return recovered;
}
