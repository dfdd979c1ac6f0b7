/*
 * Wraps a pthread mutex with default attributes: constructing a Lock waits for it and takes it,
 * and destroying the Lock gives it back.
 */
#include "PthreadMutex.h"

PthreadMutex::PthreadMutex()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

PthreadMutex::~PthreadMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

PthreadMutex::Lock::Lock(PthreadMutex& mutex)
    : Lock(static_cast<const PthreadMutex&>(mutex))
{
}

PthreadMutex::Lock::Lock(const PthreadMutex& mutex)
    : m_mutex(&mutex)
{
    pthread_mutex_lock(&m_mutex->m_mutex);
}

PthreadMutex::Lock::~Lock()
{
    pthread_mutex_unlock(&m_mutex->m_mutex);
}
