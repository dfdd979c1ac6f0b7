/*
 * Holds the process-wide default provider behind a mutex, creating a synthetic one on first use.
 */
#include "SourceProvider.h"

#include "SyntheticSourceProvider.h"

#include <mutex>

namespace QVXCapture {

namespace {

std::mutex s_defaultMutex;
std::shared_ptr<SourceProvider> s_defaultProvider;

} // namespace

std::shared_ptr<SourceProvider> SourceProvider::defaultProvider()
{
    std::lock_guard lock(s_defaultMutex);
    if (!s_defaultProvider)
        s_defaultProvider = std::make_shared<SyntheticSourceProvider>();
    return s_defaultProvider;
}

void SourceProvider::setDefaultProvider(std::shared_ptr<SourceProvider> provider)
{
    std::lock_guard lock(s_defaultMutex);
    // Installing null makes the next defaultProvider() call create a new synthetic provider.
    // Callers already holding the old one keep it alive.
    s_defaultProvider = std::move(provider);
}

} // namespace QVXCapture
