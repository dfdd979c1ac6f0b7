#pragma once

#include "QVXWriterExport.h"

#include <pthread.h>

// A plain, non-recursive mutex with a scoped guard.
class QVXWRITER_EXPORT PthreadMutex {
public:
    class QVXWRITER_EXPORT Lock {
    public:
        explicit Lock(PthreadMutex& mutex);
        explicit Lock(const PthreadMutex& mutex);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const PthreadMutex* m_mutex;
    };

    PthreadMutex();
    ~PthreadMutex();
    PthreadMutex(const PthreadMutex&) = delete;
    PthreadMutex& operator=(const PthreadMutex&) = delete;

private:
    // Locking a const mutex is allowed: the lock is not part of the value.
    mutable pthread_mutex_t m_mutex;
};
