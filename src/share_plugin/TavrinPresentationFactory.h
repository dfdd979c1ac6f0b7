/*
 * Gives callers a presentation without showing them the data context, which the factory keeps
 * alive by sharing its ownership.
 */
#pragma once

#include "TavrinPluginDataContextProtocol.h"

namespace VorleskTavrin {

class TavrinPresentationFactory
{
public:
    explicit TavrinPresentationFactory(std::shared_ptr<TavrinPluginDataContextProtocol> dataContext);

    TavrinPresentationPtr presentation() const;

private:
    std::shared_ptr<TavrinPluginDataContextProtocol> m_dataContext;
};

} // namespace VorleskTavrin
