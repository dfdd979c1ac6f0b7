#pragma once

namespace QVXMetaData {

// Receives the entries of a stream as a MetaDataReader reads them.
template <typename T>
class DataStreamObserver {
public:
    virtual ~DataStreamObserver() = default;
    // Answers whether to go on reading.
    virtual bool dataRead(double time, const T& value) = 0;
};

} // namespace QVXMetaData
