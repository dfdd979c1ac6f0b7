#pragma once

#include "QVXWriterExport.h"

#include <cstdint>

// Reference-counted base. The count is a plain integer: callers that share an
// object between threads lock around retain and release themselves.
class QVXWRITER_EXPORT Object {
public:
    Object() = default;
    // A copy is a new object with its own count.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    void retain();
    // Destroys the object when the count before the decrement was 1 or less,
    // so a fresh object released once goes away.
    void release();

    int32_t m_refCount = 0;
};
