#pragma once

#include "Object.h"
#include "QVXWriterExport.h"

#include <pthread.h>

// Base of a worker that runs on its own POSIX thread. The owner stops the
// work and calls join() before destroying it: the destructor neither stops
// nor joins.
class QVXWRITER_EXPORT Thread : public virtual Object {
public:
    // The new thread gives itself this policy and priority when it starts.
    Thread(int priority, int policy);
    ~Thread() override = default;

    virtual void run() = 0;
    virtual void cleanup() {}

    // A failure to create the thread is not reported here; join() then
    // answers ESRCH instead of waiting on a thread that does not exist.
    void start();
    int join();

    static void* sThreadFunc(void* thread);

    static int getCurrentPthreadPolicy();
    static int getCurrentPthreadPriority();
    static int setCurrentPthreadPriority(int priority);
    static int getMinPthreadPriority(int policy);
    static int getMaxPthreadPriority(int policy);
    static int getCurrentMinPthreadPriority();
    static int getCurrentMaxPthreadPriority();

    pthread_t m_thread {};
    int m_priority;
    int m_policy;

private:
    bool m_started = false;
};
