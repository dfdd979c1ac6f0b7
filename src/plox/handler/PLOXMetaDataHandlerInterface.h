#pragma once

#include <string>
#include <vector>

// A capture handler that keeps metadata stream files beside its recording.
class PLOXMetaDataHandlerInterface {
public:
    virtual ~PLOXMetaDataHandlerInterface() = default;
    virtual void startMetaDataCapture() = 0;
    virtual void closeMetaDataFile() = 0;
    // The stream files the handler writes.
    virtual std::vector<std::string> filenames() const = 0;
};
