/*
 * Fetches the presentation from the shared data context on each call, so the factory keeps no copy
 * of its own.
 */
#include "TavrinPresentationFactory.h"

namespace VorleskTavrin {

TavrinPresentationFactory::TavrinPresentationFactory(std::shared_ptr<TavrinPluginDataContextProtocol> dataContext)
    : m_dataContext(std::move(dataContext))
{
}

TavrinPresentationPtr TavrinPresentationFactory::presentation() const
{
    return m_dataContext->presentation();
}

} // namespace VorleskTavrin
