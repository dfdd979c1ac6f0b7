#pragma once

#include <QString>

#include <functional>

// The recording window's link to the container's recoverer.
class PLOXRecoveryBridge {
public:
    using ProgressBlock = std::function<void(double)>;

    // Rebuilds the crashed data file from its backup index into the output, reporting each
    // fraction on the calling thread. The last report is always exactly 1, also when the
    // rebuild fails or the index ends inside a record, so that a progress sheet finishes.
    // True when the recoverer wrote and closed the output.
    static bool recoverWithDataURL(const QString& dataPath, const QString& bifPath, const QString& outputPath,
                                   const ProgressBlock& progressBlock);
};
