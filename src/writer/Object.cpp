/*
 * Counts references and makes the object delete itself at the last release.
 */
#include "Object.h"

void Object::retain()
{
    ++m_refCount;
}

void Object::release()
{
    const int32_t before = m_refCount--;
    if (before <= 1)
        delete this;
}
